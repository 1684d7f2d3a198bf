#include "ImportQueries.h"

#include "core/database/QueryCore.h"
#include "core/database/ClientsTotals.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/DebugTiming.h"
#include "core/database/Schema.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cmath>
#include <vector>
#include <limits>
#include <optional>

namespace velvena {

namespace {

constexpr double kIntMin = std::numeric_limits<qint32>::min();
constexpr double kIntMax = std::numeric_limits<qint32>::max();
// A text column holds this many characters on the server; the same limit applies locally, so
// that a file imports the same way on both.
constexpr qsizetype kTextLimit = 255;

ImportField field(const QString &label, const QString &column, ImportKind kind)
{
    ImportField f{label, column, kind, {}, 0, 0, false};
    if (kind == ImportKind::Id) {
        f.min = 1;
        f.max = kIntMax;
        f.bounded = true;
    } else if (kind == ImportKind::Whole) {
        f.min = kIntMin;
        f.max = kIntMax;
        f.bounded = true;
    }
    return f;
}

ImportField bounded(ImportField f, double min, double max)
{
    f.min = min;
    f.max = max;
    f.bounded = true;
    return f;
}

// Prices and counts of money are never negative here; a discount is a percentage.
ImportField price(const QString &label, const QString &column)
{
    return bounded(field(label, column, ImportKind::Money), 0, 1e12);
}
ImportField discount()
{
    return bounded(field(QStringLiteral("Скидка"), QStringLiteral("discount"), ImportKind::Whole), 0, 100);
}
ImportField categoryId(const QString &label, const QString &table)
{
    ImportField f = bounded(field(label, QStringLiteral("id_category"), ImportKind::Whole), 0, kIntMax);
    f.refersTo = table;
    return f;
}

// "1 234,50", "1234.5", "-3", "1,234.5": blanks (also non-breaking ones) are digit grouping;
// when both a comma and a point appear, the last one is the decimal mark.
std::optional<double> parseNumber(const QString &text)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace() && c != QChar(0x00A0) && c != QChar(0x202F))
            s += c;
    const qsizetype comma = s.lastIndexOf(QLatin1Char(','));
    const qsizetype point = s.lastIndexOf(QLatin1Char('.'));
    if (comma >= 0 && point >= 0) {
        if (comma > point)
            s.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
        else
            s.remove(QLatin1Char(','));
    } else if (comma >= 0) {
        s.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<bool> parseFlag(const QString &text)
{
    static const QStringList yes = {QStringLiteral("1"),    QStringLiteral("-1"),  QStringLiteral("да"),
                                    QStringLiteral("true"), QStringLiteral("yes"), QStringLiteral("истина"),
                                    QStringLiteral("+"),    QStringLiteral("вкл")};
    static const QStringList no = {QStringLiteral("0"),     QStringLiteral("нет"), QStringLiteral("false"),
                                   QStringLiteral("no"),    QStringLiteral("ложь"), QStringLiteral("-"),
                                   QStringLiteral("выкл")};
    const QString t = text.trimmed().toLower();
    if (yes.contains(t))
        return true;
    if (no.contains(t))
        return false;
    return std::nullopt;
}

// Between the digits of one number people write blanks, dashes of any kind, points and
// brackets, and a plus before the first digit.
bool phoneJoint(QChar c)
{
    return c.isSpace() || c.category() == QChar::Punctuation_Dash || c == QChar(0x2212) || c == QLatin1Char('.')
        || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('+');
}

// What stands between two numbers in one cell.
bool phoneListMark(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('/') || c == QLatin1Char('\\')
        || c == QLatin1Char('|');
}

// A phone cell as the client card stores a phone: its digits only, since the card's phone box
// takes nothing else. Empty for a cell with no digits and nothing else; nothing, with *why, for
// a cell holding two numbers, more digits than one number has (an extension, two numbers run
// together), or anything but a number.
std::optional<QString> importPhone(const QString &text, QString *why)
{
    QString s = text.trimmed();
    if (s.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        s = s.mid(4).trimmed();
    QString digits;
    bool other = false, list = false;
    qsizetype listAfter = -1; // digits seen when a list mark came
    for (const QChar c : s) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (listAfter > 0)
                list = true;
            digits += c;
        } else if (phoneListMark(c)) {
            listAfter = digits.size();
        } else if (!phoneJoint(c)) {
            other = true;
        }
    }
    const QString shown = QStringLiteral("«") + text.trimmed() + QStringLiteral("»");
    if (list) {
        *why = shown + QStringLiteral(" — больше одного номера");
        return std::nullopt;
    }
    // A Russian number has eleven digits with its 8 or 7; one dialled abroad from Russia starts
    // with 810; any other at most fifteen.
    const qsizetype most = digits.startsWith(QLatin1String("810")) ? 18
        : digits.startsWith(QLatin1Char('8')) || digits.startsWith(QLatin1Char('7')) ? 11
                                                                                      : 15;
    if (digits.size() > most) {
        *why = shown + QStringLiteral(" — цифр больше, чем в одном номере телефона");
        return std::nullopt;
    }
    if (other) {
        *why = shown + QStringLiteral(" не номер телефона");
        return std::nullopt;
    }
    return digits;
}

QString numberText(double v)
{
    return FormatNumber(v);
}

// What a new row gets for a column the record leaves empty.
QVariant columnDefault(const ColumnDef &c)
{
    switch (c.def.kind) {
    case DefaultValue::Kind::Text:
        return c.def.text.isNull() ? QStringLiteral("") : c.def.text; // empty, never Null
    case DefaultValue::Kind::Number:
        return c.type == ColType::Int || c.type == ColType::BigInt ? QVariant(qint64(c.def.number))
                                                                   : QVariant(c.def.number);
    case DefaultValue::Kind::Bool:
        return SqlDialect::boolToDb(c.def.flag);
    case DefaultValue::Kind::Date:
        return SqlDialect::dateTimeToDb(c.def.date);
    case DefaultValue::Kind::None:
        break;
    }
    switch (c.type) {
    case ColType::Text:
    case ColType::Memo:
        return QStringLiteral("");
    case ColType::Bool:
        return SqlDialect::boolToDb(false);
    case ColType::Date:
        return QVariant(QMetaType::fromType<QString>());
    default:
        return qint64(0);
    }
}

// The stored form of a converted value.
QVariant dbValue(const ImportField &f, const QVariant &v)
{
    if (f.kind == ImportKind::Flag)
        return SqlDialect::boolToDb(v.toBool());
    return v;
}

bool isDeadlock(const QSqlError &e)
{
    return e.nativeErrorCode() == QLatin1String("1213");
}

QString sqlError(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}

} // namespace

