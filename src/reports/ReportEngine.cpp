/*
 * Turns an HTML template with placeholders into a finished report. Parsing builds a tree of nodes
 * in which blocks own their children, and filling walks that tree recursively, appending to one
 * output string. While it walks, a stack of frames records the open blocks and their current rows,
 * and a reference is resolved against those frames, the named data sets and the variables. Data
 * sets are loaded on first use and then kept, so repeated references read the same rows. A
 * resolved value keeps its column kind until it is formatted and HTML-escaped. The first error
 * stops either stage and carries the template line it belongs to.
 */
#include "ReportEngine.h"

#include "core/database/SqlDialect.h"
#include "core/Utils.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace velvena {

// ---- Values ----

QString ReportMoneyText(double value)
{
    return MoneyGroupedText(value);
}

// Spaces, including the two no-break kinds, are dropped as digit grouping and a comma becomes a
// point, so "1 500,50" is read as 1500.5. The pattern is checked before the conversion: "1.500,50"
// turns into "1.500.50", fails the pattern and gives nothing rather than a partial number.
std::optional<double> ReportNumberFromText(const QString &text)
{
    QString t = text.trimmed();
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression number(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    return t.toDouble();
}

// ---- Data ----

int ReportDataSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    // A name with a dot already states its prefix, so it gets no suffix search. With the fields
    // "s.sname" and "m.sname", "sname" gives 0, "m.sname" gives 1 and "k.sname" gives -1.
    if (name.contains(QLatin1Char('.')))
        return -1;
    const QString suffix = QLatin1Char('.') + name;
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).endsWith(suffix, Qt::CaseInsensitive))
            return i;
    return -1;
}

// Call this after `fields` is filled: the names in `alsoRead` are turned into indexes here, and
// those not found are dropped. An empty reader switches the set back to `rows`.
void ReportDataSet::setColumnReader(int rowCount, ColumnReader reader, const QStringList &alsoRead)
{
    // The reader is tested before the next line moves it away; after the move the test would no
    // longer tell whether one was given.
    m_readerRows = reader ? std::max(0, rowCount) : 0;
    m_reader = std::move(reader);
    m_columns.clear();
    m_alsoRead.clear();
    for (const QString &name : alsoRead) {
        const int f = fieldIndex(name);
        if (f >= 0 && !m_alsoRead.contains(f))
            m_alsoRead << f;
    }
}

int ReportDataSet::rowCount() const
{
    return m_reader ? m_readerRows : int(rows.size());
}

// Out-of-range rows and fields give an invalid QVariant, which prints as nothing. This is what
// lets a reference to the first row of an empty data set pass without an error.
QVariant ReportDataSet::value(int row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0)
        return {};
    if (m_reader) {
        if (field >= fields.size())
            return {};
        if (m_columns.size() < fields.size())
            m_columns.resize(fields.size());
        if (!m_columns.at(field)) {
            // The requested field goes first, followed by the `alsoRead` fields not yet read. The
            // reader must answer in this same order, since the results are stored by position.
            QList<int> wanted{field};
            for (int f : std::as_const(m_alsoRead))
                if (f != field && !m_columns.at(f))
                    wanted << f;
            const QList<QVariantList> read = m_reader(wanted);
            // A column the reader did not return is stored as an empty list. It then counts as
            // read, so its cells are empty and the reader is not asked for it again.
            for (qsizetype i = 0; i < wanted.size(); ++i)
                m_columns[wanted.at(i)] = read.value(i);
        }
        const QVariantList &column = *m_columns.at(field);
        return row < column.size() ? column.at(row) : QVariant();
    }
    const QVariantList &r = rows.at(row);
    return field < r.size() ? r.at(field) : QVariant();
}

void ReportDataSet::addField(const QString &name, std::optional<ColType> type)
{
    fields << name;
    types << type;
}

void ReportData::addDataSet(const QString &name, Loader loader)
{
    // Only the loader is stored here; it runs in dataSet(). If two sets share a name, the one
    // added first is found.
    m_sources.push_back(Source{name, std::move(loader), nullptr});
}

void ReportData::addDataSet(const QString &name, ReportDataSet rows)
{
    Source s{name, {}, std::make_shared<ReportDataSet>(std::move(rows))};
    m_sources.push_back(std::move(s));
}

void ReportData::addVariables(const QString &name, ReportVariables variables)
{
    m_variables.append({name, std::move(variables)});
}

