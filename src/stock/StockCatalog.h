#pragma once

#include "queries/VisitLines.h"
#include "queries/CatalogQueries.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace velvena {

class T_DB;

// The stock catalogue without its windows: materials as the windows read them, the checks of
// the material dialog, what a pick produces, the goods file and its import, and the deletes
// that other rows depend on.

// ---- Materials as read ----

// One material with what the windows show beside it.
struct MaterialRow {
    int id = 0;
    MaterialData data;
    double sellcount = 0;
    QString categoryName; // empty when the category row is gone
    QString storeName;    // empty when the store row is gone
    bool priceNull = false;
    bool pricePurchaseNull = false;
    bool icountNull = false;
    QString unitSellRaw; // unit_sell as stored (data.unitSell is "шт." when it is Null)
};

// The material by id, or nothing when there is none (or the read failed; see errors.txt).
std::optional<MaterialRow> ReadMaterial(T_DB &db, int id);
// Every material the filter lists, in the order of the list; *ok false when the read failed.
QList<MaterialRow> ReadMaterials(T_DB &db, const MaterialsFilter &filter, bool *ok = nullptr);

// The name a copy of a material is offered with.
QString CopyName(const QString &name);

// ---- The material dialog's checks ----

// The message that keeps the dialog open, in the order the dialog checks; empty when the form
// can be saved. The ids are those of the chosen combo items (nothing when none is chosen).
QString ValidateMaterialForm(const QString &name, const QString &priceText, std::optional<int> categoryId,
                             std::optional<int> storeId);

// ---- Picking ----

// What the materials window does when a row is chosen, by its Mode text.
enum class PickMode { Browse, SelectMaterial, SelectProduct, ItemsIn, ItemsOut };
PickMode PickModeFromText(const QString &mode);
inline bool IsPickMode(PickMode m) { return m != PickMode::Browse; }

// The settings and client values a visit line depends on.
struct PickContext {
    int clientDiscount = 0;         // the visit's client discount, percent
    bool dontUseDiscounts = false;  // chBonusDontUseDiscounts
    bool materialsPriceNull = false; // chMaterialsPriceNull
};

// A visit line made from a chosen material, or the message that refuses it.
struct VisitPick {
    std::optional<VisitLine> line;
    QString message; // set when refused
    int messageKind = 0;
};

// A good (SelectProduct) or a consumable (SelectMaterial) as a new visit line: name, the price to
// the kopeck, count 1, the sale unit for a good and the stock unit for a consumable, the material
// id, mark "+". A good takes the client's discount unless discounts are switched off; a
// consumable is charged at its price without a discount, or at 0 when consumables are free.
// Refused when there is nothing in stock.
VisitPick MakeVisitPick(const MaterialRow &row, VisitLineKind kind, const PickContext &pc);

// The product a receipt or a write-off takes.
struct PickedItem {
    int id = 0;
    QString name;
    double price = 0; // the purchase price for a receipt, the sale price for a write-off
    QString unit;     // the stock unit
    bool operator==(const PickedItem &) const = default;
};

// The product for a receipt (forReceipt) or a write-off. *notice gets the plain message shown
// when the price is not set (the price is then 0).
PickedItem MakePickedItem(const MaterialRow &row, bool forReceipt, QString *notice = nullptr);

// ---- The goods file ----

// One line of the goods file: the material and the names of its category and store.
struct MaterialFileRow {
    MaterialData data;
    QString categoryName;
    QString storeName;
    int line = 0; // where the record starts in the file it was read from; not compared
    bool operator==(const MaterialFileRow &) const;
};

MaterialFileRow ToFileRow(const MaterialRow &row);

// The header line's column names, in the order the file is written.
QStringList MaterialsFileColumns();

// The goods file: UTF-8 with a byte-order mark, ";" between fields, a header line, fields in
// double quotes when they hold ";", quotes, line breaks or edge blanks (a quote doubled inside),
// money with two decimals and a decimal comma, lines ended by CR LF.
QByteArray WriteMaterialsFile(const QList<MaterialFileRow> &rows);

struct FileLineError {
    int line = 0; // the line of the file where the record starts, from 1
    QString reason;
    bool operator==(const FileLineError &) const = default;
};

// Reads a goods file (UTF-8, or Windows-1251 when it is not UTF-8). Columns are found by the
// header's names in any order; only "Наименование" is required, and missing columns take the
// values a new material starts with. Every line that cannot be read is reported with its
// number and reason; the rows are only meaningful when no error was reported.
QList<MaterialFileRow> ReadMaterialsFile(const QByteArray &bytes, QList<FileLineError> &errors);

// Writes the rows as new materials in one transaction. Categories and stores are found by name
// and created when missing; an empty name leaves the material without one. Either every row is
// written or none: on failure *error names the line (counted as in the file: the header is line 1)
// and the reason. Returns the number of materials written.
int ImportMaterials(T_DB &db, const QList<MaterialFileRow> &rows, QString *error);

// The message shown after a file was read with errors: every line and its reason.
QString ImportErrorsText(const QList<FileLineError> &errors);

// ---- Deletes others depend on ----

// How many visit goods lines, consumable and write-off lines and receipt lines name the material.
int MaterialLineCount(T_DB &db, int materialId);
// The question asked before a material is deleted; says what becomes of its lines.
QString DeleteMaterialQuestion(const QString &name, int lineCount);

// How many materials are in the category (field "id_category") or the store ("id_store").
int MaterialsIn(T_DB &db, const QString &field, int id);

// Deletes one product category or store by id and, in the same transaction, leaves its
// materials without one (their category or store becomes 0). False when nothing was changed.
bool DeleteMCategory(T_DB &db, int id);
bool DeleteStore(T_DB &db, int id);

// The questions asked first; they say what becomes of the materials in it.
QString DeleteMCategoryQuestion(int materialCount);
QString DeleteStoreQuestion(int materialCount);

// ---- Categories and stores ----

// A product category or a store as their dialogs edit them.
struct SimpleCatalogRow {
    QString sname;
    int sortorder = 0;
    QString description;
    bool active = true;
};

// The new row's id, or -1. `table` is "mcategories" or "stores".
qint64 AddSimpleRow(T_DB &db, const QString &table, const SimpleCatalogRow &row);
bool EditSimpleRow(T_DB &db, const QString &table, int id, const SimpleCatalogRow &row);
std::optional<SimpleCatalogRow> ReadSimpleRow(T_DB &db, const QString &table, int id);

} // namespace velvena