const QList<ImportTarget> &ImportTargets()
{
    static const QList<ImportTarget> targets = {
        {QStringLiteral("Клиенты"),
         QStringLiteral("clients"),
         {field(QStringLiteral("ID клиента"), QStringLiteral("id"), ImportKind::Id),
          field(QStringLiteral("ФИО"), QStringLiteral("sname"), ImportKind::Text),
          field(QStringLiteral("Телефон"), QStringLiteral("telephone"), ImportKind::Phone), discount()}},
        {QStringLiteral("Услуги"),
         QStringLiteral("services"),
         {field(QStringLiteral("ID услуги"), QStringLiteral("id"), ImportKind::Id),
          field(QStringLiteral("Наименование"), QStringLiteral("sname"), ImportKind::Text),
          price(QStringLiteral("Стоимость"), QStringLiteral("sprice")), categoryId(QStringLiteral("ID категории"), QStringLiteral("categories")),
          field(QStringLiteral("Описание"), QStringLiteral("description"), ImportKind::Text)}},
        {QStringLiteral("Товары"),
         QStringLiteral("materials"),
         {field(QStringLiteral("ID товара"), QStringLiteral("id"), ImportKind::Id),
          field(QStringLiteral("Наименование"), QStringLiteral("sname"), ImportKind::Text),
          price(QStringLiteral("Стоимость"), QStringLiteral("price")),
          price(QStringLiteral("Закупочная стоимость"), QStringLiteral("price_purchase")),
          categoryId(QStringLiteral("ID категории"), QStringLiteral("mcategories")),
          field(QStringLiteral("Описание"), QStringLiteral("description"), ImportKind::Text),
          field(QStringLiteral("Количество"), QStringLiteral("icount"), ImportKind::Decimal),
          field(QStringLiteral("Артикул"), QStringLiteral("article"), ImportKind::Text),
          field(QStringLiteral("Доступность"), QStringLiteral("active"), ImportKind::Flag),
          field(QStringLiteral("Ед. изм. при списании"), QStringLiteral("unit"), ImportKind::Text),
          field(QStringLiteral("Ед. изм. при продаже"), QStringLiteral("unit_sell"), ImportKind::Text), discount()}},
    };
    return targets;
}

QString ImportItemColumn(const QString &item)
{
    const qsizetype open = item.lastIndexOf(QLatin1Char('('));
    const qsizetype close = item.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return QString();
    return item.mid(open + 1, close - open - 1).trimmed();
}