const ReportData::Source *ReportData::source(const QString &name) const
{
    for (const Source &s : m_sources)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool ReportData::hasDataSet(const QString &name) const
{
    return source(name) != nullptr;
}

bool ReportData::hasVariableSet(const QString &name) const
{
    // Only the names are compared, so asking whether a set exists reads no data.
    for (const auto &[setName, vars] : m_variables)
        if (setName.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The loader runs at most once per source, on the first request, and its rows are kept through the
// mutable pointer. Later calls return the same address, which the filler relies on to recognise
// the data set of an open block. A source with an empty loader becomes a data set without rows.
const ReportDataSet *ReportData::dataSet(const QString &name) const
{
    const Source *s = source(name);
    if (!s)
        return nullptr;
    if (!s->rows)
        s->rows = std::make_shared<ReportDataSet>(s->loader ? s->loader() : ReportDataSet());
    return s->rows.get();
}

// The outer optional says whether the name is offered and the inner one whether it has a value.
// With an empty `set` the variable sets are searched in the order they were added, and the first
// match wins.
std::optional<std::optional<QString>> ReportData::variable(const QString &set, const QString &name) const
{
    for (const auto &[setName, vars] : m_variables) {
        if (!set.isEmpty() && setName.compare(set, Qt::CaseInsensitive) != 0)
            continue;
        for (const auto &[varName, value] : vars)
            if (varName.compare(name, Qt::CaseInsensitive) == 0)
                return value;
    }
    return std::nullopt;
}

// ---- Templates ----

namespace {

enum class Format { Default, Money, Number, Int, Date, Time, DateTime, Words };

std::optional<Format> formatByName(const QString &name)
{
    static const QHash<QString, Format> formats{
        {QStringLiteral("money"), Format::Money}, {QStringLiteral("number"), Format::Number},
        {QStringLiteral("int"), Format::Int},     {QStringLiteral("date"), Format::Date},
        {QStringLiteral("time"), Format::Time},   {QStringLiteral("datetime"), Format::DateTime},
        {QStringLiteral("words"), Format::Words},
    };
    const auto it = formats.constFind(name.toLower());
    if (it == formats.constEnd())
        return std::nullopt;
    return *it;
}

QString lineError(int line, const QString &what)
{
    return QStringLiteral("строка %1: %2").arg(line).arg(what);
}

} // namespace

// One piece of a parsed template. Only Block, Empty and Any nodes have children; `line` is where
// the piece starts and is used in error messages.
struct ReportTemplate::Node {
    enum class Kind { Text, Value, Sum, Count, Block, Empty, Any };
    Kind kind = Kind::Text;
    int line = 1;
    QString text;      // Text: the HTML as written
    QString ref;       // Value, Sum: the reference; Count, Block, Empty: the data set
    Format format = Format::Default;
    QString linkField; // Block: the field of the block's rows ...
    QString linkRef;   // ... that must equal this reference of the enclosing block
    std::vector<Node> children;
};

// These are defined here because Node is incomplete in the header, and destroying or moving the
// vector of nodes needs the full type.
ReportTemplate::ReportTemplate() = default;
ReportTemplate::~ReportTemplate() = default;
ReportTemplate::ReportTemplate(ReportTemplate &&) noexcept = default;
ReportTemplate &ReportTemplate::operator=(ReportTemplate &&) noexcept = default;

bool ReportTemplate::isEmpty() const
{
    // True before the first successful parse, and also for a template whose text produced no
    // nodes, such as one made only of comments.
    return !m_nodes || m_nodes->empty();
}

QStringList ReportTemplate::fieldNames() const
{
    QStringList names;
    auto add = [&names](const QString &ref) {
        if (ref.isEmpty())
            return;
        names << ref;
        const qsizetype dot = ref.indexOf(QLatin1Char('.'));
        if (dot > 0)
            names << ref.mid(dot + 1);
    };
    // Walks nested blocks too. Data set names of Count, Block, Empty and Any nodes are left out
    // because they are not fields; a block contributes only the two sides of its link.
    std::function<void(const std::vector<Node> &)> walk = [&](const std::vector<Node> &nodes) {
        for (const Node &n : nodes) {
            if (n.kind == Node::Kind::Value || n.kind == Node::Kind::Sum)
                add(n.ref);
            add(n.linkField);
            add(n.linkRef);
            walk(n.children);
        }
    };
    if (m_nodes)
        walk(*m_nodes);
    names.removeDuplicates();
    return names;
}

// Single pass over the text that alternates between plain HTML and tags. The tree is built in a
// local root and replaces `m_nodes` only at the end, so a failed parse leaves the previous
// template in place.
bool ReportTemplate::parse(const QString &text, QString *error)
{
    auto fail = [error](int line, const QString &what) {
        if (error)
            *error = lineError(line, what);
        return false;
    };
    auto root = std::make_unique<std::vector<Node>>();
    // The blocks open at this point, innermost last, each with the line it opened on.
    std::vector<std::vector<Node> *> stack{root.get()};
    // `stack` and `open` hold raw pointers into the growing vectors. They stay valid because new
    // nodes go only into the innermost open block: a parent's vector does not grow, and so does
    // not reallocate, until the child block is closed. `stack` has one entry more than `open`, the
    // root.
    std::vector<const Node *> open;
    static const QRegularExpression nameRx(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QRegularExpression refRx(QStringLiteral("^@?[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*$"));

    qsizetype pos = 0;
    int line = 1;
    auto advanceLines = [&line](QStringView part) { line += int(part.count(QLatin1Char('\n'))); };
    while (pos < text.size()) {
        const qsizetype start = text.indexOf(QStringLiteral("{{"), pos);
        const qsizetype textEnd = start < 0 ? text.size() : start;
        if (textEnd > pos) {
            Node n;
            n.line = line;
            n.text = text.mid(pos, textEnd - pos);
            advanceLines(n.text);
            stack.back()->push_back(std::move(n));
        }
        if (start < 0)
            break;
        const qsizetype end = text.indexOf(QStringLiteral("}}"), start + 2);
        if (end < 0)
            return fail(line, QStringLiteral("не закрыта метка «{{»"));
        const QString tag = text.mid(start + 2, end - start - 2).trimmed();
        // Errors name the line where the tag opens, even if it spans several lines. The newlines
        // inside it are counted before comments are skipped, so a long comment does not shift
        // later line numbers.
        const int tagLine = line;
        advanceLines(QStringView(text).mid(start, end - start));
        pos = end + 2;
        // A comment ends at the first "}}", so a tag cannot be commented out whole: in "{{! {{x}}
        // }}" the comment stops after x and the trailing " }}" is printed as text.
        if (tag.startsWith(QLatin1Char('!')))
            continue;
        if (tag.isEmpty())
            return fail(tagLine, QStringLiteral("пустая метка «{{}}»"));

        const QChar lead = tag.at(0);
        if (lead == QLatin1Char('#') || lead == QLatin1Char('^') || lead == QLatin1Char('?')) {
            // The parts are separated by spaces, so a link must be written without spaces around
            // "=". "{{#SET a=b}}" gives two parts, while "{{#SET a = b}}" gives four and is
            // rejected below. The set name may not contain a dot, because the first dot of a
            // reference ends the set name.
            const QStringList parts = tag.mid(1).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.isEmpty() || !nameRx.match(parts.at(0)).hasMatch())
                return fail(tagLine, QStringLiteral("у блока «%1» нет имени набора данных").arg(tag));
            Node n;
            n.line = tagLine;
            n.kind = lead == QLatin1Char('#') ? Node::Kind::Block
                : lead == QLatin1Char('^')    ? Node::Kind::Empty
                                              : Node::Kind::Any;
            n.ref = parts.at(0);
            if (parts.size() > 2 || (parts.size() == 2 && n.kind != Node::Kind::Block))
                return fail(tagLine, QStringLiteral("непонятное условие блока «%1»").arg(tag));
            if (parts.size() == 2) {
                const QStringList link = parts.at(1).split(QLatin1Char('='));
                if (link.size() != 2 || !refRx.match(link.at(0)).hasMatch() || !refRx.match(link.at(1)).hasMatch())
                    return fail(tagLine, QStringLiteral("условие блока пишется как «поле=имя»: «%1»").arg(tag));
                n.linkField = link.at(0);
                n.linkRef = link.at(1);
            }
            stack.back()->push_back(std::move(n));
            Node &added = stack.back()->back();
            open.push_back(&added);
            stack.push_back(&added.children);
            continue;
        }
        if (lead == QLatin1Char('/')) {
            const QString name = tag.mid(1).trimmed();
            if (open.empty())
                return fail(tagLine, QStringLiteral("«{{/%1}}» закрывает блок, который не открыт").arg(name));
            // Blocks must close in reverse order of opening. The closing tag gives only the name,
            // in any case, whichever of the three signs opened the block.
            if (open.back()->ref.compare(name, Qt::CaseInsensitive) != 0)
                return fail(tagLine, QStringLiteral("«{{/%1}}» закрывает блок «%2», открытый в строке %3")
                                         .arg(name, open.back()->ref)
                                         .arg(open.back()->line));
            open.pop_back();
            stack.pop_back();
            continue;
        }

        Node n;
        n.line = tagLine;
        n.kind = Node::Kind::Value;
        QString expr = tag;
        // The format is cut off first, so it applies to sums and counts as well: "sum
        // S.price|money" becomes the format "money" and the expression "sum S.price".
        const qsizetype bar = expr.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            const QString formatName = expr.mid(bar + 1).trimmed();
            const std::optional<Format> format = formatByName(formatName);
            if (!format)
                return fail(tagLine, QStringLiteral("неизвестный формат «%1»").arg(formatName));
            n.format = *format;
            expr = expr.left(bar).trimmed();
        }
        const QStringList words = expr.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The words "sum" and "count" are special only when a second word follows; alone, each is
        // an ordinary reference.
        if (words.size() == 2 && words.at(0) == QLatin1String("sum")) {
            n.kind = Node::Kind::Sum;
            n.ref = words.at(1);
            if (!n.ref.contains(QLatin1Char('.')))
                return fail(tagLine, QStringLiteral("сумма пишется как «sum НАБОР.поле»: «%1»").arg(tag));
        } else if (words.size() == 2 && words.at(0) == QLatin1String("count")) {
            n.kind = Node::Kind::Count;
            n.ref = words.at(1);
        } else if (words.size() == 1) {
            n.ref = words.at(0);
        } else {
            return fail(tagLine, QStringLiteral("непонятная метка «{{%1}}»").arg(tag));
        }
        if (!refRx.match(n.ref).hasMatch())
            return fail(tagLine, QStringLiteral("непонятное имя «%1»").arg(n.ref));
        stack.back()->push_back(std::move(n));
    }
    if (!open.empty())
        return fail(open.back()->line, QStringLiteral("блок «{{#%1}}» не закрыт").arg(open.back()->ref));
    m_nodes = std::move(root);
    if (error)
        error->clear();
    return true;
}

namespace {

// A value on its way to the page, with what is known of its kind.
struct Value {
    QVariant value;
    std::optional<ColType> type;
};

// Gives nothing for null values, for text that is not a number and for types that do not convert,
// so callers can tell "no number" from zero.
std::optional<double> numberOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::QString)
        return ReportNumberFromText(v.toString());
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

QDateTime dateTimeOf(const QVariant &v)
{
    QDateTime dt = SqlDialect::dateTimeFromDb(v);
    if (!dt.isValid() && v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        for (const char *form : {"dd.MM.yyyy H:mm:ss", "dd.MM.yyyy H:mm", "dd.MM.yyyy"}) {
            dt = QDateTime::fromString(t, QString::fromLatin1(form));
            if (dt.isValid())
                break;
        }
    }
    return dt;
}

// "05.03.2024", "9:30" or "05.03.2024 9:30" from the parts, as QDateTime::toString would write
// them with those formats, for a fraction of its cost: a day report writes hundreds.
QString dateTimeText(const QDate &date, const QTime &time, Format format)
{
    auto two = [](int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    const QString day = two(date.day()) + QLatin1Char('.') + two(date.month()) + QLatin1Char('.')
        + QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
    const QString clock = QString::number(time.hour()) + QLatin1Char(':') + two(time.minute());
    if (format == Format::Date)
        return day;
    if (format == Format::Time)
        return clock;
    return day + QLatin1Char(' ') + clock;
}

// A date-time as either engine gives it (the text this program stores in SQLite, "2024-03-05
// 09:30:00", or MariaDB's date-time) in a date format, read without QDateTime's parser or time
// zone look-ups. Nothing for any other value.
std::optional<QString> storedDateText(const QVariant &v, Format format)
{
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return std::nullopt;
        return dateTimeText(dt.date(), dt.time(), format);
    }
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString s = v.toString();
    if (s.size() != 19 || s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-') || s[10] != QLatin1Char(' ')
        || s[13] != QLatin1Char(':') || s[16] != QLatin1Char(':'))
        return std::nullopt;
    // isDigit() also accepts digits of other scripts, which lie above '9', hence the second test.
    // Text of another shape, or an impossible date such as "2024-02-30 10:00:00", gives nothing
    // and the caller falls back to the slower parser.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!s[i].isDigit() || s[i].unicode() > '9')
            return std::nullopt;
    auto number = [&s](int from, int length) { return QStringView(s).mid(from, length).toInt(); };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return dateTimeText(date, time, format);
}

// A whole number in full; one beyond 64 bits still as its digits, never through an integer it
// does not fit.
QString wholeNumberText(double n)
{
    if (!std::isfinite(n))
        return FormatNumber(n);
    // The limit lies just under the largest 64-bit integer, about 9.22e18, so llround() stays in
    // range. Halves round away from zero: 2.5 gives "3" and -2.5 gives "-3".
    if (std::fabs(n) < 9.0e18)
        return QString::number(qint64(std::llround(n)));
    return QString::number(std::round(n), 'f', 0);
}

// An explicit format takes precedence over the column kind. A value that does not fit the format
// is printed as its own text rather than reported as an error, and a null prints nothing under
// every format.
QString plainText(const Value &v, Format format)
{
    const QVariant &x = v.value;
    if (!x.isValid() || x.isNull())
        return QString();
    switch (format) {
    case Format::Money:
    case Format::Number:
    case Format::Int:
    case Format::Words: {
        const std::optional<double> n = numberOf(x);
        if (!n)
            return x.toString();
        if (format == Format::Money)
            return ReportMoneyText(*n);
        if (format == Format::Number)
            return FormatNumber(*n);
        if (format == Format::Int)
            return wholeNumberText(*n);
        return AmountInWords(*n);
    }
    case Format::Date:
    case Format::Time:
    case Format::DateTime: {
        if (const std::optional<QString> text = storedDateText(x, format))
            return *text;
        const QDateTime dt = dateTimeOf(x);
        if (!dt.isValid())
            return x.toString();
        if (format == Format::Date)
            return dt.toString(QStringLiteral("dd.MM.yyyy"));
        if (format == Format::Time)
            return dt.toString(QStringLiteral("H:mm"));
        return dt.toString(QStringLiteral("dd.MM.yyyy H:mm"));
    }
    case Format::Default:
        break;
    }
    // Without a format, dates are recognised by the column kind or by the value's own type.
    // Midnight is taken to mean a date without a time: "2024-03-05 00:00:00" in a Date column
    // prints "05.03.2024", while the datetime format would print "05.03.2024 0:00".
    const bool isDate = (v.type && *v.type == ColType::Date) || x.typeId() == QMetaType::QDateTime
        || x.typeId() == QMetaType::QDate;
    if (isDate) {
        const QDateTime dt = dateTimeOf(x);
        if (!dt.isValid())
            return x.toString();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy H:mm"));
    }
    if (v.type && *v.type == ColType::Bool)
        return SqlDialect::boolFromDb(x) ? QStringLiteral("Да") : QStringLiteral("Нет");
    if (v.type && (*v.type == ColType::Int || *v.type == ColType::BigInt)) {
        const std::optional<double> n = numberOf(x);
        return n ? wholeNumberText(*n) : x.toString();
    }
    // Reached when neither the format nor the column kind decided. Variables arrive here as text
    // and are printed unchanged, while a sum arrives as a double and goes through FormatNumber.
    switch (x.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatNumber(x.toDouble());
    default:
        return x.toString();
    }
}

QString htmlText(const Value &v, Format format)
{
    // Escaping must come before the line breaks are replaced, or the inserted <br> would itself be
    // escaped. "\r\n" is replaced before "\n" so that no stray "\r" is left behind.
    QString t = plainText(v, format).toHtmlEscaped();
    t.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    t.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return t;
}

// Compares link values that may come from columns of different types: the integer 5 equals the
// text "5" or "5,0". If either side is not a number, the texts are compared with case. A null
// therefore equals another null or an empty text, but not 0.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const std::optional<double> na = numberOf(a), nb = numberOf(b);
    if (na && nb)
        return *na == *nb;
    return a.toString() == b.toString();
}

// One open block while filling: its data set and the row being written.
struct Frame {
    QString name;
    const ReportDataSet *rows = nullptr;
    int row = 0;
    int number = 0; // the row's number within the block, from 1
};

// Fills one template once. run(), node() and block() call each other for nested blocks, and each
// returns false as soon as something fails, leaving the reason in `error`.
class Filler {
public:
    Filler(const ReportData &data, const QDateTime &now)
        : m_data(data)
        , m_now(now)
    {
    }

    bool run(const std::vector<ReportTemplate::Node> &nodes, QString &out)
    {
        for (const ReportTemplate::Node &n : nodes)
            if (!node(n, out))
                return false;
        return true;
    }
    QString error;

private:
    using Node = ReportTemplate::Node;

    bool fail(const Node &n, const QString &what)
    {
        error = lineError(n.line, what);
        return false;
    }

    const ReportDataSet *dataSet(const Node &n, const QString &name)
    {
        const ReportDataSet *rows = m_data.dataSet(name);
        if (!rows)
            fail(n, QStringLiteral("нет набора данных «%1»").arg(name));
        return rows;
    }

    // A field of a data set: the row of its innermost open block, else its first row.
    bool fieldOf(const Node &n, const QString &setName, const ReportDataSet &rows, const QString &field, Value &out)
    {
        const int f = rows.fieldIndex(field);
        if (f < 0)
            return fail(n, QStringLiteral("в наборе данных «%1» нет поля «%2»").arg(setName, field));
        // Outside a block of this data set, row 0 is read; if the set is empty, value() gives an
        // empty value. Frames are matched by address, and searching from the back picks the
        // innermost block when the same set is nested.
        int row = 0;
        for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it)
            if (it->rows == &rows) {
                row = it->row;
                break;
            }
        out.value = rows.value(row, f);
        out.type = rows.types.value(f);
        return true;
    }

    bool resolve(const Node &n, const QString &ref, Value &out)
    {
        // Clears the previous value, so a variable that is offered without a value leaves `out`
        // empty and prints nothing.
        out = {};
        if (ref.startsWith(QLatin1Char('@'))) {
            if (ref.compare(QLatin1String("@now"), Qt::CaseInsensitive) == 0) {
                out.value = m_now;
                return true;
            }
            if (ref.compare(QLatin1String("@row"), Qt::CaseInsensitive) == 0) {
                if (m_frames.empty())
                    return fail(n, QStringLiteral("«@row» стоит вне блока"));
                // The innermost frame counts, including that of a "{{?SET}}" block, where the
                // number is 1. A "{{^SET}}" block opens no frame, so there the number is that of
                // the enclosing block.
                out.value = m_frames.back().number;
                return true;
            }
            return fail(n, QStringLiteral("неизвестное имя «%1»").arg(ref));
        }
        // A prefix that names a data set or a variable set settles the lookup: a missing name
        // after it is an error, with no further search. Any other dotted reference, such as
        // "m.sname", is looked up whole as a field of the open blocks and then as a variable.
        const qsizetype dot = ref.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            const QString prefix = ref.left(dot);
            const QString rest = ref.mid(dot + 1);
            if (m_data.hasDataSet(prefix)) {
                const ReportDataSet *rows = dataSet(n, prefix);
                return rows && fieldOf(n, prefix, *rows, rest, out);
            }
            if (m_data.hasVariableSet(prefix)) {
                const auto var = m_data.variable(prefix, rest);
                if (!var)
                    return fail(n, QStringLiteral("в наборе «%1» нет переменной «%2»").arg(prefix, rest));
                if (*var)
                    out.value = **var;
                return true;
            }
        }
        // A field of an open block, innermost first; then a variable.
        for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
            const int f = it->rows->fieldIndex(ref);
            if (f >= 0) {
                out.value = it->rows->value(it->row, f);
                out.type = it->rows->types.value(f);
                return true;
            }
        }
        if (const auto var = m_data.variable(QString(), ref)) {
            if (*var)
                out.value = **var;
            return true;
        }
        if (m_frames.empty())
            return fail(n, QStringLiteral("нет переменной «%1»").arg(ref));
        return fail(n, QStringLiteral("нет поля или переменной «%1» (блок «%2»)").arg(ref, m_frames.back().name));
    }

    bool node(const Node &n, QString &out)
    {
        switch (n.kind) {
        case Node::Kind::Text:
            out += n.text;
            return true;
        case Node::Kind::Value: {
            Value v;
            if (!resolve(n, n.ref, v))
                return false;
            out += htmlText(v, n.format);
            return true;
        }
        case Node::Kind::Count: {
            const ReportDataSet *rows = dataSet(n, n.ref);
            if (!rows)
                return false;
            out += htmlText(Value{qint64(rows->rowCount()), std::nullopt}, n.format);
            return true;
        }
        case Node::Kind::Sum: {
            // parse() has made sure that the reference contains a dot. The sum runs over every row
            // of the set, regardless of open blocks and links, and cells without a number count as
            // 0: "1 500,50", null and 200 give 1700.5.
            const qsizetype dot = n.ref.indexOf(QLatin1Char('.'));
            const QString setName = n.ref.left(dot);
            const ReportDataSet *rows = dataSet(n, setName);
            if (!rows)
                return false;
            const int f = rows->fieldIndex(n.ref.mid(dot + 1));
            if (f < 0)
                return fail(n, QStringLiteral("в наборе данных «%1» нет поля «%2»").arg(setName, n.ref.mid(dot + 1)));
            double sum = 0;
            for (int r = 0; r < rows->rowCount(); ++r)
                sum += numberOf(rows->value(r, f)).value_or(0);
            out += htmlText(Value{sum, std::nullopt}, n.format);
            return true;
        }
        case Node::Kind::Empty: {
            const ReportDataSet *rows = dataSet(n, n.ref);
            if (!rows)
                return false;
            // The negation applies before the comparison, so this is true when the set has rows:
            // for 3 rows it reads `false == 0`. The children are written only when there are none.
            if (!rows->rowCount() == 0)
                return true;
            return run(n.children, out);
        }
        case Node::Kind::Any: {
            const ReportDataSet *rows = dataSet(n, n.ref);
            if (!rows)
                return false;
            if (rows->rowCount() == 0)
                return true;
            // The frame on row 0 lets the children read first-row fields without naming the set.
            // It must be removed even after a failure, to keep the stack balanced.
            m_frames.push_back(Frame{n.ref, rows, 0, 1});
            const bool ok = run(n.children, out);
            m_frames.pop_back();
            return ok;
        }
        case Node::Kind::Block:
            return block(n, out);
        }
        return true;
    }

    bool block(const Node &n, QString &out)
    {
        const ReportDataSet *rows = dataSet(n, n.ref);
        if (!rows)
            return false;
        int linkField = -1;
        Value linkValue;
        if (!n.linkField.isEmpty()) {
            linkField = rows->fieldIndex(n.linkField);
            if (linkField < 0)
                return fail(n, QStringLiteral("в наборе данных «%1» нет поля «%2»").arg(n.ref, n.linkField));
            // The link is resolved once, before this block's frame is pushed, so its right side is
            // read from the enclosing row. With the frame already open, "id" in "{{#WORKS
            // visit=id}}" could find the detail's own "id" instead of the master's.
            if (!resolve(n, n.linkRef, linkValue))
                return false;
        }
        // `row` is the index in the data set and `number` counts only the rows written: if rows 0,
        // 3 and 4 match the link, @row prints 1, 2 and 3.
        m_frames.push_back(Frame{n.ref, rows, 0, 0});
        bool ok = true;
        for (int r = 0; ok && r < rows->rowCount(); ++r) {
            if (linkField >= 0 && !sameValue(rows->value(r, linkField), linkValue.value))
                continue;
            // The frame is fetched through back() each time because nested blocks push to the same
            // vector and may move its storage. Their pushes and pops balance, so back() is this
            // block's frame again on each pass.
            m_frames.back().row = r;
            ++m_frames.back().number;
            ok = run(n.children, out);
        }
        m_frames.pop_back();
        return ok;
    }

    const ReportData &m_data;
    QDateTime m_now;
    std::vector<Frame> m_frames;
};

} // namespace

// A template that was never parsed gives an empty text, not a failure. On an error the partly
// written output is dropped. Names are checked only when reached, so an unknown field inside a
// block that writes no rows is not reported.
std::optional<QString> ReportTemplate::fill(const ReportData &data, const QDateTime &now, QString *error) const
{
    QString out;
    if (!m_nodes)
        return out;
    out.reserve(4096);
    Filler filler(data, now);
    if (!filler.run(*m_nodes, out)) {
        if (error)
            *error = filler.error;
        return std::nullopt;
    }
    return out;
}

} // namespace velvena
