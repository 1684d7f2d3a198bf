#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace velvena {

class T_DB;

// Catalogue queries: the service and material lists and their writes, staff look-ups, the
// reloads of the shared tables, the one-field update and the sign-in list. A failed statement
// is written to errors.txt and reported by the return value; nothing here shows a message.

// ---- Services ----

// One service as the services window edits it.
struct ServiceData {
    QString sname;
    QString description;
    int duration = 0; // minutes
    double sprice = 0; // kept to the kopeck
    int idCategory = 0;
    int sortorder = 0;
    int pricemin = 0;
    int costPrice = 0;
    bool active = true;
    bool showInReport = false;
    bool noBonus = false;
    QString genderService = QStringLiteral("Женская и мужская");
};

// Q_SERVICE with every service and its category. A service whose category row is missing (the
// category was deleted) is still listed, with an empty category: deleting a category must not
// make its services unreachable. Returns the number of rows listed, or -1 when the list could not
// be read.
// The services window then rebuilds its grid columns (SetupServicesGridColumns and
// ApplyGridColumns) and shows ServicesCountText of the count in its status bar.
int GetAllServices(T_DB &db);
// Q_SERVICE with the services of the category of that name only; stays so until GetAllServices.
int GetServices(T_DB &db, const QString &categoryName);
// "Всего услуг: <count>": the whole list, or the list after a search or a change.
QString ServicesCountText(int count);
// "Услуг: <count>": the list after a category or a gender filter was chosen.
QString ServicesFilteredCountText(int count);

// The gender condition of the services list.
enum class ServiceGenderFilter {
    None,          // "Не использовать": no condition at all
    Female,        // women's and unisex services
    Male,          // men's and unisex services
    FemaleAndMale, // unisex services only
};

// What the services window lists: one category (by id; nothing for "[ВСЕ]"), a gender condition
// and a search text contained in the name (any case, any script). Every part applies together.
struct ServiceListFilter {
    std::optional<int> categoryId;
    ServiceGenderFilter gender = ServiceGenderFilter::None;
    QString text;
};

// A WHERE condition (without the word WHERE; empty for no condition) and its bound values, one
// per '?'. Each part is in its own parentheses so that an OR inside one never escapes it.
struct SqlCondition {
    QString text;
    QVariantList binds;
};
// " WHERE " and the condition, or nothing for an empty one.
QString WhereClause(const SqlCondition &condition);
SqlCondition ServiceFilterCondition(const ServiceListFilter &filter);
// The status bar text of a gender condition: "Фильтр: Женские", ...; empty for None.
QString ServiceGenderFilterText(ServiceGenderFilter gender);
// The LIKE pattern that finds `text` anywhere, with '!' as the escape character, so that % and _
// typed by the user are matched as themselves.
QString LikeContainsPattern(const QString &text);

// Q_SERVICE re-read with the filter, in the services' order (then by name). The row count, or -1.
int FilterServices(T_DB &db, const ServiceListFilter &filter);

// One stored service with its id.
struct ServiceRecord {
    int id = 0;
    ServiceData data;
};
// The service with that id; nothing when there is none or the read failed.
std::optional<ServiceRecord> ReadServiceById(T_DB &db, int id);
// How many visit lines (works) refer to the service; -1 when it could not be counted.
int CountServiceLines(T_DB &db, int serviceId);

// The new service's id, or -1. Name and description are trimmed when chTrimSpaces is on.
qint64 AddService(T_DB &db, const ServiceData &service);
// The name is trimmed when chTrimSpaces is on; the description is written as given.
bool EditService(T_DB &db, int id, const ServiceData &service);
bool DeleteServiceById(T_DB &db, int id);

// ---- Service categories ----

// Deletes the one category. Its services keep their category id and stay listed under "[ВСЕ]";
// child categories keep their parent id.
bool DeleteServiceCategoryById(T_DB &db, int id);
// How many services name the category; -1 when it could not be counted.
int CountServicesOfCategory(T_DB &db, int categoryId);

// ---- Materials (goods and consumables) ----

// One material as the materials window edits it. The sold count is not part of it: a new material
// starts at 0 and only visits move it.
struct MaterialData {
    QString sname;
    QString description;
    QString article;
    QString unit; // stock unit
    int idManufacturer = 0;
    int idCategory = 0;
    int code = 0;
    int idStore = 0;
    double price = 0;
    double icount = 0;
    bool active = true;
    double pricePurchase = 0;
    QString unitSell;
    int discount = 0; // percent
};

// The text of Q_MATERIALS without a condition: every material with its category and store by
// name. Categories and stores are joined from the left, so that a material whose category or
// store row is gone is still listed (with those names empty). Fields, by the names the grids and
// look-ups use: id, sname, description, active, icount, price, price_purchase, code, article,
// id_manufacturer, unit, unit_sell, sellcount, discount, id_category, id_store, category_name,
// store_name, mc_id and s_id (the ids of the category and store rows found; Null when gone).
QString MaterialsSelectSql();

// What the materials window filters by: the product category chosen in its list (none for
// "[ВСЕ]") and the search text over the name. Both apply together.
struct MaterialsFilter {
    std::optional<int> categoryId;
    QString text;
    bool operator==(const MaterialsFilter &) const = default;
};

// The filter's condition, each part in its own parentheses; the search text
// matches anywhere in the name, any case, with %, _ and quotes taken literally. Empty for no
// condition.
SqlCondition MaterialsCondition(const MaterialsFilter &filter);

// Q_MATERIALS with the filter applied. Returns the number of rows, or -1.
int GetMaterials(T_DB &db, const MaterialsFilter &filter);