std::optional<QVariant> ImportValue(const ImportField &f, const QString &text, QString *reason)
{
    auto refuse = [&](const QString &why) -> std::optional<QVariant> {
        if (reason)
            *reason = f.label + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    const QString trimmed = text.trimmed();
    if (f.kind == ImportKind::Phone) {
        QString why;
        const std::optional<QString> phone = importPhone(text, &why);
        if (!phone)
            return refuse(why);
        return phone->isEmpty() ? QVariant() : QVariant(*phone);
    }
    if (f.kind == ImportKind::Text) {
        if (text.size() > kTextLimit && text.toUcs4().size() > kTextLimit)
            return refuse(QStringLiteral("текст длиннее %1 знаков").arg(kTextLimit));
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    if (trimmed.isEmpty())
        return QVariant();
    if (f.kind == ImportKind::Flag) {
        const std::optional<bool> b = parseFlag(trimmed);
        if (!b)
            return refuse(QStringLiteral("«%1» не «да» и не «нет»").arg(trimmed));
        return QVariant(*b);
    }
    const std::optional<double> n = parseNumber(trimmed);
    if (!n)
        return refuse(QStringLiteral("«%1» не число").arg(trimmed));
    double v = *n;
    switch (f.kind) {
    case ImportKind::Id:
        if (v != std::floor(v))
            return refuse(QStringLiteral("«%1» не целое число").arg(trimmed));
        break;
    case ImportKind::Whole:
        v = roundHalfEven(v);
        break;
    case ImportKind::Money:
        v = roundMoney(v);
        break;
    default:
        break;
    }
    if (f.bounded && (v < f.min || v > f.max))
        return refuse(QStringLiteral("%1 вне пределов от %2 до %3").arg(trimmed, numberText(f.min), numberText(f.max)));
    if (f.kind == ImportKind::Id || f.kind == ImportKind::Whole)
        return QVariant(qint64(v));
    return QVariant(v);
}

ImportRows::ImportRows(const QList<ImportLine> &lines)
{
    for (const ImportLine &l : lines)
        append(l);
}

QStringView ImportRows::field(qsizetype record, int index) const
{
    const Record &r = m_records.at(record);
    if (index < 0 || quint32(index) >= r.count)
        return {};
    const quint32 k = r.firstField + quint32(index);
    const quint32 start = k == 0 ? 0 : m_ends.at(k - 1);
    return QStringView(m_chars).mid(start, m_ends.at(k) - start);
}

QMap<int, QString> ImportRows::unreadable(qsizetype record) const
{
    return m_unreadable.value(m_records.at(record).firstField);
}

ImportLine ImportRows::at(qsizetype record) const
{
    const Record &r = m_records.at(record);
    ImportLine l{r.line, {}, unreadable(record)};
    l.fields.reserve(r.count);
    for (int k = 0; k < int(r.count); ++k)
        l.fields << field(record, k).toString();
    return l;
}

QList<ImportLine> ImportRows::toList() const
{
    QList<ImportLine> out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out << at(i);
    return out;
}

void ImportRows::beginRecord(int line)
{
    m_records << Record{quint32(m_ends.size()), 0, line};
}

void ImportRows::addField(QStringView text)
{
    m_chars += text;
    m_ends << quint32(m_chars.size());
    ++m_records.last().count;
}

void ImportRows::dropLastIfBlank()
{
    if (m_records.isEmpty())
        return;
    const qsizetype last = m_records.size() - 1;
    const Record r = m_records.at(last);
    if (m_unreadable.contains(r.firstField))
        return;
    for (int k = 0; k < int(r.count); ++k)
        if (!field(last, k).trimmed().isEmpty())
            return;
    m_records.removeLast();
    m_ends.resize(r.firstField);
    m_chars.truncate(r.firstField == 0 ? 0 : m_ends.at(r.firstField - 1));
}

void ImportRows::setUnreadable(const QMap<int, QString> &cells)
{
    if (!cells.isEmpty() && !m_records.isEmpty())
        m_unreadable.insert(m_records.last().firstField, cells);
}

void ImportRows::append(const ImportLine &line)
{
    beginRecord(line.line);
    for (const QString &f : line.fields)
        addField(f);
    setUnreadable(line.unreadable);
}

void ImportRows::removeLines(const QSet<int> &lines)
{
    if (!lines.isEmpty())
        m_records.removeIf([&lines](const Record &r) { return lines.contains(r.line); });
}

bool IsSpreadsheetError(const QString &text)
{
    static const QStringList errors = {QStringLiteral("#NULL!"), QStringLiteral("#DIV/0!"), QStringLiteral("#VALUE!"),
                                       QStringLiteral("#REF!"),  QStringLiteral("#NAME?"),  QStringLiteral("#NUM!"),
                                       QStringLiteral("#N/A"),   QStringLiteral("#GETTING_DATA"),
                                       QStringLiteral("#ЗНАЧ!"), QStringLiteral("#ДЕЛ/0!"), QStringLiteral("#ССЫЛКА!"),
                                       QStringLiteral("#ИМЯ?"),  QStringLiteral("#ЧИСЛО!"), QStringLiteral("#Н/Д"),
                                       QStringLiteral("#ПУСТО!")};
    const QString t = text.trimmed();
    return t.startsWith(QLatin1Char('#')) && errors.contains(t, Qt::CaseInsensitive);
}

ImportOutcome ImportLines(T_DB &db, const ImportSettings &settings, const QList<ImportLine> &lines,
                          ImportPolicy policy, const std::function<void(int done)> &progress,
                          const std::function<bool()> &stop, const std::function<void()> &meanwhile)
{
    return ImportLines(db, settings, ImportRows(lines), policy, progress, stop, meanwhile);
}

namespace {

// What an import takes from the program besides its connection, read on the window's thread
// before the rows are written wherever they are.
struct ImportRun {
    QVariant now;       // what a new client gets as added_to_base
    bool trim = false;  // "chTrimSpaces"
};

ImportRun importRun(T_DB &db)
{
    AppContext &ctx = db.context();
    return ImportRun{SqlDialect::dateTimeToDb(ctx.clock().now()), ctx.settingFlag(QStringLiteral("chTrimSpaces"))};
}

ImportOutcome importInto(Database &base, const ImportRun &run, const ImportSettings &settings, const ImportRows &lines,
                         ImportPolicy policy, const std::function<void(int done)> &progress,
                         const std::function<bool()> &stop, const std::function<void()> &meanwhile);

} // namespace

ImportOutcome ImportLines(T_DB &db, const ImportSettings &settings, const ImportRows &lines, ImportPolicy policy,
                          const std::function<void(int done)> &progress, const std::function<bool()> &stop,
                          const std::function<void()> &meanwhile)
{
    ScopedTimer timer(QStringLiteral("ImportLines"));
    DbQuery dq(db, QStringLiteral("ImportLines"));
    const ImportOutcome out = importInto(db.database(), importRun(db), settings, lines, policy, progress, stop, meanwhile);
    if (!out.failure.isEmpty() && !out.cancelled)
        dq.fail(out.failure);
    return out;
}

namespace {

// Work done by a thread of its own on a connection of its own to the same database, while the
// calling thread answers the work's questions in turn and calls `meanwhile` between them. The
// connection is made, used and closed on the worker's thread: a connection belongs to the thread
// that opened it.
class Beside {
public:
    explicit Beside(const Database &source)
        : m_sqlite(source.dialect().isSQLite())
        , m_path(source.describe())
        , m_remote(source.remoteParams())
    {
    }

    // On the worker: `question` is run by the calling thread, and its answer comes back.
    bool ask(const std::function<bool()> &question)
    {
        std::unique_lock lock(m_m);
        m_question = &question;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_question == nullptr; });
        return m_answer;
    }

    // On the calling thread, until `work` has ended: it gets the worker's connection, or nothing
    // when that did not open, with why.
    void run(const std::function<void(Database *own, const QString &why)> &work, const std::function<void()> &meanwhile)
    {
        bool finished = false;
        std::thread worker([&] {
            {
                Database own;
                const bool opened = m_sqlite ? own.openLocal(m_path) : own.openRemote(m_remote);
                // The window's connection keeps its own page cache all along; a second one as
                // large, filled by a few hundred thousand rows written once, would only add its
                // size to the program's peak.
                if (opened && m_sqlite)
                    own.exec(QStringLiteral("PRAGMA cache_size=-16384"));
                work(opened ? &own : nullptr, own.lastError());
            }
            std::lock_guard lock(m_m);
            finished = true;
            m_changed.notify_all();
        });
        std::unique_lock lock(m_m);
        while (true) {
            m_changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return m_question || finished; });
            if (m_question) {
                const std::function<bool()> &question = *m_question;
                lock.unlock();
                const bool answer = question();
                lock.lock();
                m_answer = answer;
                m_question = nullptr;
                m_changed.notify_all();
                continue;
            }
            if (finished)
                break;
            lock.unlock();
            if (meanwhile)
                meanwhile();
            lock.lock();
        }
        lock.unlock();
        worker.join();
    }

