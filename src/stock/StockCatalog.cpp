/*
 * Turns rows of the materials query into structs and back into catalogue writes, pick results and
 * a semicolon-separated goods file. The two readers and the pick makers share one row struct,
 * which keeps "was null" flags beside the converted numbers, so that a missing price can be told
 * from a price of zero. A file import runs in two stages: the bytes are first parsed into rows
 * plus a list of line errors, and the rows are then added inside one write transaction that finds
 * or creates categories and stores by name. The parser does not touch the database, so the caller
 * has to look at the errors between the stages. Deleting a category or store first sets the
 * reference in its materials to 0, then removes the row.
 */
#include "StockCatalog.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/IniFile.h"
#include "core/Utils.h"
#include "core/database/QueryCore.h"

#include <QHash>
#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace velvena {

namespace {

// Stands in where no sale unit is known: a null unit_sell in the database, or a goods file without
// that column.
const QString kDefaultSaleUnit = QStringLiteral("шт.");

// Reads columns by name, so the query must supply them under these names, including category_name
// and store_name. Null numbers come out as 0; the Null flags set at the end are what still tells
// null from a real zero.
MaterialRow rowFromRecord(const QSqlRecord &r)
{
    auto v = [&r](const char *f) { return r.value(QString::fromLatin1(f)); };
    MaterialRow m;
    m.id = v("id").toInt();
    m.data.sname = v("sname").toString();
    m.data.description = v("description").toString();
    m.data.article = v("article").toString();
    m.data.unit = v("unit").toString();
    m.data.idManufacturer = v("id_manufacturer").toInt();
    m.data.idCategory = v("id_category").toInt();
    m.data.code = v("code").toInt();
    m.data.idStore = v("id_store").toInt();
    m.data.price = v("price").toDouble();
    m.data.icount = v("icount").toDouble();
    m.data.active = SqlDialect::boolFromDb(v("active"));
    m.data.pricePurchase = v("price_purchase").toDouble();
    m.unitSellRaw = v("unit_sell").toString();
    // Two forms of the sale unit are kept: data.unitSell has the default in place of null, while
    // unitSellRaw stays empty then. A visit line for a product takes the raw one.
    m.data.unitSell = v("unit_sell").isNull() ? kDefaultSaleUnit : m.unitSellRaw;
    m.data.discount = v("discount").toInt();
    m.sellcount = v("sellcount").toDouble();
    m.categoryName = v("category_name").toString();
    m.storeName = v("store_name").toString();
    m.priceNull = v("price").isNull();
    m.pricePurchaseNull = v("price_purchase").isNull();
    m.icountNull = v("icount").isNull();
    return m;
}

// Table names cannot be bound as SQL parameters and are put into the statement text, so the
// functions for simple rows accept just these two.
bool isSimpleTable(const QString &table)
{
    return table == QLatin1String("mcategories") || table == QLatin1String("stores");
}

} // namespace

// ---- Materials as read ----

std::optional<MaterialRow> ReadMaterial(T_DB &db, int id)
{
    // An empty result covers both a failed query and an id that does not exist; the caller cannot
    // tell them apart from the return value.
    DbQuery q(db, QStringLiteral("ReadMaterial"));
    QSqlQuery rows;
    if (!q.exec(MaterialsSelectSql() + QStringLiteral(" WHERE m.id = ?"), {id}, &rows) || !rows.next())
        return std::nullopt;
    return rowFromRecord(rows.record());
}

// An empty list may mean no matches or a failed query; pass ok to tell which. The order by id
// keeps the list stable from one reload to the next.
QList<MaterialRow> ReadMaterials(T_DB &db, const MaterialsFilter &filter, bool *ok)
{
    DbQuery q(db, QStringLiteral("ReadMaterials"));
    const SqlCondition c = MaterialsCondition(filter);
    QSqlQuery rows;
    QList<MaterialRow> out;
    const bool ran = q.exec(MaterialsSelectSql() + WhereClause(c) + QStringLiteral(" ORDER BY m.id"), c.binds, &rows);
    while (ran && rows.next())
        out << rowFromRecord(rows.record());
    if (ok)
        *ok = ran;
    return out;
}

QString CopyName(const QString &name)
{
    return name + QStringLiteral(" (копия)");
}

// ---- The material dialog's checks ----

