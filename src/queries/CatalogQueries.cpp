/*
 * Builds and runs the SQL behind the service and material lists, staff look-ups, table reloads,
 * the action log and the sign-in list. List functions put together a SELECT with "?" placeholders
 * and a value list in the same order, then reopen a named dataset held by T_DB, so a later call on
 * the same name replaces the rows of an earlier one. Single records and log pages are read through
 * a local DbQuery into values the caller owns. Writes turn a struct into a map of column names and
 * hand it to DbQuery. Look-ups of staff by name search the MASTERS dataset as it stands and never
 * open it themselves.
 */
#include "CatalogQueries.h"

#include "core/database/QueryCore.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/Utils.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

namespace velvena {

namespace {

// The LEFT JOIN keeps services that have no category. Both tables have `id` and `sname`, so
// conditions and orderings added to this text must qualify their columns with the table name.
const QString kServicesSql =
    QStringLiteral("SELECT * FROM services LEFT JOIN categories ON services.id_category = categories.id");
// ReadLogs reads these columns by position (0 id, 1 date, 2 user name, 3 text, 4 user id), so a
// change of order here must be made there too. The LEFT JOIN keeps entries whose user has no row.
const QString kLogsSql = QStringLiteral("SELECT l.id, l.sdate, u.sname, l.actiontext, l.user_id FROM logs l "
                                        "LEFT JOIN users u ON l.user_id = u.id");

// Opens a list dataset and gives its row count, or -1.
int openList(DbQuery &q, const QString &dataset, const QString &sql, const QVariantList &binds = {})
{
    SqlDataset &d = q.dataModule().ds(dataset);
    // -1 marks a failed open, while an empty list gives 0, so callers can tell the two apart.
    return q.reopen(d, sql, binds) ? d.recordCount() : -1;
}

// Picks the row to select after a reload: the old one if it still exists, else the nearest. With
// 10 rows, 12 becomes 9 and -1 becomes 0; a closed or empty dataset gives -1.
int rowToKeep(const SqlDataset &d, int currentRow)
{
    // Must come before the clamp: with no rows the upper bound would be -1, below the lower bound
    // of 0, which std::clamp does not allow.
    if (!d.isOpen() || d.recordCount() == 0)
        return -1;
    return std::clamp(currentRow, 0, d.recordCount() - 1);
}

// The reloads say nothing about failures: a dataset that does not open stays closed.
int reloadTable(T_DB &db, const QString &routine, const QString &dataset, int currentRow)
{
    ScopedTimer timer(routine);
    SqlDataset &d = db.ds(dataset);
    // The dataset keeps the SQL it already has. The result of open() is not looked at, because
    // rowToKeep tests isOpen() and turns a failure into -1.
    d.close();
    d.open();
    return rowToKeep(d, currentRow);
}

// The keys are column names and must match the `services` table. The sale price is rounded to two
// decimals, so 10.126 is stored as 10.13. Texts go in as given; AddService and EditService then
// overwrite entries with trimmed ones.
QVariantMap serviceValues(const ServiceData &s)
{
    return {{QStringLiteral("sname"), s.sname},
            {QStringLiteral("duration"), s.duration},
            {QStringLiteral("sprice"), std::round(s.sprice * 100.0) / 100.0},
            {QStringLiteral("id_category"), s.idCategory},
            {QStringLiteral("sortorder"), s.sortorder},
            {QStringLiteral("description"), s.description},
            {QStringLiteral("pricemin"), s.pricemin},
            {QStringLiteral("active"), s.active},
            {QStringLiteral("cost_price"), s.costPrice},
            {QStringLiteral("show_in_report"), s.showInReport},
            {QStringLiteral("no_bonus"), s.noBonus},
            {QStringLiteral("gender_service"), s.genderService}};
}

// Shared by AddMaterial and EditMaterial, which replace the name and description afterwards with
// the text TrimIfEnabled gives. The row id is not in the map, so an edit passes it separately.
QVariantMap materialValues(const MaterialData &m)
{
    return {{QStringLiteral("sname"), m.sname},
            {QStringLiteral("description"), m.description},
            {QStringLiteral("icount"), m.icount},
            {QStringLiteral("price"), roundMoney(m.price)},
            {QStringLiteral("id_category"), m.idCategory},
            {QStringLiteral("active"), m.active},
            {QStringLiteral("code"), m.code},
            {QStringLiteral("article"), m.article},
            {QStringLiteral("id_manufacturer"), m.idManufacturer},
            {QStringLiteral("unit"), m.unit},
            {QStringLiteral("id_store"), m.idStore},
            {QStringLiteral("price_purchase"), m.pricePurchase},
            {QStringLiteral("unit_sell"), m.unitSell},
            {QStringLiteral("discount"), m.discount}};
}

// The value UpdateFieldFromTable binds, by the value's own kind; invalid when it has none.
QVariant fieldValue(const QVariant &v, ColType column)
{
    // The caller takes an invalid result as a refusal, so a Null can't be written to a column by
    // this route.
    if (!v.isValid() || v.isNull())
        return QVariant();
    QVariant out;
    // Conversion has two stages: the type of the value picks the branch here, then valueToDb at
    // the end fits the result to the column's type.
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        out = SqlDialect::boolToDb(v.toBool());
        break;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        out = v.toLongLong();
        break;
    // Here the column matters as well: 2.5 stays 2.5 in a Float or Money column, but goes into any
    // other column as 2, and 3.5 as 4.
    case QMetaType::Float:
    case QMetaType::Double:
        // Amounts and balances keep their kopecks; whole-number fields get the banker's rounding
        // they get everywhere else.
        if (column == ColType::Float || column == ColType::Money)
            out = v.toDouble();
        else
            out = static_cast<qint64>(roundHalfEven(v.toDouble()));
        break;
    case QMetaType::QDateTime:
        out = SqlDialect::dateTimeToDb(v.toDateTime());
        break;
    case QMetaType::QDate:
        out = SqlDialect::dateToDb(v.toDate());
        break;
    case QMetaType::QString:
        out = v.toString();
        break;
    // Types not listed above, such as a QTime or a QByteArray, are refused instead of being turned
    // into text.
    default:
        return QVariant();
    }
    return SqlDialect::valueToDb(column, out);
}

} // namespace

