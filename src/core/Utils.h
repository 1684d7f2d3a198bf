#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

class QAbstractItemModel;
class QSqlField;

namespace velvena {

class AppContext;
class SqlDataset;

// ---- Text ----

// Lower case throughout, then upper case for the first character and for every character
// that follows one of: space ( , . < [ {. "ИВАНОВ иван (петрович)" -> "Иванов Иван (Петрович)".
QString CapitalizeWords(const QString &text);

// Cyrillic letters to their Latin strings; every other character is copied unchanged.
QString Translit(const QString &text);
// Latin back to Cyrillic, longest Latin string first at each position ("shchi" -> "щи",
// "Khleb" -> "Хлеб"); an apostrophe becomes ь and a lone y becomes й.
QString DeTranslit(const QString &text);

// Whether the text holds any Cyrillic letter (Ё and ё included): such a text needs the
// two-byte SMS encoding.
bool HasCyrillic(const QString &text);

// Every occurrence of `from`, left to right, replaced by `to`; the inserted text is not
// searched again. An empty `from` leaves the text unchanged.
QString ReplaceAll(const QString &text, const QString &from, const QString &to);

int CountChar(const QString &text, QChar c);

// A phone as the program stores it: every "(", ")", "-" and "+" removed; spaces and other
// characters stay. The client card, the quick edit of the client base and the import all store
// a typed phone through it, so that the checks by phone compare like with like.
QString CleanPhoneNumber(const QString &text);

// The text without leading and trailing blanks when `trimSpaces` (the setting chTrimSpaces)
// is on; otherwise unchanged.
QString TrimIfEnabled(const QString &text, bool trimSpaces);
// The same with the setting read from the program's settings.
QString TrimIfEnabled(const AppContext &ctx, const QString &text);

// A duration as hours and two-digit minutes: 125 -> "2:05", -5 -> "-0:05".
QString MinutesToHM(int minutes);

// ---- Numbers and colours ----

// The Russian plural class of a count: 1 (один рубль), 2 (два рубля) or 3 (пять рублей).
int PluralForm(qint64 n);
// A count with its noun in the form the count asks for, the forms given for 1, 2 and 5:
// CountText(21, "год", "года", "лет") -> "21 год", 44 -> "44 года", 11 -> "11 лет".
QString CountText(qint64 n, const QString &one, const QString &few, const QString &many);
// The counts the program writes most: "21 год", "44 года", "5 лет"; "1 день", "2 дня", "5 дней".
QString YearsText(qint64 n);
QString DaysText(qint64 n);

// How the program writes a floating value: up to 15 significant digits, a decimal comma and
// no trailing zeros ("330,33", "1500"); very small or very large values in the E form ("1E-6").
QString FormatNumber(double value);

// Money as grids and printed reports show it: digit groups joined by a no-break space and two
// decimals with a comma: 1234567.5 -> "1 234 567,50", -20 -> "-20,00".
QString MoneyGroupedText(double value);
// A whole number or an amount as the desktop and the planner show it: digits grouped by three
// with a no-break space, a decimal comma and no trailing zeros ("1 234 567,5").
QString GroupedNumber(double value);
// A number typed or read the Russian way or the other: "1 234,50", "1234.5", "-3". Nothing for a
// text that is not a number.
std::optional<double> ParseDecimal(const QString &text);
// Money as the program writes it in files and edits: two decimals with a comma ("1234,50").
QString MoneyText(double value);

// A value as the program shows it in grids and prints: numbers through FormatNumber,
// dates as dd.MM.yyyy, date-times as dd.MM.yyyy H:mm:ss, anything else as its text.
QString DisplayText(const QVariant &value);

// The amount in Russian words with roubles and kopecks: 1234.5 -> "Одна тысяча двести
// тридцать четыре рубля 50 копеек". A negative amount starts with "Минус". Kopecks are
// rounded, half up, and carry into the roubles. Roubles of 16 digits or more, NaN and infinity
// give AmountTooLargeText() and set *ok to false.
QString AmountInWords(double amount, bool *ok = nullptr);
QString AmountTooLargeText();

// "RRGGBB" -> a colour value with red in the low byte (0xBBGGRR); text that is not hexadecimal
// gives -1; a value above FFFFFF is returned unchanged.
qint64 HexToColor(const QString &hex);
// A colour value from HexToColor as a QColor; invalid for values outside 0..FFFFFF.
QColor ColorFromValue(qint64 value);

// Staff colours are kept as colour text: a name for the common colours ("clWhite"), otherwise
// "$00BBGGRR" (blue first, as the colour values of the planner are written).
QString ColorToText(const QColor &color);
// Invalid for text that names no colour.
QColor ColorFromText(const QString &text);

// ---- Dates ----

QDate LastDayOfMonth(int month, int year);

// Month first, no zero padding: 12 March 2018 -> "3/12/2018". Empty for an invalid date.
// Never paste this text into a statement: a date in SQL is a bound value written through
// SqlDialect::dateToDb (conditions on days as half-open ranges of SqlDialect::dateTimeToDb).
QString DateToSQLText(const QDate &date);
// Day first, time in two digits: 5 March 2018 14:07:09 -> "5/3/2018 14:07:09". Empty for an
// invalid date-time. Never pasted into a statement either: bind SqlDialect::dateTimeToDb.
QString DateTimeToSQLText(const QDateTime &dateTime);

// ---- Files and system ----

// Size in bytes; 0 when the file does not exist, -1 when it exists but cannot be read.
qint64 FileSizeOf(const QString &path);

// Returns the freed heap to the system. Timed as "TWS".
void TWS();

// Waits the given milliseconds while the event loop keeps running, so other handlers may run
// inside it.
void Delay(int milliseconds);

// ---- Values from the database ----

// True when the dataset is open and holds at least one row.
bool DataSourceHasRecords(const SqlDataset *dataset);
bool DataSourceHasRecords(const QAbstractItemModel *model);

// A non-null value unchanged; a null one by kind: "" or "str" -> empty text, "int" -> 0,
// "bool" -> false, "float" -> 0.0, any other kind -> an invalid QVariant.
QVariant VarDefaultByType(const QVariant &value, const QString &kind);

QVariant FieldValueOrDefault(const QSqlField &field, const QVariant &defaultValue);
QVariant FieldValueOrDefault(const QVariant &value, const QVariant &defaultValue);

} // namespace velvena
