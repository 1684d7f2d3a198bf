#include "ImportSheetCells.h"

#include <cmath>

namespace velvena::sheetcells {

bool isBlank(const QStringList &fields)
{
    for (const QString &f : fields)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
}

// A number as a cell shows it: whole numbers without a fraction or exponent (a phone stays a
// phone), others with up to 15 significant digits.
QString cellNumber(double v)
{
    if (!std::isfinite(v))
        return QString();
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString cellNumberText(const QString &raw)
{
    bool ok = false;
    const double v = raw.trimmed().toDouble(&ok);
    return ok ? cellNumber(v) : raw;
}

// "B12" -> column 1 (from 0); -1 when the reference has no letters.
int columnOfReference(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (const QChar c : ref) {
        const char16_t u = c.toUpper().unicode();
        if (u < 'A' || u > 'Z')
            break;
        col = col * 26 + (u - 'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : col - 1;
}

// ---- Dates and times ----

// A format code's shape by the date and time tokens outside its quoted texts, escapes and
// bracketed colours or locales: d and y are a date, h and s a time, m either (a month beside a
// date, minutes beside a time, a month alone); [h], [mm] and [ss] are elapsed time.
CellShape formatCodeShape(const QString &code)
{
    bool date = false, time = false, month = false;
    // Only the first section counts: it is the one positive numbers take.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('"')) {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? code.size() : close;
            continue;
        }
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = code.mid(i + 1, (close < 0 ? code.size() : close) - i - 1).toLower();
            if (!inside.isEmpty() && (inside.count(QLatin1Char('h')) == inside.size() || inside.count(QLatin1Char('m')) == inside.size()
                                      || inside.count(QLatin1Char('s')) == inside.size()))
                time = true;
            i = close < 0 ? code.size() : close;
            continue;
        }
        if (code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            time = true;
            i += 4;
            continue;
        }
        if (code.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            time = true;
            i += 2;
            continue;
        }
        switch (c.toLower().unicode()) {
        case 'd':
        case 'y':
        case u'д': // Russian spreadsheets write "ДД.ММ.ГГГГ"
        case u'г':
            date = true;
            break;
        case 'h':
        case 's':
        case u'ч':
        case u'с':
            time = true;
            break;
        case 'm':
        case u'м':
            month = true;
            break;
        default:
            break;
        }
    }
    if (month && !time)
        date = true;
    if (date && time)
        return CellShape::DateTime;
    return date ? CellShape::Date : time ? CellShape::Time : CellShape::Number;
}

CellShape builtinFormatShape(int id)
{
    if (id >= 14 && id <= 17)
        return CellShape::Date;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return CellShape::Time;
    if (id == 22)
        return CellShape::DateTime;
    return CellShape::Number;
}

// The text of a moment in the program's own forms: dd.MM.yyyy, HH:mm (with seconds when there
// are any), or both.
QString momentText(const QDate &day, const QTime &time, CellShape shape)
{
    const QString clock = time.toString(time.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    switch (shape) {
    case CellShape::Date:
        return day.toString(QStringLiteral("dd.MM.yyyy"));
    case CellShape::Time:
        return clock;
    default:
        return day.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + clock;
    }
}

// A serial date of a book as text; false when it names no day of the calendar (negative, the day
// 0 of the 1900 system, and its 29 February 1900, which never was).
bool serialMomentText(double serial, CellShape shape, bool date1904, QString &text)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return false;
    qint64 days = qint64(std::floor(serial));
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    QDate day;
    if (shape != CellShape::Time) {
        if (date1904)
            day = QDate(1904, 1, 1).addDays(days);
        else if (days >= 61)
            day = QDate(1899, 12, 30).addDays(days); // the base of the 1900 system, past its leap-year slip
        else if (days >= 1 && days != 60)
            day = QDate(1899, 12, 31).addDays(days);
        if (!day.isValid())
            return false;
    }
    text = momentText(day, time, shape);
    return true;
}

namespace {
QString columnLetters(int col)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}
} // namespace

QString cellName(int col, int row)
{
    return columnLetters(col) + QString::number(row);
}

// What is said of a book's cell that holds no value to take, in both kinds of book.
QString noStoredResultProblem(int col, int row)
{
    return QStringLiteral("ячейка %1: формула без сохранённого значения").arg(cellName(col, row));
}

QString errorValueProblem(int col, int row, const QString &error)
{
    return QStringLiteral("ячейка %1: ошибка «%2»").arg(cellName(col, row), error.trimmed());
}

QString notADateProblem(int col, int row, const QString &value)
{
    return QStringLiteral("ячейка %1: «%2» не дата").arg(cellName(col, row), value.trimmed());
}


} // namespace velvena::sheetcells