// ---- Services ----

int GetAllServices(T_DB &db)
{
    ScopedTimer timer(QStringLiteral("GetAllServices"));
    DbQuery q(db, QStringLiteral("GetAllServices"));
    // No ORDER BY is given, so the row order is left to the database; FilterServices is the one
    // that sorts.
    return openList(q, QStringLiteral("Q_SERVICE"), kServicesSql);
}

int GetServices(T_DB &db, const QString &categoryName)
{
    ScopedTimer timer(QStringLiteral("GetServices"));
    DbQuery q(db, QStringLiteral("GetServices"));
    // The condition on the joined table drops services without a category, in spite of the LEFT
    // JOIN. Categories that share the name all contribute their services.
    return openList(q, QStringLiteral("Q_SERVICE"), kServicesSql + QStringLiteral(" WHERE categories.sname = ?"),
                    {categoryName});
}

QString ServicesCountText(int count)
{
    return QStringLiteral("Всего услуг: ") + QString::number(count);
}

QString ServicesFilteredCountText(int count)
{
    return QStringLiteral("Услуг: ") + QString::number(count);
}

qint64 AddService(T_DB &db, const ServiceData &service)
{
    ScopedTimer timer(QStringLiteral("AddService"));
    DbQuery q(db, QStringLiteral("AddService"));
    QVariantMap values = serviceValues(service);
    // Overwrites the raw text serviceValues put in the map, so this must follow that call.
    values[QStringLiteral("sname")] = TrimIfEnabled(db.context(), service.sname);
    values[QStringLiteral("description")] = TrimIfEnabled(db.context(), service.description);
    return q.insertRow(QStringLiteral("services"), values);
}

bool EditService(T_DB &db, int id, const ServiceData &service)
{
    ScopedTimer timer(QStringLiteral("EditService"));
    DbQuery q(db, QStringLiteral("EditService"));
    QVariantMap values = serviceValues(service);
    values[QStringLiteral("sname")] = TrimIfEnabled(db.context(), service.sname);
    return q.updateRow(QStringLiteral("services"), id, values);
}