// Q_MATERIALS with every material, its category and its store; a material whose category or
// store row is missing is not listed. Returns the number of rows, or -1.
int GetAllMaterials(T_DB &db);
// Q_MATERIALS with the materials of one product category.
int GetMaterials(T_DB &db, const QString &categoryName);
// The low-stock list: materials whose count is at most `limit` and whose stock unit (or sale unit
// when `byStockUnit` is false) is `unit`.
int GetMaterials(T_DB &db, const QString &unit, bool byStockUnit, double limit);

// The new material's id, or -1. Name and description are trimmed when chTrimSpaces is on; an
// empty description is stored as one blank, which the trimming then removes.
qint64 AddMaterial(T_DB &db, const MaterialData &material);
// Name and description are trimmed when chTrimSpaces is on.
bool EditMaterial(T_DB &db, int id, const MaterialData &material);
// Deletes the one material; others that carry the same name stay.
bool DeleteMaterialById(T_DB &db, int id);

// ---- Staff look-ups on MASTERS ----

// Position (from 0, in table order) of the first staff member of that name, the same as the item's
// position in GetMastersList; -1 when none carries the name or MASTERS is not open.
int GetMasterIdx(T_DB &db, const QString &name);
// The id of the first staff member of that name; nothing (and a line in errors.txt) when none
// carries it or MASTERS is not open. Never a made-up id: the caller must not save a visit then.
std::optional<int> GetMasterIDFromName(T_DB &db, const QString &name);
// The staff member's name; nothing for id -1, a closed MASTERS or an unknown id.
std::optional<QString> GetMasterNameById(T_DB &db, int id);
// The name of the staff member's position; nothing for id -1 or when there is none.
std::optional<QString> GetMasterStatusName(T_DB &db, int id);

// ---- Reloads ----
// Each re-reads its shared dataset and returns the row a grid should go back to: `currentRow`,
// moved onto the last row when the list got shorter; -1 when the list is empty or could not be
// read. They never report failures: the window shows what is there.

// CLIENTS with every client by name. In REMOTE mode the list is not re-read (a filter stays until
// the filter panel runs again); the clients window rebuilds its grid columns in both modes.
int LoadAllClients(T_DB &db, int currentRow = -1);
int LoadAllStores(T_DB &db, int currentRow = -1);
int LoadAllPayments(T_DB &db, int currentRow = -1);
int LoadAllUsers(T_DB &db, int currentRow = -1);
int LoadAllContacts(T_DB &db, int currentRow = -1);

// Re-opens the event log dataset Q_LOGS with every entry and the user's name. A failed reload
// leaves the dataset closed; the window that shows it says nothing more.
bool LoadAllLogs(T_DB &db);

// The event log between two days (both included) whose action text contains `search`
// (any case); an empty search matches every entry.
bool FilterLogs(T_DB &db, const QDate &from, const QDate &to, const QString &search);

// One entry of the event log as its window shows it.
struct LogRow {
    qint64 id = 0;
    QVariant sdate; // as stored; SqlDialect::dateTimeFromDb reads it
    QString userName;
    QString action;
    int userId = 0;
};
// The id of the newest entry of the log (0 for an empty log); nothing when it could not be read.
std::optional<qint64> LastLogId(T_DB &db);
// The entries between two days (both included) whose action text contains `search` (any case),
// in id order; with `afterId`, only those written after that entry, which is how the event log
// window takes in what was written since it last read. With `upToId` as well, only the entries
// with ids from after `afterId` up to `upToId`, and with `limit` at most that many of them: the
// window reads its range a page at a time. Nothing when the log could not be read.
std::optional<std::vector<LogRow>> ReadLogs(T_DB &db, const QDate &from, const QDate &to, const QString &search,
                                            qint64 afterId = 0, qint64 upToId = 0, int limit = 0);
// How many entries of the range ReadLogs reads there are among those up to `upToId`, and the
// lowest and highest of their ids (0 when there are none).
struct LogSpan {
    int count = 0;
    qint64 firstId = 0;
    qint64 lastId = 0;
};
std::optional<LogSpan> CountLogs(T_DB &db, const QDate &from, const QDate &to, const QString &search, qint64 upToId);

// ---- One field ----

// Sets one field of the row with that id, or of every row of the table when id is 0 (the staff
// window sets one percentage for all staff that way). Runs only while the setting
// chUpdateFieldFromTable is on; false, with nothing run, while it is off. The field may be named
// "table.field". The value by its kind: whole numbers as they are, Booleans as -1/0, date-times as
// date-times, texts as they are; a floating value is rounded to a whole number (a half to the even
// neighbour) unless the column holds fractions (FLOAT, MONEY), which keep it. A Null value, or
// one of another kind, is refused. True when the statement ran.
bool UpdateFieldFromTable(T_DB &db, const QString &table, const QString &field, const QVariant &value, int id);

// Called by the main window when a tab page is shown; does nothing.
void DoNothing();

// ---- Sign-in ----

// One entry of the sign-in list. The list never carries passwords: whether a user has one is
// all the sign-in needs to know before it asks; the password itself is checked by user id.
struct SignInUser {
    int id = 0;
    QString name;
    QString hint;
    bool hasPassword = false;
};

// The active users, in id order, for the sign-in and the user menu. When the users table is empty
// the default user is created first. `ok`, when given, is false when the list could not be read
// (an empty list then says nothing about the users).
QList<SignInUser> GetUserList(T_DB &db, bool *ok = nullptr);

} // namespace velvena