QString ValidateMaterialForm(const QString &name, const QString &priceText, std::optional<int> categoryId,
                             std::optional<int> storeId)
{
    // Returns the first problem found, or an empty string when there is none. Only presence is
    // checked: a price text of "abc" passes here, and so does a chosen category or store whose id
    // is 0.
    if (name.trimmed().isEmpty())
        return QStringLiteral("Вы не указали наименование");
    if (priceText.trimmed().isEmpty())
        return QStringLiteral("Вы не указали стоимость");
    if (!categoryId)
        return QStringLiteral("Вы не указали категорию");
    if (!storeId)
        return QStringLiteral("Вы не указали место хранения");
    return QString();
}

// ---- Picking ----

PickMode PickModeFromText(const QString &mode)
{
    // The comparison is exact and case-sensitive. "Show", an empty text and anything unknown all
    // end as Browse.
    if (mode == QLatin1String("SelectMaterial"))
        return PickMode::SelectMaterial;
    if (mode == QLatin1String("SelectProduct"))
        return PickMode::SelectProduct;
    if (mode == QLatin1String("ItemsInF"))
        return PickMode::ItemsIn;
    if (mode == QLatin1String("ItemsOutF"))
        return PickMode::ItemsOut;
    return PickMode::Browse;
}

// Gives either a line or a message: when stock is short the function returns early with the
// message set and the line not filled in.
VisitPick MakeVisitPick(const MaterialRow &row, VisitLineKind kind, const PickContext &pc)
{
    VisitPick out;
    // Written as "not greater than zero" so that zero and negative stock are both refused. A null
    // count was read as 0 and is refused too. A stock of 0.5 passes, although the line starts with
    // a count of 1.
    if (!(row.data.icount > 0)) {
        out.message = QStringLiteral("Данного товара нет в наличии!");
        out.messageKind = 0;
        return out;
    }
    VisitLine line;
    line.kind = kind;
    line.name = row.data.sname;
    // The price keeps its kopecks: a line of 99,90 is charged 99,90.
    const double price = row.priceNull ? 0.0 : roundMoney(row.data.price);
    line.count = 1;
    line.itemId = row.id;
    line.priceMin = 0;
    line.lineId = 0;
    line.mark = kLineMarkNew;
    if (kind == VisitLineKind::Product) {
        line.unit = row.unitSellRaw;
        line.price = price;
        // The discount is held within 0 to 100: a client discount of 150 becomes 100, and -5
        // becomes 0.
        line.discount = pc.dontUseDiscounts ? 0 : std::clamp(pc.clientDiscount, 0, 100);
    } else {
        // Set again because this branch takes every kind other than Product, so the line always
        // leaves here as one of the two kinds.
        line.kind = VisitLineKind::Material;
        line.unit = row.data.unit;
        // A consumable is charged at its price: the client's discount is for goods, and a
        // discount the total does not take off would only mislead.
        line.price = pc.materialsPriceNull ? 0.0 : price;
        line.discount = 0;
    }
    out.line = line;
    return out;
}

// A receipt takes the purchase price, a write-off the selling price. The unit is the write-off
// unit in both cases, not the sale unit.
PickedItem MakePickedItem(const MaterialRow &row, bool forReceipt, QString *notice)
{
    PickedItem item;
    item.id = row.id;
    item.name = row.data.sname;
    item.unit = row.data.unit;
    const bool missing = forReceipt ? row.pricePurchaseNull : row.priceNull;
    // A missing price does not stop the pick: the item is returned at 0 and the caller gets a
    // notice to show. A stored price of 0 gives no notice. The notice text is left untouched when
    // the price is present, so the caller should pass in an empty one.
    if (missing) {
        item.price = 0;
        if (notice)
            *notice = forReceipt ? QStringLiteral("У товара не указана закупочная стоимость!")
                                 : QStringLiteral("У товара не указана стоимость!");
    } else {
        item.price = roundMoney(forReceipt ? row.data.pricePurchase : row.data.price);
    }
    return item;
}

// ---- The goods file ----