bool DeleteServiceById(T_DB &db, int id)
{
    return DeleteRowAs(db, QStringLiteral("DeleteServiceById"), QStringLiteral("services"), id);
}

// The switch has no default, so a compiler can warn when a new filter value is not handled. None
// falls through to the empty string.
QString ServiceGenderFilterText(ServiceGenderFilter gender)
{
    switch (gender) {
    case ServiceGenderFilter::Female:
        return QStringLiteral("Фильтр: Женские");
    case ServiceGenderFilter::Male:
        return QStringLiteral("Фильтр: Мужские");
    case ServiceGenderFilter::FemaleAndMale:
        return QStringLiteral("Фильтр: Женские и мужские");
    case ServiceGenderFilter::None:
        break;
    }
    return QString();
}

// The leading space lets the result be appended straight to a SELECT. An empty condition adds
// nothing, which leaves the list unfiltered.
QString WhereClause(const SqlCondition &condition)
{
    return condition.text.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition.text;
}

// Makes the user's text match literally anywhere in a value. It works only with ESCAPE '!' in the
// SQL that binds it.
QString LikeContainsPattern(const QString &text)
{
    QString escaped = text;
    // The "!" has to be doubled first; done later, it would also double the marks put before "%"
    // and "_". For example, 5%_! becomes %5!%!_!!% with the outer wildcards.
    escaped.replace(QLatin1Char('!'), QLatin1String("!!"))
        .replace(QLatin1Char('%'), QLatin1String("!%"))
        .replace(QLatin1Char('_'), QLatin1String("!_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Each part is added together with its values, so placeholders and binds stay in the same order.
// Category 3, Female and the text "abc" give three parts joined by AND and four binds: 3,
// "Женская", "Женская и мужская", "%abc%". With no filter set, both text and binds are empty.
SqlCondition ServiceFilterCondition(const ServiceListFilter &filter)
{
    static const QString unisex = QStringLiteral("Женская и мужская");
    QStringList parts;
    SqlCondition c;
    // Tests whether a category was given, not its value: an id of 0 still filters.
    if (filter.categoryId) {
        parts << QStringLiteral("(services.id_category = ?)");
        c.binds << *filter.categoryId;
    }
    switch (filter.gender) {
    case ServiceGenderFilter::Female:
    case ServiceGenderFilter::Male:
        // A filter for one gender also takes in the services meant for both, hence two
        // placeholders. FemaleAndMale below lists only the latter.
        parts << QStringLiteral("((services.gender_service = ?) OR (services.gender_service = ?))");
        c.binds << (filter.gender == ServiceGenderFilter::Female ? QStringLiteral("Женская") : QStringLiteral("Мужская"))
                << unisex;
        break;
    case ServiceGenderFilter::FemaleAndMale:
        parts << QStringLiteral("(services.gender_service = ?)");
        c.binds << unisex;
        break;
    case ServiceGenderFilter::None:
        break;
    }
    if (!filter.text.isEmpty()) {
        parts << QStringLiteral("(services.sname LIKE ? ESCAPE '!')");
        c.binds << LikeContainsPattern(filter.text);
    }
    c.text = parts.join(QStringLiteral(" AND "));
    return c;
}

int FilterServices(T_DB &db, const ServiceListFilter &filter)
{
    ScopedTimer timer(QStringLiteral("FilterServices"));
    DbQuery q(db, QStringLiteral("FilterServices"));
    const SqlCondition c = ServiceFilterCondition(filter);
    QString sql = kServicesSql;
    if (!c.text.isEmpty())
        sql += QStringLiteral(" WHERE ") + c.text;
    // The id comes last to settle ties, so services with equal sort order and name keep the same
    // order from one call to the next.
    sql += QStringLiteral(" ORDER BY services.sortorder, services.sname, services.id");
    return openList(q, QStringLiteral("Q_SERVICE"), sql, c.binds);
}

std::optional<ServiceRecord> ReadServiceById(T_DB &db, int id)
{
    DbQuery q(db, QStringLiteral("ReadServiceById"));
    QSqlQuery rows;
    // A failed query and an unknown id both give nullopt; the caller can't tell them apart from
    // the result.
    if (!q.exec(QStringLiteral("SELECT * FROM services WHERE id = ?"), {id}, &rows) || !rows.next())
        return std::nullopt;
    const QSqlRecord r = rows.record();
    // A Null column reads as 0. So does a name that the record lacks, so a misspelt or renamed
    // column would go unnoticed here.
    auto num = [&r](const char *f) { return r.value(QString::fromLatin1(f)).toInt(); };
    auto flag = [&r](const char *f) { return SqlDialect::boolFromDb(r.value(QString::fromLatin1(f))); };
    ServiceRecord s;
    s.id = num("id");
    s.data.sname = r.value(QStringLiteral("sname")).toString();
    s.data.description = r.value(QStringLiteral("description")).toString();
    s.data.duration = num("duration");
    // The same rounding as in serviceValues, so a price that is read and saved back does not
    // drift.
    s.data.sprice = std::round(r.value(QStringLiteral("sprice")).toDouble() * 100.0) / 100.0;
    s.data.idCategory = num("id_category");
    s.data.sortorder = num("sortorder");
    s.data.pricemin = num("pricemin");
    s.data.costPrice = num("cost_price");
    s.data.active = flag("active");
    s.data.showInReport = flag("show_in_report");
    s.data.noBonus = flag("no_bonus");
    s.data.genderService = r.value(QStringLiteral("gender_service")).toString();
    return s;
}

int CountServiceLines(T_DB &db, int serviceId)
{
    return CountAs(db, QStringLiteral("CountServiceLines"),
                   QStringLiteral("SELECT COUNT(*) FROM works WHERE id_service = ?"), serviceId);
}

// ---- Service categories ----

namespace {
// A closed dataset is left closed, so a deletion never opens a list that nobody is showing.
void requeryIfOpen(T_DB &db, const QString &dataset)
{
    SqlDataset &d = db.ds(dataset);
    if (d.isOpen())
        d.requery();
}
} // namespace

bool DeleteServiceCategoryById(T_DB &db, int id)
{
    ScopedTimer timer(QStringLiteral("DeleteServiceCategoryById"));
    DbQuery q(db, QStringLiteral("DeleteServiceCategoryById"));
    // The result is kept before the refresh, so the return value speaks of the deletion alone. The
    // refresh runs even when the deletion failed.
    const bool ok = q.deleteRow(QStringLiteral("categories"), id);
    requeryIfOpen(db, QStringLiteral("CATEGORIES"));
    return ok;
}

int CountServicesOfCategory(T_DB &db, int categoryId)
{
    return CountAs(db, QStringLiteral("CountServicesOfCategory"),
                   QStringLiteral("SELECT COUNT(*) FROM services WHERE id_category = ?"), categoryId);
}

// ---- Materials ----

QString MaterialsSelectSql()
{
    // Callers append their own WHERE to this text and use the aliases `m` and `mc`, so it must
    // define both and must not end in a WHERE or ORDER BY.
    return QString::fromLatin1(kMaterialsDatasetSql);
}

// Follows the pattern of ServiceFilterCondition, on alias `m`: the condition fits only SQL that
// starts from MaterialsSelectSql.
SqlCondition MaterialsCondition(const MaterialsFilter &filter)
{
    QStringList parts;
    SqlCondition c;
    if (filter.categoryId) {
        parts << QStringLiteral("(m.id_category = ?)");
        c.binds << *filter.categoryId;
    }
    if (!filter.text.isEmpty()) {
        parts << QStringLiteral("(m.sname LIKE ? ESCAPE '!')");
        c.binds << LikeContainsPattern(filter.text);
    }
    c.text = parts.join(QStringLiteral(" AND "));
    return c;
}

int GetMaterials(T_DB &db, const MaterialsFilter &filter)
{
    ScopedTimer timer(QStringLiteral("GetMaterials"));
    DbQuery q(db, QStringLiteral("GetMaterials"));
    const SqlCondition c = MaterialsCondition(filter);
    return openList(q, QStringLiteral("Q_MATERIALS"), MaterialsSelectSql() + WhereClause(c), c.binds);
}

int GetAllMaterials(T_DB &db)
{
    ScopedTimer timer(QStringLiteral("GetAllMaterials"));
    DbQuery q(db, QStringLiteral("GetAllMaterials"));
    return openList(q, QStringLiteral("Q_MATERIALS"), MaterialsSelectSql());
}

int GetMaterials(T_DB &db, const QString &categoryName)
{
    ScopedTimer timer(QStringLiteral("GetMaterials"));
    DbQuery q(db, QStringLiteral("GetMaterials"));
    return openList(q, QStringLiteral("Q_MATERIALS"), MaterialsSelectSql() + QStringLiteral(" WHERE mc.sname = ?"),
                    {categoryName});
}

int GetMaterials(T_DB &db, const QString &unit, bool byStockUnit, double limit)
{
    ScopedTimer timer(QStringLiteral("GetMaterials"));
    DbQuery q(db, QStringLiteral("GetMaterials"));
    // A column name can't be bound as a value, so it is chosen from two fixed texts and joined
    // into the SQL; the unit itself is bound.
    const QString unitField = byStockUnit ? QStringLiteral("m.unit") : QStringLiteral("m.unit_sell");
    // The limit is inclusive: with 5, a material with exactly 5 left is listed. One whose count is
    // Null is not, as a comparison with Null does not hold. The values follow the placeholders,
    // limit before unit.
    return openList(q, QStringLiteral("Q_MATERIALS"),
                    MaterialsSelectSql() + QStringLiteral(" WHERE m.icount <= ? AND ") + unitField + QStringLiteral(" = ?"),
                    {limit, unit});
}

qint64 AddMaterial(T_DB &db, const MaterialData &material)
{
    ScopedTimer timer(QStringLiteral("AddMaterial"));
    DbQuery q(db, QStringLiteral("AddMaterial"));
    QVariantMap values = materialValues(material);
    values[QStringLiteral("sname")] = TrimIfEnabled(db.context(), material.sname);
    // Materials have always been stored with at least a blank for a description; with trimming
    // on it comes out empty all the same.
    const QString description = material.description.isEmpty() ? QStringLiteral(" ") : material.description;
    values[QStringLiteral("description")] = TrimIfEnabled(db.context(), description);
    return q.insertRow(QStringLiteral("materials"), values);
}

bool EditMaterial(T_DB &db, int id, const MaterialData &material)
{
    ScopedTimer timer(QStringLiteral("EditMaterial"));
    DbQuery q(db, QStringLiteral("EditMaterial"));
    QVariantMap values = materialValues(material);
    values[QStringLiteral("sname")] = TrimIfEnabled(db.context(), material.sname);
    values[QStringLiteral("description")] = TrimIfEnabled(db.context(), material.description);
    return q.updateRow(QStringLiteral("materials"), id, values);
}

bool DeleteMaterialById(T_DB &db, int id)
{
    return DeleteRowAs(db, QStringLiteral("DeleteMaterialById"), QStringLiteral("materials"), id);
}

// ---- Staff look-ups ----

int GetMasterIdx(T_DB &db, const QString &name)
{
    ScopedTimer timer(QStringLiteral("GetMasterIdx"));
    const SqlDataset &masters = db.ds(QStringLiteral("MASTERS"));
    if (!masters.isOpen())
        return -1;
    // Compares exactly, case included, and stops at the first match, so of two people with the
    // same name the earlier row wins. The result is a row index in MASTERS, not an id.
    for (int row = 0; row < masters.recordCount(); ++row)
        if (masters.value(row, QStringLiteral("sname")).toString() == name)
            return row;
    return -1;
}

std::optional<int> GetMasterIDFromName(T_DB &db, const QString &name)
{
    ScopedTimer timer(QStringLiteral("GetMasterIDFromName"));
    const SqlDataset &masters = db.ds(QStringLiteral("MASTERS"));
    const int row = GetMasterIdx(db, name);
    // GetMasterIdx gives -1 both for an unknown name and for a closed dataset, so isOpen() is
    // asked again to report the right reason.
    if (row < 0) {
        DbQuery(db, QStringLiteral("GetMasterIDFromName"))
            .fail(masters.isOpen() ? QStringLiteral("нет сотрудника с именем \"%1\"").arg(name)
                                   : QStringLiteral("таблица сотрудников не открыта"));
        return std::nullopt;
    }
    return masters.value(row, QStringLiteral("id")).toInt();
}

std::optional<QString> GetMasterNameById(T_DB &db, int id)
{
    const SqlDataset &masters = db.ds(QStringLiteral("MASTERS"));
    // An id of -1 stands for no employee and gives no name. Unlike GetMasterIDFromName, this
    // look-up reports no failure.
    if (id == -1 || !masters.isOpen())
        return std::nullopt;
    const int row = masters.locate(QStringLiteral("id"), id);
    if (row < 0)
        return std::nullopt;
    return masters.value(row, QStringLiteral("sname")).toString();
}

std::optional<QString> GetMasterStatusName(T_DB &db, int id)
{
    if (id == -1)
        return std::nullopt;
    // Asks the database rather than MASTERS, so it works while that dataset is closed. The INNER
    // JOIN gives no row for an employee without a matching status, and the result is then nullopt,
    // as on a failed query.
    DbQuery q(db, QStringLiteral("GetMasterStatusName"));
    QSqlQuery rows;
    if (!q.exec(QStringLiteral("SELECT statuses.sname FROM masters INNER JOIN statuses "
                               "ON masters.id_status = statuses.id WHERE masters.id = ?"),
                {id}, &rows)
        || !rows.next())
        return std::nullopt;
    return rows.value(0).toString();
}

// ---- Reloads ----

int LoadAllClients(T_DB &db, int currentRow)
{
    ScopedTimer timer(QStringLiteral("LoadAllClients"));
    SqlDataset &clients = db.ds(QStringLiteral("CLIENTS"));
    // With a REMOTE database the clients are not read again; only the row number is fitted to what
    // the dataset holds now.
    if (db.context().vars.DBType != QLatin1String("REMOTE")) {
        clients.close();
        // Replaces whatever SQL the dataset had, so the reload brings the full client list.
        clients.setSql(QString::fromLatin1(kAllClientsSql));
        clients.open();
    }
    return rowToKeep(clients, currentRow);
}

int LoadAllStores(T_DB &db, int currentRow)
{
    return reloadTable(db, QStringLiteral("LoadAllStores"), QStringLiteral("STORES"), currentRow);
}

int LoadAllPayments(T_DB &db, int currentRow)
{
    return reloadTable(db, QStringLiteral("LoadAllPayments"), QStringLiteral("PAYMENTS"), currentRow);
}

int LoadAllUsers(T_DB &db, int currentRow)
{
    return reloadTable(db, QStringLiteral("LoadAllUsers"), QStringLiteral("USERS"), currentRow);
}

int LoadAllContacts(T_DB &db, int currentRow)
{
    return reloadTable(db, QStringLiteral("LoadAllContacts"), QStringLiteral("CONTACTS"), currentRow);
}

bool LoadAllLogs(T_DB &db)
{
    ScopedTimer timer(QStringLiteral("LoadAllLogs"));
    SqlDataset &logs = db.ds(QStringLiteral("Q_LOGS"));
    logs.close();
    // FilterLogs uses the same dataset. Setting the bare SELECT drops its condition, and the whole
    // log is read with no limit on dates.
    logs.setSql(kLogsSql);
    return logs.open();
}

namespace {
// The log's condition for two whole days and a search text, with its bound values. `afterId`,
// when above 0, asks only for the entries after it: the catch-up of an open log after each
// logged action. Those are a few at the end of the key, where the dates would have the range of
// days walked for them (SQLite chose the date index), so the dates are taken as plain values
// there (the unary plus), with the same comparison.
// A range of ids is read through the table in id order, the dates compared as plain values; without
// one, through the index on the date.
QString logsCondition(const QDate &from, const QDate &to, const QString &search, QVariantList &binds, qint64 afterId = 0,
                      qint64 upToId = 0)
{
    QString sql;
    // The upper bound decides the form, and `afterId` is then bound even when it is 0. For ids 100
    // to 200 and the days 1 to 2 March the binds are 100, 200, 1 March, 3 March.
    if (upToId > 0) {
        sql = QStringLiteral(" WHERE l.id > ? AND l.id <= ? AND +l.sdate >= ? AND +l.sdate < ?");
        binds << afterId << upToId;
    } else if (afterId > 0) {
        sql = QStringLiteral(" WHERE l.id > ? AND +l.sdate >= ? AND +l.sdate < ?");
        binds << afterId;
    } else {
        // Each of the three forms begins with WHERE, so callers can append further parts with AND.
        sql = QStringLiteral(" WHERE l.sdate >= ? AND l.sdate < ?");
    }
    // The end is the day after `to`, compared with "<", so entries made late on the last day are
    // included. With `to` on 31 May the bound is 1 June.
    binds << SqlDialect::dateToDb(from) << SqlDialect::dateToDb(to.addDays(1));
    if (!search.isEmpty()) {
        // The same escaping order as in LikeContainsPattern, "!" first. The search text is bound
        // last, since its placeholder comes last.
        QString escaped = search;
        escaped.replace(QLatin1Char('!'), QLatin1String("!!"))
            .replace(QLatin1Char('%'), QLatin1String("!%"))
            .replace(QLatin1Char('_'), QLatin1String("!_"));
        sql += QStringLiteral(" AND l.actiontext LIKE ? ESCAPE '!'");
        binds << QLatin1Char('%') + escaped + QLatin1Char('%');
    }
    return sql;
}
} // namespace

std::optional<qint64> LastLogId(T_DB &db)
{
    DbQuery q(db, QStringLiteral("LastLogId"));
    QSqlQuery r;
    // MAX over an empty table still gives one row, holding Null, which reads as 0. So 0 means an
    // empty log and nullopt means a failed read.
    if (!q.exec(QStringLiteral("SELECT MAX(id) FROM logs"), {}, &r) || !r.next())
        return std::nullopt;
    return r.value(0).toLongLong();
}

std::optional<std::vector<LogRow>> ReadLogs(T_DB &db, const QDate &from, const QDate &to, const QString &search,
                                            qint64 afterId, qint64 upToId, int limit)
{
    ScopedTimer timer(QStringLiteral("ReadLogs"));
    DbQuery q(db, QStringLiteral("ReadLogs"));
    QVariantList binds;
    // Ordering by id allows reading in portions: the id of the last row received can be passed as
    // the next `afterId`. The limit is added after this, so its value must be the last one bound.
    QString sql = kLogsSql + logsCondition(from, to, search, binds, afterId, upToId) + QStringLiteral(" ORDER BY l.id");
    if (limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        binds << limit;
    }
    // An open log reads its new rows after every logged action: the statement is kept.
    std::vector<LogRow> rows;
    // Columns are taken by their position in kLogsSql. The date stays a QVariant as the database
    // gave it. If reading fails, rows gathered so far are dropped and nullopt is returned.
    if (!q.each(sql, binds, [&rows](const QSqlQuery &r) {
            rows.push_back({r.value(0).toLongLong(), r.value(1), r.value(2).toString(), r.value(3).toString(),
                            r.value(4).toInt()});
        }))
        return std::nullopt;
    return rows;
}

std::optional<LogSpan> CountLogs(T_DB &db, const QDate &from, const QDate &to, const QString &search, qint64 upToId)
{
    DbQuery q(db, QStringLiteral("CountLogs"));
    QVariantList binds;
    // Through the index on the date; the id bound is compared in the index too.
    const QString sql = QStringLiteral("SELECT COUNT(*), MIN(l.id), MAX(l.id) FROM logs l")
        + logsCondition(from, to, search, binds) + QStringLiteral(" AND l.id <= ?");
    // Bound after logsCondition has added its values, because this placeholder ends the SQL. The
    // bound applies at 0 too, whereas ReadLogs takes 0 as no upper limit.
    binds << upToId;
    std::optional<LogSpan> span;
    if (!q.each(sql, binds, [&span](const QSqlQuery &r) {
            // An aggregate gives one row even when nothing matches; the count is then 0 and the
            // Null ids read as 0.
            span = LogSpan{r.value(0).toInt(), r.value(1).toLongLong(), r.value(2).toLongLong()};
        }))
        return std::nullopt;
    return span ? span : LogSpan{};
}

bool FilterLogs(T_DB &db, const QDate &from, const QDate &to, const QString &search)
{
    QVariantList binds;
    // logsCondition fills `binds` while it builds the text, so both must reach setSql together. No
    // id range is passed, so the dates alone bound the rows.
    const QString sql = kLogsSql + logsCondition(from, to, search, binds);
    SqlDataset &logs = db.ds(QStringLiteral("Q_LOGS"));
    logs.close();
    logs.setSql(sql, binds);
    return logs.open();
}

// ---- One field ----

bool UpdateFieldFromTable(T_DB &db, const QString &table, const QString &field, const QVariant &value, int id)
{
    // The setting switches this whole route off; the function then returns false without reporting
    // a failure through DbQuery.
    if (!db.context().settingFlag(QStringLiteral("chUpdateFieldFromTable")))
        return false;
    ScopedTimer timer(QStringLiteral("UpdateFieldFromTable"));
    DbQuery q(db, QStringLiteral("UpdateFieldFromTable"));
    // Table and column names can't be bound, so they go into the SQL as text, and only as q.table
    // and q.column return them. An empty name from either stops the update.
    const QString t = q.table(table);
    const QString c = t.isEmpty() ? QString() : q.column(table, field);
    if (c.isEmpty())
        return false;
    // Used below without a null test, so it relies on q.column having accepted the same table and
    // field just before.
    const ColumnDef *column = FindColumn(table, field);
    // Compares the name in the column definition, not the caller's spelling of it.
    if (column->name == QLatin1String("id"))
        return q.fail(QStringLiteral("номер строки не меняется: %1.%2").arg(table, field));
    const QVariant bound = fieldValue(value, column->type);
    if (!bound.isValid())
        return q.fail(QStringLiteral("нет значения для %1.%2 (тип %3)")
                          .arg(table, field, QString::fromLatin1(value.typeName() ? value.typeName() : "пусто")));
    QString sql = QStringLiteral("UPDATE %1 SET %2 = ?").arg(t, c);
    QVariantList binds = {bound};
    // An id of 0 means no row condition: the value is written to every row of the table. A caller
    // that wants one row must pass that row's own id.
    if (id != 0) {
        sql += QStringLiteral(" WHERE id = ?");
        binds << id;
    }
    return q.exec(sql, binds);
}

void DoNothing()
{
}

// ---- Sign-in ----

QList<SignInUser> GetUserList(T_DB &db, bool *ok)
{
    ScopedTimer timer(QStringLiteral("GetUserList"));
    DbQuery q(db, QStringLiteral("GetUserList"));
    // Set to false at once, so each early return reports a failure; it becomes true only just
    // before a successful return. A caller may pass null for `ok`.
    if (ok)
        *ok = false;
    // Run once at the start and again after the default user is created. Of the password it passes
    // on only whether one is set. The condition also leaves out users whose `active` is Null.
    auto read = [&q](QList<SignInUser> &out) {
        QSqlQuery r;
        if (!q.exec(QStringLiteral("SELECT id, login, sname, password, hint FROM users WHERE active <> 0 ORDER BY id"), {},
                    &r))
            return false;
        while (r.next())
            out.push_back({r.value(0).toInt(), r.value(2).toString(), r.value(4).toString(),
                           !r.value(3).toString().isEmpty()});
        return true;
    };
    QList<SignInUser> users;
    if (!read(users))
        return {};
    if (!users.isEmpty()) {
        if (ok)
            *ok = true;
        return users;
    }
    // The default user only ever fills a table that was read and found empty: users that were
    // switched off stay off, and a failed count creates nobody.
    bool counted = false;
    const qint64 all = q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM users"), {}, &counted);
    if (!counted)
        return {};
    // Users exist but none is active: the list is empty with `ok` true, which differs from a
    // failed read.
    if (all != 0) {
        if (ok)
            *ok = true;
        return users;
    }
    if (!db.CreateDefaultUser()) {
        q.fail(QStringLiteral("не удалось создать пользователя по умолчанию: ")
               + db.ds(QStringLiteral("USERS")).lastError());
        return {};
    }
    // Reads the table again so that the new user arrives with its stored id and values. If the
    // default user was stored as inactive, the list would still be empty with `ok` true.
    if (!read(users))
        return {};
    if (ok)
        *ok = true;
    return users;
}

} // namespace velvena