private:
    const bool m_sqlite;
    const QString m_path;
    const RemoteDbParams m_remote;
    std::mutex m_m;
    std::condition_variable m_changed;
    const std::function<bool()> *m_question = nullptr;
    bool m_answer = false;
};

} // namespace

ImportOutcome ImportLinesAside(T_DB &db, const ImportSettings &settings, const ImportRows &lines, ImportPolicy policy,
                               const std::function<void(int done)> &progress, const std::function<bool()> &stop,
                               const std::function<void()> &meanwhile)
{
    ScopedTimer timer(QStringLiteral("ImportLinesAside"));
    DbQuery dq(db, QStringLiteral("ImportLines"));
    const ImportRun run = importRun(db);
    Beside beside(db.database());
    // Each report of progress waits for the calling thread to show it and to say whether to stop,
    // as when the import runs on that thread: a stop takes effect at the same record whatever the
    // two threads' speeds.
    bool stopAnswer = false;
    auto report = [&](int n) {
        const bool halt = beside.ask([&] {
            if (progress)
                progress(n);
            return stop && stop();
        });
        stopAnswer = stopAnswer || halt;
    };
    ImportOutcome out;
    beside.run(
        [&](Database *own, const QString &why) {
            if (!own)
                out.failure = QStringLiteral("транзакция не началась: ") + why;
            else
                out = importInto(*own, run, settings, lines, policy, report, [&stopAnswer] { return stopAnswer; }, {});
        },
        meanwhile);
    if (!out.failure.isEmpty() && !out.cancelled)
        dq.fail(out.failure);
    return out;
}

