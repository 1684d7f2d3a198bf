#pragma once
// Small files for the import tests, made in the test itself: .xlsx and .xls books, text in the
// encodings a salon's files come in.
#include "queries/ImportQueries.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velvena::test {

// An .xlsx book whose first sheet holds `rows`: a cell "n:<number>" is a number, "b:<0|1>" a
// truth value, "i:<text>" an inline string, "=" no cell at all, anything else a shared string
// (longer ones split into two rich runs with a phonetic guide). A second sheet must not be read.
// `brokenSheet`, when given, replaces the first sheet's XML.
// Cells as spreadsheet tools write them, in both kinds of book: "date:<serial>" in the built-in
// date format 14, "time:<serial>" in the built-in h:mm (20), "dt:<serial>" in the custom
// "dd/mm/yyyy hh:mm", "cdate:<serial>" in a Russian custom "[$-419]ДД.ММ.ГГГГ;@",
// "money:<number>" in a custom money format (no date), "err:<#DIV/0!>" an error value,
// "cdt:<serial>" in a Russian custom "ДД.ММ.ГГ ч:мм", "fv:<number>" a formula with its stored
// result, "fdate:<serial>" one whose result shows in the built-in date format, "fs:<text>" a
// formula with its stored text, "ferr:<#DIV/0!>" a formula whose stored
// result is an error, "fx:<formula>" a formula without a stored result (in .xls a text result
// with no STRING record after it), "fo:<formula>" one with the empty value element openpyxl
// writes (in .xls as "fx"); in .xls only, "rkdate:<whole serial>" an RK number in the
// Russian date format.
// `date1904` marks the book's dates as counted from 1904. `hiddenFirst` lists a hidden sheet
// "Скрытый" before the one with the rows, as spreadsheet tools keep a sheet of lists or settings.
QByteArray makeXlsx(const QList<QStringList> &rows, const QString &sheetName = QStringLiteral("Лист1"),
                    const QByteArray &brokenSheet = {}, bool date1904 = false, bool hiddenFirst = false);
// A book of one sheet with these parts as they stand: the sheet's XML and the shared strings'.
QByteArray makeXlsxParts(const QByteArray &sheetXml, const QByteArray &sharedXml);
// An .xls book (BIFF8 in an OLE2 compound file) with one sheet: texts through the string table,
// "n:<number>" cells as numbers, and the cells named above. `small` keeps a book under 4096
// bytes in the compound file's mini stream, as writers do; `hiddenFirst` as for makeXlsx.
QByteArray makeXls(const QList<QStringList> &rows, const QString &sheetName = QStringLiteral("Лист1"),
                   bool date1904 = false, bool small = false, bool hiddenFirst = false);
QByteArray cp1251(const QString &s);
// With its byte-order mark.
QByteArray utf16(const QString &s, bool little);
// "line:field|field / line:..." for comparing records.
QString describe(const QList<ImportLine> &lines);

} // namespace velvena::test
