#pragma once
// How the cells of both kinds of book (.xlsx and .xls) become text for the import: numbers as a
// cell shows them, dates and times by the cell's number format, and what is said of a cell that
// holds no value to take. Shared by the two book readers; not for use elsewhere.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTime>

namespace velvena::sheetcells {

bool isBlank(const QStringList &fields);

// A number as a cell shows it: whole numbers without a fraction or exponent (a phone stays a
// phone), others with up to 15 significant digits.
QString cellNumber(double v);
QString cellNumberText(const QString &raw);

// "B12" -> column 1 (from 0); -1 when the reference has no letters.
int columnOfReference(QStringView ref);

// What a cell's number format shows its number as.
enum class CellShape { Number, Date, Time, DateTime };
CellShape formatCodeShape(const QString &code);
CellShape builtinFormatShape(int id);

// The text of a moment in the program's own forms: dd.MM.yyyy, HH:mm (with seconds when there
// are any), or both.
QString momentText(const QDate &day, const QTime &time, CellShape shape);
// A serial date of a book as text; false when it names no day of the calendar.
bool serialMomentText(double serial, CellShape shape, bool date1904, QString &text);

// "C3" for column 2 (from 0) and row 3 (from 1).
QString cellName(int col, int row);
QString noStoredResultProblem(int col, int row);
QString errorValueProblem(int col, int row, const QString &error);
QString notADateProblem(int col, int row, const QString &value);

} // namespace velvena::sheetcells