namespace {

ImportOutcome importInto(Database &base, const ImportRun &run, const ImportSettings &settings, const ImportRows &lines,
                         ImportPolicy policy, const std::function<void(int done)> &progress,
                         const std::function<bool()> &stop, const std::function<void()> &meanwhile)
{
    ImportOutcome out;
    auto fail = [&](const QString &why) {
        out.failure = why;
        out.committed = false;
        return out;
    };
    if (settings.target < 0 || settings.target >= ImportTargets().size())
        return fail(QStringLiteral("неизвестная таблица для импорта"));
    const ImportTarget &target = ImportTargets().at(settings.target);
    const TableDef *table = findTable(target.table);
    if (!table)
        return fail(QStringLiteral("неизвестная таблица %1").arg(target.table));

    // The file's fields, in order, and the columns they fill.
    QList<const ImportField *> fields;
    int idField = -1;
    int nameField = -1;
    for (const QString &column : settings.columns) {
        const ImportField *found = nullptr;
        for (const ImportField &f : target.fields)
            if (f.column == column)
                found = &f;
        if (!found)
            return fail(QStringLiteral("в таблице «%1» нет поля %2").arg(target.caption, column));
        if (fields.contains(found))
            return fail(QStringLiteral("поле %1 указано дважды").arg(column));
        if (found->kind == ImportKind::Id)
            idField = int(fields.size());
        if (found->column == QLatin1String("sname"))
            nameField = int(fields.size());
        fields << found;
    }
    if (fields.isEmpty())
        return fail(QStringLiteral("не выбрано ни одного поля"));

    // What every new row gets besides the file's fields.
    QStringList fixedColumns;
    QVariantList fixedValues;
    auto fix = [&](const QString &column, const QVariant &value) {
        if (!settings.columns.contains(column)) {
            fixedColumns << column;
            fixedValues << value;
        }
    };
    switch (settings.target) {
    case kImportClients:
        fix(QStringLiteral("added_to_base"), run.now);
        break;
    case kImportServices:
        // As a service made in the catalogue: offered, and with the columns that have no default.
        fix(QStringLiteral("active"), SqlDialect::boolToDb(true));
        fix(QStringLiteral("pricemin"), qint64(0));
        fix(QStringLiteral("description"), QStringLiteral(""));
        break;
    case kImportGoods:
        fix(QStringLiteral("id_category"), settings.defaultCategory);
        fix(QStringLiteral("id_store"), settings.defaultStore);
        fix(QStringLiteral("id_manufacturer"), settings.defaultManufacturer);
        break;
    }

    const SqlDialect &dialect = base.dialect();
    const QString tableName = dialect.quote(table->name);

    // The ids of the rows a field or a default may name, read once: catalogues are small.
    QHash<QString, QSet<qint64>> known;
    auto readIds = [&](const QString &refTable) -> const QSet<qint64> * {
        auto it = known.find(refTable);
        if (it != known.end())
            return &*it;
        QSqlQuery r;
        if (!base.exec(QStringLiteral("SELECT id FROM %1").arg(dialect.quote(refTable)), {}, &r))
            return nullptr;
        QSet<qint64> ids;
        while (r.next())
            ids.insert(r.value(0).toLongLong());
        return &*known.insert(refTable, ids);
    };
    for (const ImportField *f : fields)
        if (!f->refersTo.isEmpty() && !readIds(f->refersTo))
            return fail(QStringLiteral("не удалось прочитать таблицу %1").arg(f->refersTo));
    if (settings.target == kImportGoods) {
        const struct {
            const char *column, *table, *what;
            int id;
        } defaults[] = {{"id_category", "mcategories", "Категория", settings.defaultCategory},
                        {"id_store", "stores", "Место хранения", settings.defaultStore}};
        for (const auto &d : defaults) {
            if (d.id == 0 || settings.columns.contains(QLatin1String(d.column)))
                continue;
            const QSet<qint64> *ids = readIds(QLatin1String(d.table));
            if (!ids)
                return fail(QStringLiteral("не удалось прочитать таблицу %1").arg(QLatin1String(d.table)));
            if (!ids->contains(d.id))
                return fail(QStringLiteral("%1 по умолчанию: записи с ID %2 нет в базе").arg(QString::fromUtf8(d.what)).arg(d.id));
        }
    }
    QStringList dataColumns; // the file's columns without the id
    QList<const ColumnDef *> dataDefs;
    for (const ImportField *f : fields) {
        if (f->kind == ImportKind::Id)
            continue;
        const ColumnDef *c = table->column(f->column);
        if (!c)
            return fail(QStringLiteral("в таблице %1 нет столбца %2").arg(table->name, f->column));
        dataColumns << dialect.quote(c->name);
        dataDefs << c;
    }
    auto marks = [](qsizetype n) {
        QStringList m;
        for (qsizetype i = 0; i < n; ++i)
            m << QStringLiteral("?");
        return m.join(QStringLiteral(", "));
    };
    QStringList insertColumns = dataColumns;
    for (const QString &c : fixedColumns)
        insertColumns << dialect.quote(c);
    const QString insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(tableName, insertColumns.join(QStringLiteral(", ")), marks(insertColumns.size()));
    const QString insertWithIdSql =
        QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (%4)")
            .arg(tableName, dialect.quote(QStringLiteral("id")), insertColumns.join(QStringLiteral(", ")),
                 marks(insertColumns.size() + 1));
    QStringList sets;
    for (const QString &c : dataColumns)
        sets << c + QStringLiteral(" = ?");
    const QString updateSql =
        QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(tableName, sets.join(QStringLiteral(", ")));
    const QString existsSql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ?").arg(tableName);

    WriteTransaction tr(base);
    if (!tr.active())
        return fail(QStringLiteral("транзакция не началась: ") + tr.error());
    // New clients count themselves into the clients' totals and their phones' endings a batch at
    // a time, instead of through the triggers' half a dozen statements each. Under "Заменить
    // данные" a later record may change a client added before it, whose update trigger must then
    // find it counted: those go through the triggers row by row.
    std::optional<ClientsBulkInsert> bulk;
    if (settings.target == kImportClients && !(settings.replace && idField >= 0))
        bulk.emplace(base);
    QList<qint64> uncounted; // clients added and not yet counted in
    auto countIn = [&] {
        QString why;
        if (!bulk || uncounted.isEmpty() || bulk->added(uncounted, why)) {
            uncounted.clear();
            return true;
        }
        out.failure = why;
        return false;
    };

    QSqlQuery insert(base.handle()), insertWithId(base.handle()), update(base.handle()), exists(base.handle());
    if (!insert.prepare(insertSql))
        return fail(sqlError(insert.lastError()));
    if (idField >= 0) {
        if (!insertWithId.prepare(insertWithIdSql) || !exists.prepare(existsSql))
            return fail(sqlError(insertWithId.lastError()) + sqlError(exists.lastError()));
        if (!dataColumns.isEmpty() && !update.prepare(updateSql))
            return fail(sqlError(update.lastError()));
    }
    auto rowExists = [&](qint64 id, bool *ok) {
        exists.bindValue(0, id);
        *ok = exists.exec() && exists.next();
        const bool found = *ok && exists.value(0).toLongLong() > 0;
        exists.finish();
        return found;
    };

    // New rows go in batches of one statement each, far fewer round trips to a server. A batch
    // the database refuses is undone as a whole statement and its rows are tried one by one, so
    // that each failing record is named.
    struct Pending {
        int line = 0;
        QVariant id;
        QVariantList values;
    };
    const int perRow = int(insertColumns.size()) + 1;
    const int batchRows = qMax(1, qMin(200, 30000 / perRow));
    QList<Pending> batch[2]; // without and with an id from the file
    QSqlQuery fullBatch[2] = {QSqlQuery(base.handle()), QSqlQuery(base.handle())};
    bool fullBatchReady[2] = {false, false};
    auto batchSql = [&](bool withId, int rows) {
        const QString row = QStringLiteral("(") + marks(insertColumns.size() + (withId ? 1 : 0)) + QLatin1Char(')');
        QStringList all;
        for (int r = 0; r < rows; ++r)
            all << row;
        const QString columns = (withId ? dialect.quote(QStringLiteral("id")) + QStringLiteral(", ") : QString())
            + insertColumns.join(QStringLiteral(", "));
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(tableName, columns, all.join(QStringLiteral(", ")));
    };
    auto bindRow = [&](QSqlQuery &q, int &b, const Pending &p) {
        if (p.id.isValid())
            q.bindValue(b++, p.id);
        for (const QVariant &v : p.values)
            q.bindValue(b++, v);
        for (const QVariant &v : std::as_const(fixedValues))
            q.bindValue(b++, v);
    };
    // False when the whole import must stop (out.failure says why).
    auto insertOne = [&](const Pending &p) {
        QSqlQuery &q = p.id.isValid() ? insertWithId : insert;
        int b = 0;
        bindRow(q, b, p);
        if (q.exec()) {
            ++out.added;
            if (bulk && bulk->active())
                uncounted << (p.id.isValid() ? p.id.toLongLong() : q.lastInsertId().toLongLong());
            return true;
        }
        const QSqlError e = q.lastError();
        if (isDeadlock(e)) {
            out.failure = sqlError(e);
            return false;
        }
        bool ok = false;
        if (p.id.isValid() && rowExists(p.id.toLongLong(), &ok))
            out.errors << ImportRowError{p.line, QStringLiteral("запись с ID %1 уже есть в базе").arg(p.id.toLongLong())};
        else
            out.errors << ImportRowError{p.line, sqlError(e)};
        return true;
    };
    auto flush = [&](int kind) {
        QList<Pending> &rows = batch[kind];
        if (rows.size() > 1) {
            QSqlQuery partial(base.handle());
            QSqlQuery *q = &partial;
            bool ready = false;
            if (rows.size() == batchRows) {
                q = &fullBatch[kind];
                if (!fullBatchReady[kind])
                    fullBatchReady[kind] = q->prepare(batchSql(kind == 1, batchRows));
                ready = fullBatchReady[kind];
            } else {
                ready = q->prepare(batchSql(kind == 1, int(rows.size())));
            }
            if (ready) {
                int b = 0;
                for (const Pending &p : std::as_const(rows))
                    bindRow(*q, b, p);
                if (q->exec()) {
                    out.added += int(rows.size());
                    if (bulk && bulk->active()) {
                        if (kind == 1) {
                            for (const Pending &p : std::as_const(rows))
                                uncounted << p.id.toLongLong();
                        } else {
                            uncounted << bulk->batchIds(q->lastInsertId(), int(rows.size()));
                        }
                    }
                    rows.clear();
                    if (meanwhile)
                        meanwhile();
                    const bool counted = countIn();
                    if (meanwhile)
                        meanwhile();
                    return counted;
                }
                if (isDeadlock(q->lastError())) {
                    out.failure = sqlError(q->lastError());
                    return false;
                }
            }
        }
        for (const Pending &p : std::as_const(rows))
            if (!insertOne(p))
                return false;
        rows.clear();
        return countIn();
    };

    const bool trim = run.trim;
    const int total = int(lines.size());
    QVariantList values;
    for (int i = 0; i < total; ++i) {
        if ((i % 256) == 0) {
            if (progress)
                progress(i);
            if (stop && stop()) {
                // The transaction ends unwritten when this returns.
                out.cancelled = true;
                out.committed = false;
                out.failure = QStringLiteral("импорт прерван");
                return out;
            }
        }
        const int lineNo = lines.line(i);
        auto rowError = [&](const QString &why) { out.errors << ImportRowError{lineNo, why}; };
        const QMap<int, QString> unreadable = lines.unreadable(i);

        // The record's values: a missing field is empty, extra fields are not read.
        values.clear();
        QVariant id;
        QString reason;
        bool bad = false;
        int dataIndex = 0;
        for (int k = 0; k < fields.size() && !bad; ++k) {
            const ImportField &f = *fields.at(k);
            QString text = lines.field(i, k).toString();
            if (const auto cell = unreadable.constFind(k); cell != unreadable.cend()) {
                reason = f.label + QStringLiteral(": ") + *cell;
                bad = true;
                break;
            }
            if (IsSpreadsheetError(text)) {
                reason = f.label + QStringLiteral(": поле %1 содержит ошибку вычисления «%2»").arg(k + 1).arg(text.trimmed());
                bad = true;
                break;
            }
            if (f.kind == ImportKind::Text)
                text = TrimIfEnabled(text, trim);
            const std::optional<QVariant> v = ImportValue(f, text, &reason);
            if (!v) {
                bad = true;
                break;
            }
            if (!f.refersTo.isEmpty() && v->isValid() && v->toLongLong() != 0
                && !known.value(f.refersTo).contains(v->toLongLong())) {
                reason = f.label + QStringLiteral(": записи с ID %1 нет в базе").arg(v->toLongLong());
                bad = true;
                break;
            }
            if (k == nameField && (!v->isValid() || v->toString().trimmed().isEmpty())) {
                reason = f.label + QStringLiteral(": не указано");
                bad = true;
                break;
            }
            if (f.kind == ImportKind::Id) {
                id = *v;
                continue;
            }
            values << (v->isValid() ? dbValue(f, *v) : columnDefault(*dataDefs.at(dataIndex)));
            ++dataIndex;
        }
        if (bad) {
            rowError(reason);
            continue;
        }

        // A named row that exists is changed under "Заменить данные".
        if (id.isValid() && settings.replace) {
            bool ok = false;
            const bool found = rowExists(id.toLongLong(), &ok);
            if (!ok) {
                rowError(sqlError(exists.lastError()));
                continue;
            }
            if (found) {
                if (dataColumns.isEmpty()) {
                    ++out.replaced;
                    continue;
                }
                for (int v = 0; v < values.size(); ++v)
                    update.bindValue(v, values.at(v));
                update.bindValue(int(values.size()), id);
                if (update.exec()) {
                    ++out.replaced;
                } else {
                    if (isDeadlock(update.lastError()))
                        return fail(sqlError(update.lastError()));
                    rowError(sqlError(update.lastError()));
                }
                continue;
            }
        }

        Pending row{lineNo, id, values};
        if (settings.replace && idField >= 0) {
            // A later record may name the same id: this one must be in the table before it.
            if (!insertOne(row))
                return fail(out.failure);
        } else {
            QList<Pending> &pending = batch[id.isValid() ? 1 : 0];
            pending << row;
            if (pending.size() >= batchRows && !flush(id.isValid() ? 1 : 0))
                return fail(out.failure);
        }
    }
    if (!flush(0) || !flush(1))
        return fail(out.failure);
    if (progress)
        progress(total);

    for (QSqlQuery *q : {&insert, &insertWithId, &update, &exists, &fullBatch[0], &fullBatch[1]})
        q->finish();
    // Batches report their failing rows late: the list follows the file.
    std::stable_sort(out.errors.begin(), out.errors.end(),
                     [](const ImportRowError &a, const ImportRowError &b) { return a.line < b.line; });
    if (policy == ImportPolicy::AllOrNothing && !out.errors.isEmpty())
        return out; // rolled back by the transaction's end
    if (QString why; !countIn() || (bulk && !bulk->finish(why)))
        return fail(out.failure.isEmpty() ? why : out.failure);
    if (!tr.commit(meanwhile))
        return fail(QStringLiteral("транзакция не записана: ") + tr.error());
    out.committed = true;
    return out;
}

} // namespace

