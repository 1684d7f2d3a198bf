/*
 * Holds the program's settings in memory and moves them to and from settings.ini, the memo files,
 * the SMS template list and widgets.ini. Values are kept as raw text under a control name or a
 * section and key; the constructor fills in the defaults and loading replaces those the files
 * contain. Getters parse the text at each call, while setters end in a few assign methods that
 * signal real changes only. These signals run syncVars, which copies some values into the shared
 * variables of AppContext. Saving collects its errors in a list that finishSave reports once.
 * Finance keys share the store but have their own load and save.
 */
#include "SettingsStore.h"

#include "AppContext.h"
#include "Cipher.h"
#include "DataModule.h"
#include "ErrorFile.h"
#include "IniFile.h"
#include "SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtGlobal>
#include <algorithm>
#include <optional>

namespace velvena {

namespace {

const QString kTimeFormat = QStringLiteral("H:mm:ss");
const QString kMain = QStringLiteral("MAIN");
const QString kDB = QStringLiteral("DB");
const QString kSecurePassword = QStringLiteral("SecurePassword");
const QString kTrPeriodDay = QStringLiteral("trPeriodDay");
// The name `changed` carries when the template list is replaced.
const QString kTemplatesList = QStringLiteral("lvSMSTemplates");
const QString kLocal = QStringLiteral("LOCAL");
const QString kRemote = QStringLiteral("REMOTE");

// Memos and templates live in files of their own. Loading, saving and resetting settings.ini use
// this test to pass them by.
bool inIni(SettingKind k)
{
    return k != SettingKind::Memo && k != SettingKind::Templates;
}

// Nothing for empty text, for text that is no number and for a number too big for int, so callers
// can fall back on the default; a plain toInt() would give 0.
std::optional<int> toInt(const QString &raw)
{
    bool ok = false;
    const int v = raw.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Seconds may be missing: "9:05" fails the first format and is read by the second as 9:05:00. Text
// that fits neither gives an invalid time.
QTime toTime(const QString &raw)
{
    const QString t = raw.trimmed();
    for (const char *format : {"H:mm:ss", "H:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return QTime();
}

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Text files of the Settings folder: UTF-8 written, Windows-1251 still read, CR LF line ends.
QStringList readLines(const QString &path, bool *exists = nullptr)
{
    QFile f(path);
    const bool open = f.open(QIODevice::ReadOnly);
    // `exists` really means "could be opened": a file that is there but unreadable counts as
    // missing, and the caller then keeps the memo it has.
    if (exists)
        *exists = open;
    if (!open)
        return {};
    QString text = IniFile::decode(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a CR LF b CR LF" splits into "a", "b" and an empty rest, which goes. An empty file likewise
    // gives no lines instead of one empty line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line end after the last line
    return lines;
}

// Puts the file's path in front of the reason, since one message may list several files.
bool writeFile(const QString &path, const QByteArray &bytes, QString &error)
{
    if (WriteFileIfChanged(path, bytes, &error))
        return true;
    error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + error;
    return false;
}

// SMSTemplates.dat separates its fields with '=' and '|' and its entries with line ends.
// Those characters inside a field are written as %3D, %7C, %0D, %0A (and '%' as %25), so a
// name or text holding them survives; older files have none of these sequences to misread.
QString escapeField(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        // The escape character is itself escaped, so a typed "%3D" is stored as "%253D" and does
        // not come back as "=".
        case '%': out += QLatin1String("%25"); break;
        case '|': out += QLatin1String("%7C"); break;
        case '=': out += QLatin1String("%3D"); break;
        case '\r': out += QLatin1String("%0D"); break;
        case '\n': out += QLatin1String("%0A"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeField(const QString &s)
{
    static const std::pair<const char *, char16_t> codes[] = {
        {"%25", u'%'}, {"%7C", u'|'}, {"%3D", u'='}, {"%0D", u'\r'}, {"%0A", u'\n'}};
    QString out;
    out.reserve(s.size());
    // One pass from left to right, never looking again at what it produced: "%253D" gives "%",
    // then the plain characters "3D". A sign that starts no known code, as in "50% off", stays as
    // it is.
    for (qsizetype i = 0; i < s.size(); ++i) {
        bool decoded = false;
        if (s[i] == QLatin1Char('%'))
            for (const auto &[code, ch] : codes)
                if (s.mid(i, 3).compare(QLatin1String(code), Qt::CaseInsensitive) == 0) {
                    out += QChar(ch);
                    // Two here and one from the loop step over the three characters of the code.
                    i += 2;
                    decoded = true;
                    break;
                }
        if (!decoded)
            out += s[i];
    }
    return out;
}

QString templatesDir(const Paths &paths)
{
    return paths.file(QStringLiteral("Settings/SMS Templates"));
}

} // namespace

// The layout used until widgets.ini says otherwise. A width of -1 means that none is set, and
// saveLayout then writes no width. The widgets' last field must be the panel name of one of the
// columns, as loadLayout accepts no other place.
DesktopLayout DesktopLayout::design()
{
    DesktopLayout l;
    l.columns = {Column{QStringLiteral("ColumnLeft"), QStringLiteral("pWidgetsLeft"), true, 325},
                 Column{QStringLiteral("ColumnCenter"), QStringLiteral("pWidgetsCenter"), true, -1},
                 // As wide as the left column: a widget moved into the right one is used there
                 // at the width it is made for (a 63-pixel column cut every line of it).
                 Column{QStringLiteral("ColumnRight"), QStringLiteral("pWidgetsRight"), true, 325}};
    const QString left = QStringLiteral("pWidgetsLeft");
    const QString centre = QStringLiteral("pWidgetsCenter");
    // Top to bottom, column by column, as the window is designed.
    l.widgets = {
        {QStringLiteral("FINANCES"), QStringLiteral("gbWidgetFinances"), true, left},
        {QStringLiteral("CLIENTS_STAT"), QStringLiteral("gbWidgetClientsStat"), true, left},
        {QStringLiteral("TABLE_RECORDS"), QStringLiteral("gbWidgetTableRecords"), true, left},
        {QStringLiteral("BONUSES"), QStringLiteral("gbWidgetBonuses"), true, centre},
        {QStringLiteral("BIRTHDAYS"), QStringLiteral("gbWidgetBirthdays"), true, centre},
        {QStringLiteral("NEWS"), QStringLiteral("gbWidgetNews"), true, centre},
        {QStringLiteral("NOTES"), QStringLiteral("gbWidgetNotes"), true, centre},
        {QStringLiteral("INFO"), QStringLiteral("gbWidgetInfo"), true, centre},
    };
    return l;
}

SettingsStore::SettingsStore(AppContext &ctx, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_layout(DesktopLayout::design())
{
    const auto list = settingsList();
    m_values.reserve(list.size());
    for (const SettingDef &d : list) {
        // The value keeps a pointer to its definition, not a copy of it.
        Value v{&d, QString::fromUtf8(d.defaultValue), {}};
        // A memo is held as lines and its raw text stays empty. Empty text is handled apart
        // because split() would make one empty line of it.
        if (d.kind == SettingKind::Memo) {
            v.lines = v.raw.isEmpty() ? QStringList() : v.raw.split(QLatin1Char('\n'));
            v.raw.clear();
        }
        // Under its own spelling too, the one callers use: a lookup then needs no lower-casing,
        // which the planner's paint, asking a few settings per visit, would do hundreds of times.
        m_byName.insert(QString::fromLatin1(d.name).toLower(), int(m_values.size()));
        m_byName.insert(QString::fromLatin1(d.name), int(m_values.size()));
        m_values.push_back(std::move(v));
    }
    for (const auto keys : {fixedKeys(), financeKeys()})
        for (const FixedKeyDef &k : keys)
            m_fixed.insert(fixedId(QString::fromLatin1(k.section), QString::fromLatin1(k.key)),
                           QString::fromUtf8(k.defaultValue));

    // Connected after the defaults are in, so constructing the store does not touch the shared
    // variables; they follow from the first change or an explicit sync.
    connect(this, &SettingsStore::changed, this, [this] { syncVars(); });
    connect(this, &SettingsStore::fixedChanged, this, [this] { syncVars(); });
}

// ---- values by control name

const SettingsStore::Value *SettingsStore::valueOf(const QString &name) const
{
    // The exact spelling is tried before the lower-case one. An unknown name is logged and gives
    // null, which the getters turn into a neutral value such as false, 0 or an empty text. The
    // pointer stays good because the list does not grow after construction.
    auto it = m_byName.constFind(name);
    if (it == m_byName.constEnd())
        it = m_byName.constFind(name.toLower());
    if (it == m_byName.constEnd()) {
        qWarning("SettingsStore: \"%s\" is not a setting", qPrintable(name));
        return nullptr;
    }
    return &m_values[size_t(*it)];
}

SettingsStore::Value *SettingsStore::valueOf(const QString &name)
{
    // Casting const away is allowed here, as this overload is called on a store that is not const.
    return const_cast<Value *>(std::as_const(*this).valueOf(name));
}

// Takes any text, even one the getters cannot parse; they fall back on the default then. The
// signal carries the definition's spelling, not the caller's, so a listener can compare names
// exactly.
void SettingsStore::assign(Value &v, const QString &raw)
{
    if (v.raw == raw)
        return;
    v.raw = raw;
    emit changed(QString::fromLatin1(v.def->name));
}

void SettingsStore::assignLines(Value &v, const QStringList &lines)
{
    if (v.lines == lines)
        return;
    v.lines = lines;
    emit changed(QString::fromLatin1(v.def->name));
}

bool SettingsStore::flag(const QString &name) const
{
    const Value *v = valueOf(name);
    if (!v)
        return false;
    // Any number except 0 counts as on. Text that is no number gives the default's state.
    if (const auto n = toInt(v->raw))
        return *n != 0;
    return toInt(QString::fromUtf8(v->def->defaultValue)).value_or(0) != 0;
}

QString SettingsStore::text(const QString &name) const
{
    const Value *v = valueOf(name);
    if (!v)
        return QString();
    return v->def->kind == SettingKind::Memo ? v->lines.join(QLatin1Char('\n')) : v->raw;
}

int SettingsStore::index(const QString &name) const
{
    const Value *v = valueOf(name);
    if (!v)
        return -1;
    // -1 means that nothing is chosen. With three items 0 to 2 pass, while 3 gives -1 and not the
    // default. An item count of 0 means that the length is not fixed by the definition, so there
    // is no upper limit.
    const int i = toInt(v->raw).value_or(toInt(QString::fromUtf8(v->def->defaultValue)).value_or(-1));
    if (i < -1 || (v->def->items > 0 && i >= v->def->items))
        return -1;
    return i;
}

int SettingsStore::integer(const QString &name) const
{
    const Value *v = valueOf(name);
    if (!v)
        return 0;
    const int i = toInt(v->raw).value_or(toInt(QString::fromUtf8(v->def->defaultValue)).value_or(0));
    // A minimum and maximum that are both 0 mean "no range". Otherwise the number is pulled to the
    // nearer end: 9 in a range of 1 to 7 gives 7.
    if (v->def->minimum != 0 || v->def->maximum != 0)
        return qBound(v->def->minimum, i, v->def->maximum);
    return i;
}

QTime SettingsStore::time(const QString &name) const
{
    const Value *v = valueOf(name);
    if (!v)
        return QTime();
    const QTime t = toTime(v->raw);
    return t.isValid() ? t : toTime(QString::fromUtf8(v->def->defaultValue));
}

QColor SettingsStore::colour(const QString &name) const
{
    const Value *v = valueOf(name);
    if (!v)
        return QColor();
    auto rgb = [](const QString &raw) -> std::optional<QColor> {
        bool ok = false;
        const qint64 n = raw.trimmed().toLongLong(&ok);
        if (!ok || n < 0 || n > 0xFFFFFF) // negative values are system colours of the old format
            return std::nullopt;
        // Red sits in the lowest byte: 255 is pure red, 16711680 (0xFF0000) pure blue. A number
        // outside 24 bits falls back on the default colour, and if that cannot be read either, on
        // an invalid one.
        return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
    };
    return rgb(v->raw).value_or(rgb(QString::fromUtf8(v->def->defaultValue)).value_or(QColor()));
}

QStringList SettingsStore::lines(const QString &name) const
{
    const Value *v = valueOf(name);
    return v ? v->lines : QStringList();
}

void SettingsStore::setFlag(const QString &name, bool on)
{
    Value *v = valueOf(name);
    if (!v)
        return;
    // Buttons with the same section form a group. The others go off before this one goes on, so a
    // listener never sees two of them ticked. Switching a button off picks no other in its place.
    if (v->def->kind == SettingKind::Radio && on)
        for (Value &other : m_values)
            if (&other != v && other.def->kind == SettingKind::Radio
                && qstrcmp(other.def->section, v->def->section) == 0 && flag(QString::fromLatin1(other.def->name)))
                assign(other, flagText(false));
    // Compared by meaning, not by text: a stored "2" is already on and is not rewritten as "1".
    if (flag(name) != on)
        assign(*v, flagText(on));
}

void SettingsStore::setText(const QString &name, const QString &value)
{
    Value *v = valueOf(name);
    if (!v)
        return;
    if (v->def->kind == SettingKind::Memo) {
        // Empty text clears the memo instead of leaving one empty line in it.
        setLines(name, value.isEmpty() ? QStringList() : QString(value).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n')));
        return;
    }
    // One setting is one line of settings.ini.
    QString single = value;
    // The pair goes first so that it becomes a single space: "a CR LF b" turns into "a b". Without
    // this step the next two would leave two spaces.
    single.replace(QLatin1String("\r\n"), QLatin1String(" "));
    single.replace(QLatin1Char('\r'), QLatin1Char(' '));
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    assign(*v, single);
}

void SettingsStore::setIndex(const QString &name, int value)
{
    Value *v = valueOf(name);
    if (!v)
        return;
    if (value < 0 && v->def->kind == SettingKind::Index && v->def->items == 0)
        return; // the list is empty or being refilled: keep the saved choice
    // Compares with the index in effect, so choosing what a missing or unreadable value already
    // stands for stores nothing and sends no signal.
    if (index(name) != value)
        assign(*v, QString::number(value));
}

void SettingsStore::setInteger(const QString &name, int value)
{
    Value *v = valueOf(name);
    if (!v)
        return;
    // A track bar cannot hold a position outside its range, so neither does the file.
    if (v->def->minimum != 0 || v->def->maximum != 0)
        value = qBound(v->def->minimum, value, v->def->maximum);
    if (integer(name) != value)
        assign(*v, QString::number(value));
}

void SettingsStore::setTime(const QString &name, const QTime &value)
{
    Value *v = valueOf(name);
    // An invalid time is ignored and the stored one stays.
    if (!v || !value.isValid())
        return;
    if (time(name) != value)
        assign(*v, value.toString(kTimeFormat));
}

void SettingsStore::setColour(const QString &name, const QColor &value)
{
    Value *v = valueOf(name);
    if (!v || !value.isValid())
        return;
    // toRgb() is needed because QColor's comparison also looks at the colour model, so the same
    // shade given as HSV would count as different. The number is packed as colour() unpacks it:
    // (255, 128, 0) gives 255 + 128 * 256 = 33023.
    if (colour(name) != value.toRgb())
        assign(*v, QString::number(value.red() | (value.green() << 8) | (value.blue() << 16)));
}

void SettingsStore::setLines(const QString &name, const QStringList &value)
{
    if (Value *v = valueOf(name))
        assignLines(*v, value);
}

// ---- fixed keys

QString SettingsStore::fixedId(const QString &section, const QString &key)
{
    // Case is dropped, so [Main] securepassword and [MAIN] SecurePassword both lead to
    // "main/securepassword".
    return section.toLower() + QLatin1Char('/') + key.toLower();
}

QString SettingsStore::fixedValue(const QString &section, const QString &key) const
{
    const auto it = m_fixed.constFind(fixedId(section, key));
    if (it == m_fixed.constEnd()) {
        qWarning("SettingsStore: [%s] %s is not a known key", qPrintable(section), qPrintable(key));
        return QString();
    }
    return *it;
}

bool SettingsStore::fixedFlag(const QString &section, const QString &key) const
{
    return fixedInt(section, key) != 0;
}

int SettingsStore::fixedInt(const QString &section, const QString &key) const
{
    // Text that is no number falls back on the key's built-in default, searched for in both key
    // lists; an unknown key gives 0.
    if (const auto n = toInt(fixedValue(section, key)))
        return *n;
    for (const auto keys : {fixedKeys(), financeKeys()})
        for (const FixedKeyDef &k : keys)
            if (section.compare(QLatin1String(k.section), Qt::CaseInsensitive) == 0
                && key.compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0)
                return toInt(QString::fromUtf8(k.defaultValue)).value_or(0);
    return 0;
}

// Changes known keys only: an unknown one is logged and not added. Unlike `changed`, the signal
// repeats the section and key as the caller spelled them, so a listener should not rely on case.
void SettingsStore::assignFixed(const QString &section, const QString &key, const QString &raw)
{
    const QString id = fixedId(section, key);
    const auto it = m_fixed.find(id);
    if (it == m_fixed.end()) {
        qWarning("SettingsStore: [%s] %s is not a known key", qPrintable(section), qPrintable(key));
        return;
    }
    if (*it == raw)
        return;
    *it = raw;
    emit fixedChanged(section, key);
}

void SettingsStore::setFixedValue(const QString &section, const QString &key, const QString &value)
{
    // A line break would split the key's line in settings.ini. CR and LF each become a space, so a
    // pair gives two.
    QString single = value;
    single.replace(QLatin1Char('\r'), QLatin1Char(' '));
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    assignFixed(section, key, single);
}

void SettingsStore::setFixedFlag(const QString &section, const QString &key, bool on)
{
    if (fixedFlag(section, key) != on)
        assignFixed(section, key, flagText(on));
}

void SettingsStore::setFixedInt(const QString &section, const QString &key, int value)
{
    if (fixedInt(section, key) != value)
        assignFixed(section, key, QString::number(value));
}

// The stored form is encrypted and is decrypted at each call; empty text stands for "no password".
QString SettingsStore::programPassword() const
{
    const QString stored = fixedValue(kMain, kSecurePassword).trimmed();
    return stored.isEmpty() ? QString() : DecryptText(stored);
}

void SettingsStore::setProgramPassword(const QString &password)
{
    // No password is stored as empty text, not as encrypted emptiness, because programPassword and
    // LoadSettings take an empty value as the sign that none is set.
    assignFixed(kMain, kSecurePassword, password.isEmpty() ? QString() : EncryptText(password));
}

// A finance combo box has the name of its key, and the section comes from the key list. The first
// match is taken, so a key name must not occur in two sections of that list.
int SettingsStore::financeIndex(const QString &comboName) const
{
    for (const FixedKeyDef &k : financeKeys())
        if (comboName.compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0)
            return fixedInt(QString::fromLatin1(k.section), QString::fromLatin1(k.key));
    qWarning("SettingsStore: \"%s\" is not a finance setting", qPrintable(comboName));
    return 0;
}

void SettingsStore::setFinanceIndex(const QString &comboName, int index)
{
    for (const FixedKeyDef &k : financeKeys())
        if (comboName.compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0) {
            setFixedInt(QString::fromLatin1(k.section), QString::fromLatin1(k.key), index);
            return;
        }
    qWarning("SettingsStore: \"%s\" is not a finance setting", qPrintable(comboName));
}

// ---- database and program-wide values

QString SettingsStore::databaseMode() const
{
    // Only the "remote" button is asked; with neither button ticked the mode is local.
    return flag(QStringLiteral("rbDBDestinationRemote")) ? kRemote : kLocal;
}

RemoteDbParams SettingsStore::remoteParams() const
{
    // One rule for choosing between the built-in account and the typed fields: the data module's.
    const QString section = QStringLiteral("gbDBRemoteSettings");
    // This file exists in memory only. It hands the values held now, saved or not, to a rule
    // written for settings.ini.
    IniFile ini;
    for (const char *name : {"cbDBRemoteType", "eDBRemoteHost", "eDBRemotePort", "eDBRemoteUsername",
                             "eDBRemotePassword", "eDBRemoteDBName"})
        ini.setValue(section, QLatin1String(name), text(QLatin1String(name)));
    return T_DB::remoteParamsFrom(ini, m_ctx);
}

int SettingsStore::localTimeoutSeconds() const
{
    const int s = integer(QStringLiteral("eDBLocalTimeout"));
    // 0 or a negative number means that no usable limit is set, and 15 seconds are taken instead.
    return s > 0 ? s : 15;
}

void SettingsStore::connectDataModule(T_DB &db)
{
    // The provider stays with the data module and may outlive this store. The guarded pointer is
    // then null and the parameters come from settings.ini. `ctx` is a plain pointer, so the
    // context must outlive the provider.
    QPointer<SettingsStore> self(this);
    AppContext *ctx = &m_ctx;
    db.setRemoteParamsProvider([self, ctx] {
        return self ? self->remoteParams() : T_DB::remoteParamsFrom(IniFile(ctx->paths.settingsIni()), *ctx);
    });
    // Sets the present values; the connection below follows later changes. With `db` as its
    // context object the connection ends when the data module is destroyed.
    db.setLocalTimeoutSeconds(localTimeoutSeconds());
    db.setNoPrepareDB(noPrepareDB());
    connect(this, &SettingsStore::changed, &db, [this, &db](const QString &name) {
        if (name == QLatin1String("eDBLocalTimeout"))
            db.setLocalTimeoutSeconds(localTimeoutSeconds());
        else if (name == QLatin1String("chNoPrepareDB"))
            db.setNoPrepareDB(noPrepareDB());
    });
}

void SettingsStore::syncVars()
{
    // DBType is not among these: ticking another radio button leaves it alone until the next
    // applyToVars.
    Vars &vars = m_ctx.vars;
    vars.DBOptimize = flag(QStringLiteral("chDBOptimize"));
    vars.DebugMode = flag(QStringLiteral("chDebugMode"));
    vars.BonusProgrammeOn = flag(QStringLiteral("gbModuleBonuses"));
    switch (index(QStringLiteral("cbCurrentSMSService"))) {
    case 0: vars.CurrentSMSService = QStringLiteral("SMSru"); break;
    case 1: vars.CurrentSMSService = QStringLiteral("SMSC"); break;
    default: break; // nothing chosen: the gateway stays as it was
    }
    vars.SMSRuApiId = text(QStringLiteral("eSMSAPIid"));
    vars.ProgramPassword = programPassword();
}

// Sets the database mode along with the other variables. Loading does not do this, so it has to be
// called after LoadSettings for the stored choice to take effect; `forceRemote` overrides that
// choice.
void SettingsStore::applyToVars(bool forceRemote)
{
    m_ctx.vars.DBType = forceRemote ? kRemote : databaseMode();
    syncVars();
}

// Walks backwards: the last ticked button is met first and setFlag clears the rest of its group,
// so earlier ones are no longer ticked when their turn comes. With A and B on and C off, C is
// passed over, B stays and A goes off.
void SettingsStore::resolveRadioGroups()
{
    // A file may tick more than one button of a group; as with the buttons themselves, the last
    // one ticked wins.
    for (auto it = m_values.rbegin(); it != m_values.rend(); ++it)
        if (it->def->kind == SettingKind::Radio && flag(QString::fromLatin1(it->def->name)))
            setFlag(QString::fromLatin1(it->def->name), true);
}

// ---- SMS templates

void SettingsStore::setSmsTemplates(const QList<SmsTemplate> &templates)
{
    if (m_templates == templates)
        return;
    m_templates = templates;
    emit changed(kTemplatesList);
}

QString SettingsStore::shortTemplateText(const QString &text)
{
    // 30 characters pass whole; 31 are cut to 30 and three dots are added.
    return text.size() <= 30 ? text : text.left(30) + QStringLiteral("...");
}

// The name is appended to the templates folder as one path component, so separators, "." and ".."
// are refused: they would lead to another folder. Control characters are refused too.
bool SettingsStore::isValidTemplateFileName(const QString &fileName)
{
    if (fileName.trimmed().isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return false;
    for (QChar c : fileName)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    return true;
}

// Gives empty text for a refused name and for an unreadable file as well as for an empty one. Line
// ends become plain LF, the reverse of what saveTemplateText writes.
QString SettingsStore::templateText(const QString &fileName) const
{
    if (!isValidTemplateFileName(fileName))
        return QString();
    QFile f(templatesDir(m_ctx.paths) + QLatin1Char('/') + fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return IniFile::decode(f.readAll()).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

bool SettingsStore::saveTemplateText(const QString &fileName, const QString &text)
{
    QStringList errors;
    if (!isValidTemplateFileName(fileName)) {
        errors << QStringLiteral("недопустимое имя файла шаблона \"%1\"").arg(fileName);
        return finishSave(errors);
    }
    QString windowsText = text;
    // Pairs are reduced to LF before all LFs are widened; otherwise an existing CR LF would become
    // CR CR LF.
    windowsText.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1String("\n"), QLatin1String("\r\n"));
    QString error;
    if (!writeFile(templatesDir(m_ctx.paths) + QLatin1Char('/') + fileName, windowsText.toUtf8(), error))
        errors << error;
    return finishSave(errors);
}

bool SettingsStore::saveTemplateFileList()
{
    // Bare file names, one to a line and without escapes; the full entries go to SMSTemplates.dat
    // with SaveSettings.
    QStringList names;
    for (const SmsTemplate &t : m_templates)
        names << t.fileName;
    QStringList errors;
    writeLines(m_ctx.paths.file(QStringLiteral("Settings/SMSTemplates.txt")), names, errors);
    return finishSave(errors);
}

// One entry to a line as file=name|text|flag: file a.txt with the name "A|B", the text "x=1" and
// the flag set gives a.txt=A%7CB|x%3D1|1.
QStringList SettingsStore::templateLines() const
{
    QStringList out;
    for (const SmsTemplate &t : m_templates)
        out << escapeField(t.fileName) + QLatin1Char('=') + escapeField(t.name) + QLatin1Char('|')
                   + escapeField(t.shortText) + QLatin1Char('|') + flagText(t.available);
    return out;
}

void SettingsStore::loadTemplates()
{
    QList<SmsTemplate> list;
    for (const QString &line : readLines(m_ctx.paths.file(QStringLiteral("Settings/SMSTemplates.dat")))) {
        if (line.trimmed().isEmpty())
            continue;
        SmsTemplate t;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=" leaves the file name empty, and with `eq` at -1 the fields start at
        // the beginning of the line.
        t.fileName = unescapeField(line.left(eq < 0 ? 0 : eq));
        // Split before the escapes are undone, so an escaped "|" does not count as a separator.
        // split() gives at least one field, which takeFirst() below relies on.
        QStringList fields = line.mid(eq + 1).split(QLatin1Char('|'));
        t.name = unescapeField(fields.takeFirst());
        // An older file may hold a '|' inside the text: the flag is always the last field.
        t.available = fields.size() >= 2 && fields.last().trimmed() == QLatin1String("1");
        // "f=n|a|b|1" leaves a, b, 1 after the name: the 1 is taken off as the flag and the text
        // is joined again as "a|b". A single field left over is the text, and the template counts
        // as not available.
        if (fields.size() >= 2)
            fields.removeLast();
        t.shortText = unescapeField(fields.join(QLatin1Char('|')));
        list << t;
    }
    // The loaded list replaces the one in memory, so a missing file leaves no templates.
    setSmsTemplates(list);
}

// ---- widgets.ini

void SettingsStore::loadLayout()
{
    IniFile ini;
    if (!ini.load(m_ctx.paths.widgetsIni()))
        return;
    const QString options = QStringLiteral("OPTIONS");
    for (DesktopLayout::Column &c : m_layout.columns) {
        // A missing or unreadable number keeps the column as it was; the width is treated the same
        // way.
        if (const auto v = toInt(ini.value(options, c.key)))
            c.visible = *v != 0;
        c.width = ini.intValue(options, c.key + QStringLiteral("Width"), c.width);
    }
    // Returns the panel name in the column's own spelling, or empty text for a panel that is not
    // in the layout; the widget then stays in its column.
    auto isPanel = [this](const QString &name) -> QString {
        for (const DesktopLayout::Column &c : m_layout.columns)
            if (name.trimmed().compare(c.panel, Qt::CaseInsensitive) == 0)
                return c.panel;
        return QString();
    };
    std::vector<DesktopLayout::Widget> ordered;
    // Widgets move from `rest` to `ordered` as their sections turn up, so the order of the
    // sections becomes the order of the widgets. Sections that belong to no widget are skipped.
    std::vector<DesktopLayout::Widget> rest = m_layout.widgets;
    for (const QString &section : ini.sections()) {
        const auto it = std::find_if(rest.begin(), rest.end(), [&](const DesktopLayout::Widget &w) {
            return w.section.compare(section, Qt::CaseInsensitive) == 0;
        });
        if (it == rest.end())
            continue;
        // Copied before the erase, which makes the iterator invalid.
        DesktopLayout::Widget w = *it;
        rest.erase(it);
        if (const auto v = toInt(ini.value(section, QStringLiteral("Visible"))))
            w.visible = *v != 0;
        if (const QString panel = isPanel(ini.value(section, QStringLiteral("Column"))); !panel.isEmpty())
            w.column = panel;
        ordered.push_back(w);
    }
    // Widgets the file does not mention follow in their earlier order: with A, B, C in the layout
    // and sections C and A in the file, the result is C, A, B.
    ordered.insert(ordered.end(), rest.begin(), rest.end());
    m_layout.widgets = ordered;
}

bool SettingsStore::saveLayout(QStringList &errors) const
{
    return updateIni(m_ctx.paths.widgetsIni(), [this](IniFile &ini) {
        const QString options = QStringLiteral("OPTIONS");
        for (const DesktopLayout::Column &c : m_layout.columns)
            ini.setValue(options, c.key, flagText(c.visible));
        for (const DesktopLayout::Column &c : m_layout.columns)
            if (c.width >= 0)
                ini.setValue(options, c.key + QStringLiteral("Width"), QString::number(c.width));
        // The widgets' sections are written again in the layout's order, which is the order the
        // widgets stand in their columns at the next start; keys of someone else's in them stay.
        for (const DesktopLayout::Widget &w : m_layout.widgets) {
            // Other keys are copied out first because removing the section takes them along; they
            // go back after the two keys written here.
            QList<std::pair<QString, QString>> others;
            for (const QString &key : ini.keys(w.section))
                if (key.compare(QStringLiteral("Visible"), Qt::CaseInsensitive) != 0
                    && key.compare(QStringLiteral("Column"), Qt::CaseInsensitive) != 0)
                    others.append({key, ini.value(w.section, key)});
            ini.removeSection(w.section);
            ini.setValue(w.section, QStringLiteral("Visible"), flagText(w.visible));
            if (!w.column.isEmpty())
                ini.setValue(w.section, QStringLiteral("Column"), w.column);
            for (const auto &[key, value] : others)
                ini.setValue(w.section, key, value);
        }
    }, errors);
}

// ---- files

QString SettingsStore::memoFile(const QString &name) const
{
    // The file is named after the setting, so renaming a memo setting leaves its text behind in
    // the old file.
    return m_ctx.paths.file(QStringLiteral("Settings/") + name + QStringLiteral(".txt"));
}

// A missing file counts as success with `ini` still empty, and the caller then starts a new one.
bool SettingsStore::readForUpdate(const QString &path, IniFile &ini, QStringList &errors) const
{
    // The file is read again just before it is written, so keys that someone else keeps in it
    // survive. A file that exists but cannot be read is left alone rather than replaced by a
    // file without those keys.
    if (!QFileInfo::exists(path))
        return true;
    if (ini.load(path))
        return true;
    errors << QDir::toNativeSeparators(path) + QStringLiteral(": не удалось прочитать файл");
    return false;
}

bool SettingsStore::updateIni(const QString &path, const std::function<void(IniFile &)> &write,
                              QStringList &errors) const
{
    IniFile ini;
    if (!readForUpdate(path, ini, errors))
        return false;
    // Runs only on a file that was read or is missing, and changes just the keys it sets; the rest
    // is written back from what was loaded.
    write(ini);
    return writeIni(path, ini, errors);
}

bool SettingsStore::makeSettingsDir(QStringList &errors) const
{
    if (MakeOwnerOnlyFolder(m_ctx.paths.settingsDir()))
        return true;
    errors << QDir::toNativeSeparators(m_ctx.paths.settingsDir()) + QStringLiteral(": не удалось создать папку");
    return false;
}

bool SettingsStore::writeIni(const QString &path, const IniFile &ini, QStringList &errors) const
{
    QString error;
    // settings.ini keeps the database and SMS gateway passwords, widgets.ini what the desktop
    // shows of the salon: like every settings file they are their owner's alone.
    if (WriteFileIfChanged(path, ini.toText().toUtf8(), &error))
        return true;
    errors << QDir::toNativeSeparators(path) + QStringLiteral(": ") + error;
    return false;
}

bool SettingsStore::writeLines(const QString &path, const QStringList &lines, QStringList &errors) const
{
    // The last line gets its line end too, which readLines takes off again. No lines make an empty
    // file, which reads back as no lines.
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    QString error;
    if (writeFile(path, text.toUtf8(), error))
        return true;
    errors << error;
    return false;
}

// The last step of each save: it sets or clears the error text, and on failure writes one log
// entry and shows one message, however many files failed.
bool SettingsStore::finishSave(const QStringList &errors)
{
    if (errors.isEmpty()) {
        m_lastError.clear();
        return true;
    }
    m_lastError = errors.join(QLatin1Char('\n'));
    LogError(m_ctx, QStringLiteral("Не удалось сохранить настройки: ") + errors.join(QStringLiteral("; ")),
             QStringLiteral("SettingsStore"));
    ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить настройки!\n") + m_lastError, MsgWarning);
    return false;
}

void SettingsStore::writeSettingsKeys(IniFile &ini) const
{
    for (const Value &v : m_values)
        if (inIni(v.def->kind))
            ini.setValue(QString::fromLatin1(v.def->section), QString::fromLatin1(v.def->name), v.raw);
    // The result is used without a test for null, so trPeriodDay must stay in the list of
    // settings.
    const QString period = valueOf(kTrPeriodDay)->raw;
    for (const FixedKeyDef &k : fixedKeys()) {
        const QString section = QString::fromLatin1(k.section);
        const QString key = QString::fromLatin1(k.key);
        ini.setValue(section, key, fixedValue(section, key));
        // The period is stored a second time under [MAIN], and LoadSettings prefers that copy.
        // Both must be written, or an old [MAIN] value would undo a new choice at the next start.
        if (key == QLatin1String("chHideCompleteRecords"))
            ini.setValue(kMain, kTrPeriodDay, period);
    }
    // [DB] DBType is never written: the mode chosen with the radio buttons is kept by their
    // own keys.
}

// Kept apart from writeSettingsKeys so that each save touches its own keys; a reset calls both.
void SettingsStore::writeFinanceKeys(IniFile &ini) const
{
    for (const FixedKeyDef &k : financeKeys()) {
        const QString section = QString::fromLatin1(k.section);
        const QString key = QString::fromLatin1(k.key);
        ini.setValue(section, key, fixedValue(section, key));
    }
}

void SettingsStore::LoadSettings()
{
    // Reading makes nothing: the folder comes with the first save, so that a start that stops
    // early (its database gone) leaves the home folder as it found it.
    IniFile ini;
    if (ini.load(m_ctx.paths.settingsIni())) {
        for (Value &v : m_values) {
            const QString section = QString::fromLatin1(v.def->section);
            const QString name = QString::fromLatin1(v.def->name);
            // Only keys present in the file are taken: a missing one keeps its value, while an
            // empty one is assigned as empty text.
            if (inIni(v.def->kind) && ini.hasKey(section, name))
                assign(v, ini.value(section, name));
        }
        // Read after the setting's own section, so the [MAIN] copy wins where the two differ.
        if (ini.hasKey(kMain, kTrPeriodDay))
            assign(*valueOf(kTrPeriodDay), ini.value(kMain, kTrPeriodDay));
        // The loop above assigned raw text and went round setFlag, so a group may hold several
        // ticked buttons until now.
        resolveRadioGroups();

        // A [DB] DBType (only ever written by hand) decides over the radio buttons' own keys.
        const QString mode = ini.value(kDB, QStringLiteral("DBType")).trimmed();
        if (mode.compare(kRemote, Qt::CaseInsensitive) == 0)
            setFlag(QStringLiteral("rbDBDestinationRemote"), true);
        else if (mode.compare(kLocal, Qt::CaseInsensitive) == 0)
            setFlag(QStringLiteral("rbDBDestinationLocal"), true);

        for (const FixedKeyDef &k : fixedKeys()) {
            const QString section = QString::fromLatin1(k.section);
            const QString key = QString::fromLatin1(k.key);
            if (ini.hasKey(section, key))
                assignFixed(section, key, ini.value(section, key));
        }
        const QString stored = fixedValue(kMain, kSecurePassword).trimmed();
        // Starts as true, so having no password stored does not count as damage. The decrypted
        // text itself is not needed here, just whether decrypting worked.
        bool ok = true;
        if (!stored.isEmpty())
            DecryptText(stored, kSettingsCipherKey, &ok);
        if (!ok) {
            // The damaged text is dropped, so the next save does not write it back and the
            // next start does not report it again.
            LogError(m_ctx,
                     QStringLiteral("Сохраненный пароль программы не удалось расшифровать; программа запущена без пароля, "
                                    "пароль сброшен"),
                     QStringLiteral("SettingsStore"));
            assignFixed(kMain, kSecurePassword, QString());
        }
    }

    // Memos, templates and the widget layout live in files of their own and are read even when
    // settings.ini is missing: otherwise the next save would write them back empty.
    for (Value &v : m_values) {
        if (v.def->kind != SettingKind::Memo)
            continue;
        bool exists = false;
        const QStringList lines = readLines(memoFile(QString::fromLatin1(v.def->name)), &exists);
        // An existing empty file clears the memo, while a missing one leaves the lines it has, at
        // first start the defaults.
        if (exists)
            assignLines(v, lines);
    }
    loadTemplates();
    loadLayout();
    // Needed even after all those signals: when the files hold nothing but defaults, none was sent
    // and the variables were not filled.
    syncVars();
}

bool SettingsStore::SaveSettings()
{
    QStringList errors;
    // Without the folder none of the files is tried, and the user gets one error instead of one
    // for each file.
    if (!makeSettingsDir(errors))
        return finishSave(errors);

    // The results of these calls are not looked at, because failures land in `errors` and one bad
    // file should not keep the others from being saved. Finance keys are not written here, but
    // they survive, as the file is read again first.
    updateIni(m_ctx.paths.settingsIni(), [this](IniFile &ini) { writeSettingsKeys(ini); }, errors);
    for (const Value &v : m_values)
        if (v.def->kind == SettingKind::Memo)
            writeLines(memoFile(QString::fromLatin1(v.def->name)), v.lines, errors);
    writeLines(m_ctx.paths.file(QStringLiteral("Settings/SMSTemplates.dat")), templateLines(), errors);
    saveLayout(errors);
    return finishSave(errors);
}

// Reads the finance keys alone; LoadSettings does not touch them, so both must be called to have
// everything. Without a readable file the values stay.
void SettingsStore::LoadFinanceSettings()
{
    IniFile ini;
    if (!ini.load(m_ctx.paths.settingsIni()))
        return;
    for (const FixedKeyDef &k : financeKeys()) {
        const QString section = QString::fromLatin1(k.section);
        const QString key = QString::fromLatin1(k.key);
        if (ini.hasKey(section, key))
            assignFixed(section, key, ini.value(section, key));
    }
}

bool SettingsStore::SaveFinanceSettings()
{
    QStringList errors;
    if (makeSettingsDir(errors))
        updateIni(m_ctx.paths.settingsIni(), [this](IniFile &ini) { writeFinanceKeys(ini); }, errors);
    return finishSave(errors);
}

bool SettingsStore::ResetSettings()
{
    // False only tells that the user declined. After a yes the result is true even if writing
    // failed, which finishSave reports.
    if (!AskYesNo(m_ctx, QStringLiteral("Вы действительно хотите сбросить все настройки?")))
        return false;

    const QString path = m_ctx.paths.settingsIni();
    // The database path is read before the file is replaced, so that a reset does not detach the
    // program from its database.
    const IniFile old(path);
    const bool hadDbPath = old.hasKey(kDB, QStringLiteral("Path"));
    const QString dbPath = old.value(kDB, QStringLiteral("Path"));

    // Memos, templates and the widget layout are not reset, as they are not part of settings.ini.
    for (Value &v : m_values)
        if (inIni(v.def->kind))
            assign(v, QString::fromUtf8(v.def->defaultValue));
    // The program password is left out, so a reset cannot be used to get rid of it.
    for (const auto keys : {fixedKeys(), financeKeys()})
        for (const FixedKeyDef &k : keys)
            if (qstrcmp(k.key, "SecurePassword") != 0)
                assignFixed(QString::fromLatin1(k.section), QString::fromLatin1(k.key), QString::fromUtf8(k.defaultValue));

    // The file is replaced now, not at exit: a crash in between must not bring the old values back.
    IniFile fresh;
    // Starts from an empty file, not from the existing one as a normal save does, so keys unknown
    // to the program are dropped here.
    writeSettingsKeys(fresh);
    writeFinanceKeys(fresh);
    // Asks whether the key was there, not whether it had a value, so an empty path is kept as such
    // and a missing one is not added.
    if (hadDbPath)
        fresh.setValue(kDB, QStringLiteral("Path"), dbPath);
    QStringList errors;
    // The result is not needed: if there is no folder, writing the file fails too and that error
    // is reported.
    MakeOwnerOnlyFolder(m_ctx.paths.settingsDir());
    writeIni(path, fresh, errors);
    if (finishSave(errors))
        ShowMsg(m_ctx, QStringLiteral("Все настройки успешно сброшены в значения по умолчанию!"), MsgInfo);
    return true;
}

} // namespace velvena