namespace {

// The order must match MaterialsFileColumns() entry for entry, since these values index both that
// list and the fields of a written row. ColumnCount has to stay last, as it sizes the arrays.
enum FileColumn {
    ColName,
    ColArticle,
    ColCode,
    ColCategory,
    ColStore,
    ColPrice,
    ColPricePurchase,
    ColCount,
    ColUnit,
    ColUnitSell,
    ColDiscount,
    ColActive,
    ColManufacturer,
    ColDescription,
    ColumnCount
};

// Quotes a field only when it needs it: a separator, a quote, a line break, or white space at
// either end. For example, a;"b" is written as "a;""b""", which splitCsv turns back into the same
// text.
QString csvField(const QString &text)
{
    const bool quote = text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))
        || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote)
        return text;
    QString t = text;
    t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

struct CsvRecord {
    // The line of the file, counted from 1, on which the record starts. Quoted line breaks can
    // make a record span several lines, so this is not the record's number.
    int line = 0;
    QStringList fields;
};

// Splits the text into records; a quoted field may hold separators, quotes (doubled) and line
// breaks. False with the line of the record whose quote is never closed.
bool splitCsv(const QString &text, QList<CsvRecord> &records, int *badLine)
{
    int line = 1;
    CsvRecord current{1, {}};
    QString field;
    bool inQuotes = false;
    bool fieldStarted = false; // something was read for the current record
    const qsizetype n = text.size();
    // Captures by reference: the next record takes the value line has at the time of the call, so
    // line must already have been advanced past the break.
    auto endRecord = [&]() {
        current.fields << field;
        records << current;
        current = CsvRecord{line, {}};
        field.clear();
        fieldStarted = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // Inside quotes, two quotes in a row stand for one; the second is skipped here so
                // that it is not taken for the closing one.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                // Counts one line for each kind of break: for CR LF the CR is passed over and the
                // LF counts, while a lone CR counts by itself. The characters themselves stay in
                // the field as they were.
                if (c == QLatin1Char('\n'))
                    ++line;
                else if (c == QLatin1Char('\r') && !(i + 1 < n && text.at(i + 1) == QLatin1Char('\n')))
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only while the field is still empty. In 5"x the quote is an
        // ordinary character. Text that follows a closing quote is simply appended, so "ab"c reads
        // as abc.
        if (c == QLatin1Char('"') && field.isEmpty()) {
            inQuotes = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(';')) {
            current.fields << field;
            field.clear();
            fieldStarted = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF is one break: the LF is skipped here, otherwise it would end a second, empty
            // record.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++line;
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (inQuotes) {
        *badLine = current.line;
        return false;
    }
    // Closes a last record that has no line break after it. When the text ends with a break
    // nothing has been started, and no extra record is added. An empty line in the middle does
    // become a record, with one empty field, which isBlank recognises.
    if (fieldStarted || !field.isEmpty() || !current.fields.isEmpty())
        endRecord();
    return true;
}

// A line such as ";;" has three fields and is not blank by this test; it goes on to the ordinary
// row checks.
bool isBlank(const CsvRecord &r)
{
    return r.fields.size() == 1 && r.fields.first().trimmed().isEmpty();
}

// Empty text counts as true, so a file without this column, or with the cell left empty, gives
// active materials. Text outside the listed words gives no value, which the reader reports as an
// error.
std::optional<bool> parseFlag(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty() || t == QStringLiteral("да") || t == QLatin1String("1") || t == QLatin1String("-1")
        || t == QLatin1String("true"))
        return true;
    if (t == QStringLiteral("нет") || t == QLatin1String("0") || t == QLatin1String("false"))
        return false;
    return std::nullopt;
}

// No value for text that is not a whole number or does not fit an int: " 12 " gives 12, while
// "1,5" and "3000000000" give nothing.
std::optional<int> parseWhole(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

// Compares what the goods file carries. The line number is left out, and so are the category and
// store ids, because a row read from a file knows these only by name. Prices and counts are
// compared exactly, without a tolerance.
bool MaterialFileRow::operator==(const MaterialFileRow &o) const
{
    const MaterialData &a = data;
    const MaterialData &b = o.data;
    return a.sname == b.sname && a.description == b.description && a.article == b.article && a.unit == b.unit
        && a.idManufacturer == b.idManufacturer && a.code == b.code && a.price == b.price && a.icount == b.icount
        && a.active == b.active && a.pricePurchase == b.pricePurchase && a.unitSell == b.unitSell
        && a.discount == b.discount && categoryName == o.categoryName && storeName == o.storeName;
}

MaterialFileRow ToFileRow(const MaterialRow &row)
{
    MaterialFileRow f;
    f.data = row.data;
    f.categoryName = row.categoryName;
    f.storeName = row.storeName;
    return f;
}

// These names are both the header that is written and the names the reader looks for, and they
// appear in its error messages. Changing one makes files written earlier fail with an unknown
// column.
QStringList MaterialsFileColumns()
{
    return {QStringLiteral("Наименование"),
            QStringLiteral("Артикул"),
            QStringLiteral("Код товара"),
            QStringLiteral("Категория"),
            QStringLiteral("Место хранения"),
            QStringLiteral("Стоимость"),
            QStringLiteral("Закупочная стоимость"),
            QStringLiteral("Количество"),
            QStringLiteral("Ед. для списания"),
            QStringLiteral("Ед. для продажи"),
            QStringLiteral("Скидка"),
            QStringLiteral("Доступен"),
            QStringLiteral("Производитель"),
            QStringLiteral("Описание")};
}

QByteArray WriteMaterialsFile(const QList<MaterialFileRow> &rows)
{
    QStringList lines;
    QStringList header;
    for (const QString &c : MaterialsFileColumns())
        header << csvField(c);
    lines << header.join(QLatin1Char(';'));
    for (const MaterialFileRow &r : rows) {
        QStringList f(ColumnCount);
        // Made at full size first, so each field is placed by its enum value and the order of the
        // assignments does not matter.
        f[ColName] = r.data.sname;
        f[ColArticle] = r.data.article;
        f[ColCode] = QString::number(r.data.code);
        f[ColCategory] = r.categoryName;
        f[ColStore] = r.storeName;
        f[ColPrice] = MoneyText(r.data.price);
        f[ColPricePurchase] = MoneyText(r.data.pricePurchase);
        f[ColCount] = FormatNumber(r.data.icount);
        f[ColUnit] = r.data.unit;
        f[ColUnitSell] = r.data.unitSell;
        f[ColDiscount] = QString::number(r.data.discount);
        f[ColActive] = r.data.active ? QStringLiteral("да") : QStringLiteral("нет");
        f[ColManufacturer] = QString::number(r.data.idManufacturer);
        f[ColDescription] = r.data.description;
        for (QString &s : f)
            s = csvField(s);
        lines << f.join(QLatin1Char(';'));
    }
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding. The last row
    // ends with a line break too.
    return QByteArray("\xEF\xBB\xBF") + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// Collects as many errors as it can in one pass instead of stopping at the first bad row. Good
// rows are returned even when others failed, so a caller that wants all or nothing must check that
// errors is empty before it writes.
QList<MaterialFileRow> ReadMaterialsFile(const QByteArray &bytes, QList<FileLineError> &errors)
{
    errors.clear();
    QList<MaterialFileRow> out;
    QList<CsvRecord> records;
    int badLine = 0;
    if (!splitCsv(IniFile::decode(bytes), records, &badLine)) {
        errors << FileLineError{badLine, QStringLiteral("кавычка в начале поля не закрыта до конца файла")};
        return out;
    }
    qsizetype first = 0;
    while (first < records.size() && isBlank(records.at(first)))
        ++first;
    if (first == records.size()) {
        errors << FileLineError{1, QStringLiteral("файл пуст: нет строки с названиями столбцов")};
        return out;
    }
    // Which file column holds which field.
    const CsvRecord &header = records.at(first);
    const QStringList known = MaterialsFileColumns();
    // For each field, its position in the file, or -1 when the file lacks it. Columns may
    // therefore come in a different order and all but the name may be absent. With a header of
    // "Стоимость;Наименование", columnOf[ColPrice] is 0 and columnOf[ColName] is 1.
    QList<int> columnOf(ColumnCount, -1);
    for (int i = 0; i < header.fields.size(); ++i) {
        const QString name = header.fields.at(i).trimmed();
        int k = -1;
        for (int j = 0; j < known.size(); ++j)
            if (known.at(j).compare(name, Qt::CaseInsensitive) == 0)
                k = j;
        if (k < 0)
            errors << FileLineError{header.line, QStringLiteral("неизвестный столбец «%1»").arg(name)};
        else if (columnOf[k] >= 0)
            errors << FileLineError{header.line, QStringLiteral("столбец «%1» указан дважды").arg(name)};
        else
            columnOf[k] = i;
    }
    if (columnOf[ColName] < 0)
        errors << FileLineError{header.line, QStringLiteral("нет столбца «Наименование»")};
    // Any fault in the header ends the reading, because the rows could not be matched to fields
    // reliably.
    if (!errors.isEmpty())
        return out;

    for (qsizetype r = first + 1; r < records.size(); ++r) {
        const CsvRecord &rec = records.at(r);
        if (isBlank(rec))
            continue;
        // A row with too few or too many fields is refused whole. The check also guarantees that
        // the column positions used below lie inside this row.
        if (rec.fields.size() != header.fields.size()) {
            errors << FileLineError{rec.line, QStringLiteral("полей %1, а столбцов в заголовке %2")
                                                  .arg(rec.fields.size())
                                                  .arg(header.fields.size())};
            continue;
        }
        auto has = [&](int col) { return columnOf[col] >= 0; };
        // An absent column reads as empty text, so the helpers below treat it much like an empty
        // cell.
        auto text = [&](int col) { return has(col) ? rec.fields.at(columnOf[col]) : QString(); };
        QStringList reasons;
        // On a bad value this notes the reason and returns the fallback, so the remaining fields
        // of the row are still checked. The fallback never reaches the result, since a row with
        // reasons is dropped.
        auto number = [&](int col, double fallback, bool money, bool allowNegative) {
            if (!has(col) || text(col).trimmed().isEmpty())
                return fallback;
            const std::optional<double> v = ParseDecimal(text(col));
            if (!v) {
                // Both texts go into one arg() call, which fills the places in a single pass; with
                // chained calls a "%2" inside the user's text could be replaced as well.
                reasons << QStringLiteral("%1: «%2» не число").arg(known.at(col), text(col));
                return fallback;
            }
            if (!allowNegative && *v < 0) {
                reasons << QStringLiteral("%1: отрицательное значение %2").arg(known.at(col), text(col));
                return fallback;
            }
            // Only money is rounded; a count keeps the fraction it was given.
            return money ? roundMoney(*v) : *v;
        };
        auto whole = [&](int col, int fallback) {
            if (!has(col) || text(col).trimmed().isEmpty())
                return fallback;
            const std::optional<int> v = parseWhole(text(col));
            if (!v) {
                reasons << QStringLiteral("%1: «%2» не целое число").arg(known.at(col), text(col));
                return fallback;
            }
            return *v;
        };

        MaterialFileRow row;
        row.line = rec.line;
        MaterialData &d = row.data;
        d.sname = text(ColName).trimmed();
        if (d.sname.isEmpty())
            reasons << QStringLiteral("не указано наименование");
        d.article = text(ColArticle);
        d.code = whole(ColCode, 0);
        row.categoryName = text(ColCategory).trimmed();
        row.storeName = text(ColStore).trimmed();
        d.price = number(ColPrice, 0, true, false);
        d.pricePurchase = number(ColPricePurchase, 0, true, false);
        // Stock alone may be negative, while the two prices above may not.
        d.icount = number(ColCount, 0, false, true);
        d.unit = text(ColUnit);
        // The default applies only when the column is absent. A column that is there with an empty
        // cell gives an empty sale unit.
        d.unitSell = has(ColUnitSell) ? text(ColUnitSell) : kDefaultSaleUnit;
        // Text that is not a whole number falls back to 0, which lies within the limits, so such a
        // cell gets one message and not two.
        d.discount = whole(ColDiscount, 0);
        if (d.discount < 0 || d.discount > 100)
            reasons << QStringLiteral("Скидка: %1 вне пределов от 0 до 100").arg(d.discount);
        if (const std::optional<bool> a = parseFlag(text(ColActive)))
            d.active = *a;
        else
            reasons << QStringLiteral("Доступен: «%1» вместо «да» или «нет»").arg(text(ColActive));
        d.idManufacturer = whole(ColManufacturer, 0);
        d.description = text(ColDescription);
        for (const QString &reason : std::as_const(reasons))
            errors << FileLineError{rec.line, reason};
        if (reasons.isEmpty())
            out << row;
    }
    return out;
}

// Returns the number of materials added, or -1 with the reason in error. Rows are only added: no
// existing material is looked up, so loading the same file twice asks for every material to be
// added again. Commit is reached only after all rows have gone in.
int ImportMaterials(T_DB &db, const QList<MaterialFileRow> &rows, QString *error)
{
    ScopedTimer timer(QStringLiteral("ImportMaterials"));
    DbQuery q(db, QStringLiteral("ImportMaterials"));
    auto failed = [&](int line, const QString &reason) {
        const QString text = line > 0 ? QStringLiteral("Строка %1: %2").arg(line).arg(reason) : reason;
        q.fail(text);
        if (error)
            *error = text;
        return -1;
    };
    // Begun for writing at once: the look-ups by name below decide what is written, and must not
    // go stale while another workstation writes (on SQLite the write lock is taken here).
    WriteTransaction tx(db.database());
    if (!tx.active())
        return failed(0, tx.error());

    // Rows found or made by name, per table.
    QHash<QString, QHash<QString, int>> ids;
    // Zero is a valid answer meaning "no category" or "no store", so failure is signalled through
    // ok and not through the id. By then the error text has already been set, and the caller only
    // has to return -1.
    auto idOf = [&](const QString &table, const QString &name, int line, bool *ok) -> int {
        *ok = true;
        if (name.isEmpty())
            return 0;
        // Remembers each name for the rest of the import, so a category used by 500 rows is looked
        // up once and created at most once.
        QHash<QString, int> &known = ids[table];
        if (const auto it = known.constFind(name); it != known.constEnd())
            return *it;
        QSqlQuery found;
        // Several rows may share a name; ordering by id makes the lowest one win each time.
        // Inactive rows match too, as there is no condition on active.
        if (!q.exec(QStringLiteral("SELECT id FROM %1 WHERE sname = ? ORDER BY id").arg(table), {name}, &found)) {
            *ok = false;
            failed(line, db.database().lastError());
            return 0;
        }
        qint64 id = found.next() ? found.value(0).toLongLong() : 0;
        if (id == 0) {
            // A row made here gets just a name and the active flag; its other columns are left to
            // the table's defaults.
            id = q.insertRow(table, {{QStringLiteral("sname"), name}, {QStringLiteral("active"), true}});
            if (id <= 0) {
                *ok = false;
                failed(line, db.database().lastError());
                return 0;
            }
        }
        known.insert(name, int(id));
        return int(id);
    };

    int written = 0;
    for (const MaterialFileRow &r : rows) {
        bool ok = true;
        // A copy, because the ids found by name have to be filled in while the parsed rows stay
        // constant.
        MaterialData d = r.data;
        d.idCategory = idOf(QStringLiteral("mcategories"), r.categoryName, r.line, &ok);
        if (!ok)
            return -1;
        d.idStore = idOf(QStringLiteral("stores"), r.storeName, r.line, &ok);
        if (!ok)
            return -1;
        if (AddMaterial(db, d) <= 0)
            return failed(r.line, db.database().lastError());
        ++written;
    }
    if (!tx.commit())
        return failed(0, tx.error());
    return written;
}

QString ImportErrorsText(const QList<FileLineError> &errors)
{
    // Keeps the message box readable: with 25 errors the first 20 are listed and the last line
    // says 5 more. With exactly 20 there is no such line.
    constexpr int kShown = 20;
    QStringList lines;
    lines << QStringLiteral("Файл не загружен, ни один товар не записан. Исправьте строки файла:");
    for (int i = 0; i < errors.size() && i < kShown; ++i)
        lines << QStringLiteral("Строка %1: %2").arg(errors.at(i).line).arg(errors.at(i).reason);
    if (errors.size() > kShown)
        lines << QStringLiteral("и ещё ошибок: %1").arg(errors.size() - kShown);
    return lines.join(QLatin1Char('\n'));
}

// ---- Deletes others depend on ----

int MaterialLineCount(T_DB &db, int materialId)
{
    DbQuery q(db, QStringLiteral("MaterialLineCount"));
    qint64 n = 0;
    // Adds up lines of all three tables, so a material on two visits and one receipt gives 3. The
    // result is a count of lines, not of documents.
    for (const char *t : {"usematerials", "itemsout", "itemsin"})
        n += q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id_material = ?").arg(QLatin1String(t)),
                         {materialId});
    return int(n);
}

// The warning appears only when lines refer to the material; with a count of 0 the question is a
// single sentence.
QString DeleteMaterialQuestion(const QString &name, int lineCount)
{
    QString text = QStringLiteral("Удалить товар/материал \"%1\"?").arg(name);
    if (lineCount > 0)
        text += QStringLiteral("\n\nОн указан в строках визитов, приходов и списаний: %1. Эти строки останутся в базе, "
                               "суммы визитов и документов не изменятся, но название товара в них "
                               "больше не будет показано.")
                    .arg(lineCount);
    return text;
}

int MaterialsIn(T_DB &db, const QString &field, int id)
{
    // The field name goes into the SQL text, so only the two known columns are let through. Any
    // other name returns 0 without a query, the same answer as for no materials.
    if (field != QLatin1String("id_category") && field != QLatin1String("id_store"))
        return 0;
    DbQuery q(db, QStringLiteral("MaterialsIn"));
    return int(q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM materials WHERE %1 = ?").arg(field), {id}));
}

namespace {
// Both steps run as one unit. The materials are released first, and if that fails the && keeps the
// category or store row from being deleted. Zero is the same "none" value the import writes for an
// empty name. The table and field go into SQL unchecked, so callers must pass fixed names, as the
// two below do.
bool deleteWithMaterials(T_DB &db, const QString &routine, const QString &table, const QString &field, int id)
{
    DbQuery q(db, routine);
    return Atomically(q, [&] {
        return q.exec(QStringLiteral("UPDATE materials SET %1 = 0 WHERE %1 = ?").arg(field), {id})
            && q.deleteRow(table, id);
    });
}
} // namespace

bool DeleteMCategory(T_DB &db, int id)
{
    return deleteWithMaterials(db, QStringLiteral("DeleteMCategory"), QStringLiteral("mcategories"),
                               QStringLiteral("id_category"), id);
}

bool DeleteStore(T_DB &db, int id)
{
    return deleteWithMaterials(db, QStringLiteral("DeleteStore"), QStringLiteral("stores"), QStringLiteral("id_store"),
                               id);
}

QString DeleteMCategoryQuestion(int materialCount)
{
    QString text = QStringLiteral("Вы действительно хотите удалить категорию?");
    if (materialCount > 0)
        text += QStringLiteral("\n\nТоваров в этой категории: %1. Они останутся в каталоге без категории.")
                    .arg(materialCount);
    return text;
}

QString DeleteStoreQuestion(int materialCount)
{
    QString text = QStringLiteral("Вы действительно хотите удалить место хранения?");
    if (materialCount > 0)
        text += QStringLiteral("\n\nТоваров в этом месте хранения: %1. Они останутся в каталоге без места хранения.")
                    .arg(materialCount);
    return text;
}

// ---- Categories and stores ----

qint64 AddSimpleRow(T_DB &db, const QString &table, const SimpleCatalogRow &row)
{
    if (!isSimpleTable(table))
        return -1;
    DbQuery q(db, QStringLiteral("AddSimpleRow"));
    return q.insertRow(table, {{QStringLiteral("sname"), row.sname},
                               {QStringLiteral("sortorder"), row.sortorder},
                               {QStringLiteral("description"), row.description},
                               {QStringLiteral("active"), row.active}});
}

// Writes all four columns each time, so the row passed in must be complete: a field left at its
// default overwrites the stored value. Reading the row first with ReadSimpleRow gives a full set
// to change.
bool EditSimpleRow(T_DB &db, const QString &table, int id, const SimpleCatalogRow &row)
{
    if (!isSimpleTable(table))
        return false;
    DbQuery q(db, QStringLiteral("EditSimpleRow"));
    return q.updateRow(table, id,
                       {{QStringLiteral("sname"), row.sname},
                        {QStringLiteral("sortorder"), row.sortorder},
                        {QStringLiteral("description"), row.description},
                        {QStringLiteral("active"), row.active}});
}

std::optional<SimpleCatalogRow> ReadSimpleRow(T_DB &db, const QString &table, int id)
{
    if (!isSimpleTable(table))
        return std::nullopt;
    DbQuery q(db, QStringLiteral("ReadSimpleRow"));
    QSqlQuery rows;
    // The values are taken by position below, so the order of the columns in this SELECT must stay
    // in step with the indexes and with the members of SimpleCatalogRow.
    if (!q.exec(QStringLiteral("SELECT sname, sortorder, description, active FROM %1 WHERE id = ?").arg(table), {id},
                &rows)
        || !rows.next())
        return std::nullopt;
    return SimpleCatalogRow{rows.value(0).toString(), rows.value(1).toInt(), rows.value(2).toString(),
                            SqlDialect::boolFromDb(rows.value(3))};
}

} // namespace velvena