namespace {

// Names compare as a person reads them: case and runs of blanks do not matter.
QString nameKey(const QString &name)
{
    return name.simplified().toCaseFolded();
}

// The check on `base`. `carryOn` is asked between two slices of the work: false ends it, with
// nothing and *stopped true. Nothing with *stopped false when the clients cannot be read.
std::optional<QList<ImportRepeat>> findRepeats(Database &base, bool trim, const ImportSettings &settings,
                                               const ImportRows &rows, const std::function<bool()> &carryOn, bool &stopped)
{
    stopped = false;
    auto goOn = [&] {
        stopped = !carryOn();
        return !stopped;
    };
    QList<ImportRepeat> out;
    if (settings.target != kImportClients)
        return out;
    const int phoneField = int(settings.columns.indexOf(QStringLiteral("telephone")));
    if (phoneField < 0)
        return out;
    const int nameField = int(settings.columns.indexOf(QStringLiteral("sname")));
    const ImportTarget &target = ImportTargets().at(kImportClients);
    const ImportField *phoneDef = nullptr;
    for (const ImportField &f : target.fields)
        if (f.column == QLatin1String("telephone"))
            phoneDef = &f;

    // Every client's phone, each in the form an import stores, so that phones typed before in
    // another form still match. Read a page of clients at a time along the key: a server hands a
    // whole result over at once, and a salon's base of a quarter of a million clients in one
    // answer would hold the window for as long as it takes to come.
    struct Client {
        int id;
        QString name, phone;
    };
    std::vector<Client> clients;
    QHash<QString, QList<int>> byPhone;
    constexpr int kPage = 5000;
    qint64 after = std::numeric_limits<qint64>::min();
    for (bool more = true; more;) {
        QSqlQuery r;
        if (!base.exec(QStringLiteral("SELECT id, sname, telephone FROM clients WHERE id > ? ORDER BY id LIMIT %1").arg(kPage),
                       {after}, &r))
            return std::nullopt;
        int got = 0;
        while (r.next()) {
            ++got;
            after = r.value(0).toLongLong();
            const QString stored = r.value(2).toString();
            const QString key = PhoneRepeatKey(stored);
            if (key.isEmpty())
                continue;
            byPhone[key] << int(clients.size());
            clients.push_back({r.value(0).toInt(), r.value(1).toString(), stored});
        }
        more = got == kPage;
        if (!goOn())
            return std::nullopt;
    }

    // The phone as the record would store it; empty when it stores none or is refused.
    auto storedOf = [&](qsizetype record) -> QString {
        const std::optional<QVariant> phone = ImportValue(*phoneDef, rows.field(record, phoneField).toString(), nullptr);
        return phone && phone->isValid() ? phone->toString() : QString();
    };
    auto phoneOf = [&](qsizetype record) { return PhoneRepeatKey(storedOf(record)); };
    auto nameOf = [&](qsizetype record) {
        return nameField >= 0 ? TrimIfEnabled(rows.field(record, nameField).toString(), trim) : QString();
    };
    // The file's phones seen so far, by their hash only: a file of a quarter of a million clients
    // would otherwise keep a second copy of every phone. A hit is checked against the record.
    QMultiHash<size_t, qsizetype> inFile;
    inFile.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i % 2048 == 2047 && !goOn())
            return std::nullopt;
        const QString key = phoneOf(i);
        if (key.isEmpty())
            continue;
        const size_t hash = qHash(key);
        qsizetype earlier = -1;
        for (auto it = inFile.constFind(hash); it != inFile.cend() && it.key() == hash; ++it)
            if (earlier < 0 || *it < earlier)
                if (phoneOf(*it) == key)
                    earlier = *it;
        const auto found = byPhone.constFind(key);
        if (found != byPhone.cend() || earlier >= 0) {
            const QString name = nameOf(i);
            ImportRepeat repeat;
            repeat.line = rows.line(i);
            repeat.name = name;
            repeat.phone = storedOf(i);
            if (found != byPhone.cend()) {
                // The client of the same name when there is one, else the first with the phone.
                const Client *match = &clients[size_t(found->first())];
                for (int index : *found)
                    if (nameKey(clients[size_t(index)].name) == nameKey(name)) {
                        match = &clients[size_t(index)];
                        break;
                    }
                repeat.clientId = match->id;
                repeat.clientName = match->name;
                repeat.clientPhone = match->phone;
                repeat.sameName = !name.trimmed().isEmpty() && nameKey(match->name) == nameKey(name);
            } else {
                repeat.firstLine = rows.line(earlier);
                repeat.sameName = !name.trimmed().isEmpty() && nameKey(nameOf(earlier)) == nameKey(name);
            }
            out << repeat;
        }
        if (earlier < 0)
            inFile.insert(hash, i);
    }
    return out;
}

} // namespace

