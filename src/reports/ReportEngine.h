#pragma once

#include "core/database/Schema.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velvena {

// The printed reports: HTML templates with placeholders, filled from named data sets and
// variables. Nothing here touches a window; the preview window shows what this makes.
//
// The template format (also described in the README for salons that edit their own):
//   {{name}}                 a variable, or a field of the row of the enclosing block
//   {{SET.field}}            a field of a data set: the current row inside its block, else its
//                            first row (nothing when it has none); a field name may itself hold a
//                            dot ("m.sname"): the first dot after a data set's name ends that name
//   {{RecordViewCustom.salon_name}}  a variable of one named variable set
//   {{#SET}} ... {{/SET}}    repeated for every row of the data set
//   {{#SET field=other}} ... {{/SET}}  only the rows whose field equals `other`, a reference
//                            read in the enclosing block (a master and its details)
//   {{^SET}} ... {{/SET}}    shown once when the data set has no row
//   {{?SET}} ... {{/SET}}    shown once when it has rows (its fields read the first row)
//   {{sum SET.field}}        the sum of a field over every row; {{count SET}} the number of rows
//   {{@row}}                 the row's number within the innermost block, from 1
//   {{@now}}                 the date and time the report was made
//   {{! ... }}               a comment, left out
// Any value may end with a format: |money (digit groups and two decimals, "1 500,00"), |number
// ("1500,5"), |int, |date ("05.03.2024"), |time ("9:30"), |datetime ("05.03.2024 9:30"),
// |words (an amount in Russian words). Values are HTML-escaped; line breaks become <br>.
// A field or variable name that is not offered, a block left open and an unknown format are
// errors that name the template's line; a variable that is offered but has no value prints
// nothing.

// ---- Values as reports write them ----

// Money with digit groups joined by a no-break space and two decimals with a comma:
// 1234567.5 -> "1 234 567,50", -20 -> "-20,00".
QString ReportMoneyText(double value);
// A number written as text by the program ("1500,5", "1 500,50", "1500.5"); nothing for text
// that is not a number.
std::optional<double> ReportNumberFromText(const QString &text);

// ---- Data ----

// One data set as a template reads it: field names as the query gives them, each field's column
// kind when known (dates are recognised by it), and the rows.
struct ReportDataSet {
    QStringList fields;
    QList<std::optional<ColType>> types; // same length as fields
    QList<QVariantList> rows;

    // Rows kept in their source instead of `rows`: a column is read whole the first time a
    // template asks for one of its cells. A day's visits bring every column of two tables, of
    // which a template prints a handful; copying them all cost more than the rest of the fill.
    // The reader gives the columns of the fields asked for, in that order. A source that fetches
    // whole rows (a server's result) reads the fields named in `alsoRead` in the same pass as the
    // first column asked for: a pass per column would fetch every row again.
    using ColumnReader = std::function<QList<QVariantList>(const QList<int> &fields)>;
    void setColumnReader(int rowCount, ColumnReader reader, const QStringList &alsoRead = {});
    // The rows, whichever way they are kept.
    int rowCount() const;

    // A field by its exact name (any case); else, for a name without a table prefix, the first
    // field written "<alias>.<name>" ("sname" finds "s.sname" when no plain "sname" exists). -1
    // when none.
    int fieldIndex(const QString &name) const;
    QVariant value(int row, int field) const;
    void addField(const QString &name, std::optional<ColType> type = std::nullopt);

    // Set through setColumnReader (left out where the rows are given).
    int m_readerRows = 0;
    ColumnReader m_reader{};
    mutable QList<std::optional<QVariantList>> m_columns{};
    QList<int> m_alsoRead{};
};

// The variables one user data set answers: every name it offers, with its text or no value.
using ReportVariables = QList<std::pair<QString, std::optional<QString>>>;

// Everything a template may read: the named data sets (read when a template first asks for them)
// and the named variable sets.
class ReportData {
public:
    using Loader = std::function<ReportDataSet()>;
    void addDataSet(const QString &name, Loader loader);
    void addDataSet(const QString &name, ReportDataSet rows);
    void addVariables(const QString &name, ReportVariables variables);

    bool hasDataSet(const QString &name) const;
    bool hasVariableSet(const QString &name) const;
    // Null when no data set has that name (any case).
    const ReportDataSet *dataSet(const QString &name) const;
    // The variable of that name in the set `set`, or in any set when `set` is empty: nothing when
    // it is not offered; an offered variable without a value gives an empty optional inside.
    std::optional<std::optional<QString>> variable(const QString &set, const QString &name) const;

private:
    struct Source {
        QString name;
        Loader loader;
        mutable std::shared_ptr<ReportDataSet> rows;
    };
    const Source *source(const QString &name) const;
    std::vector<Source> m_sources;
    QList<std::pair<QString, ReportVariables>> m_variables;
};

// ---- Templates ----

class ReportTemplate {
public:
    ReportTemplate();
    ~ReportTemplate();
    ReportTemplate(ReportTemplate &&) noexcept;
    ReportTemplate &operator=(ReportTemplate &&) noexcept;

    // Reads a template; false with the reason ("строка 12: ...") when it is malformed.
    bool parse(const QString &text, QString *error);
    bool isEmpty() const;
    // Every name the template reads as a field (placeholders, sums and links), each also without
    // what precedes its first dot ("FDAYWORKS.sdate" gives "sdate" too): more than the fields
    // any one data set is asked for, never fewer.
    QStringList fieldNames() const;
    // The HTML with every placeholder and block filled; nothing, with the reason, when the
    // template names a data set, field or variable that `data` does not offer.
    std::optional<QString> fill(const ReportData &data, const QDateTime &now, QString *error) const;

    struct Node;

private:
    std::unique_ptr<std::vector<Node>> m_nodes;
};

} // namespace velvena