std::optional<QList<ImportRepeat>> FindImportRepeats(T_DB &db, const ImportSettings &settings,
                                                     const QList<ImportLine> &lines, const std::function<bool()> &goOn,
                                                     bool *stopped)
{
    return FindImportRepeats(db, settings, ImportRows(lines), goOn, stopped);
}

std::optional<QList<ImportRepeat>> FindImportRepeats(T_DB &db, const ImportSettings &settings, const ImportRows &rows,
                                                     const std::function<bool()> &goOn, bool *stopped)
{
    ScopedTimer timer(QStringLiteral("FindImportRepeats"));
    DbQuery q(db, QStringLiteral("FindImportRepeats"));
    const bool trim = db.context().settingFlag(QStringLiteral("chTrimSpaces"));
    bool halted = false;
    std::optional<QList<ImportRepeat>> out;
    QString failure;
    if (!goOn) {
        out = findRepeats(db.database(), trim, settings, rows, [] { return true; }, halted);
        if (!out)
            failure = db.database().lastError();
    } else {
        // Beside this thread: a server may take a while over a page of clients (one that has just
        // deleted many has them all to step over), and this thread only waits and answers. A false
        // from `goOn`, whenever it comes, ends the check at its next slice.
        Beside beside(db.database());
        bool stopSeen = false;
        auto asked = [&] {
            stopSeen = stopSeen || !goOn();
            return !stopSeen;
        };
        beside.run(
            [&](Database *own, const QString &why) {
                if (!own) {
                    failure = why;
                    return;
                }
                out = findRepeats(*own, trim, settings, rows, [&] { return beside.ask(asked); }, halted);
                if (!out && !halted)
                    failure = own->lastError();
            },
            [&] { asked(); });
    }
    if (stopped)
        *stopped = halted;
    if (!out && !halted)
        q.fail(failure);
    return out;
}

QString PhoneRepeatKey(const QString &phone)
{
    QString digits;
    for (const QChar c : phone)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    if (digits.size() == 11 && (digits.startsWith(QLatin1Char('8')) || digits.startsWith(QLatin1Char('7'))))
        return digits.mid(1);
    return digits;
}

QString ImportRepeatsText(const QList<ImportRepeat> &repeats, int shown)
{
    QStringList lines;
    for (int i = 0; i < repeats.size() && i < shown; ++i) {
        const ImportRepeat &r = repeats.at(i);
        const QString what = r.sameName ? QStringLiteral("то же ФИО и телефон") : QStringLiteral("тот же телефон");
        // One pass over the pattern: a name from the file may hold "%7" itself.
        if (r.clientId > 0)
            lines << QStringLiteral("Строка %1: %2, %3 — уже в базе: %4, %5 (ID %6), %7")
                         .arg(QString::number(r.line), r.name, r.phone, r.clientName, r.clientPhone,
                              QString::number(r.clientId), what);
        else
            lines << QStringLiteral("Строка %1: %2, %3 — как в строке %4 файла, %5")
                         .arg(QString::number(r.line), r.name, r.phone, QString::number(r.firstLine), what);
    }
    if (repeats.size() > shown)
        lines << QStringLiteral("... и ещё %1").arg(repeats.size() - shown);
    return lines.join(QLatin1Char('\n'));
}

QString ImportRowErrorsText(const QList<ImportRowError> &errors, int shown)
{
    QStringList lines;
    for (int i = 0; i < errors.size() && i < shown; ++i)
        lines << QStringLiteral("Строка %1: %2").arg(QString::number(errors.at(i).line), errors.at(i).reason);
    if (errors.size() > shown)
        lines << QStringLiteral("... и ещё %1").arg(errors.size() - shown);
    return lines.join(QLatin1Char('\n'));
}

} // namespace velvena
