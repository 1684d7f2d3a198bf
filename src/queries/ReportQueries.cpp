#include "ReportQueries.h"

#include "PaymentSplit.h"
#include "PlannerQueries.h"
#include "core/database/QueryCore.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/DebugTiming.h"
#include "core/database/SqlDataset.h"
#include "core/database/Schema.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"

#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QVariant>

namespace velvena {

namespace {

const QString kBlockedTitle = QStringLiteral("Блокировка");
const char *const kTotalsProperty = "DayReportTotals";

QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

// The totals from sums in kopecks.
QStringList makeTotals(qint64 cash, qint64 eCash, qint64 cert, qint64 total, const QDate &day)
{
    auto roubles = [](qint64 kopecks) { return FormatNumber(double(kopecks) / 100.0); };
    return {QStringLiteral("summ_cash=") + roubles(cash), QStringLiteral("summ_ecash=") + roubles(eCash),
            QStringLiteral("summ_cert=") + roubles(cert), QStringLiteral("summ_total=") + roubles(total),
            QStringLiteral("day=") + dayText(day)};
}

void keepTotals(T_DB &db, const QStringList &totals)
{
    db.setProperty(kTotalsProperty, totals);
}

// Every column of the tables of a join, each also under its qualified name ("m.sname" beside
// "r.sname"): the printed reports name a field that two tables share by its table's alias.
QString qualifiedColumns(T_DB &db, const QList<std::pair<const char *, const char *>> &tables)
{
    const SqlDialect &dialect = db.database().dialect();
    QStringList columns;
    for (const auto &[alias, table] : tables) {
        const QString a = QString::fromLatin1(alias);
        for (const TableDef &t : schemaTables()) {
            if (t.name != QLatin1String(table))
                continue;
            for (const ColumnDef &c : t.columns)
                columns << a + QLatin1Char('.') + c.name + QStringLiteral(" AS ")
                        + dialect.quote(a + QLatin1Char('.') + c.name);
        }
    }
    return columns.join(QStringLiteral(", "));
}

// "m.sname AS "m.sname"": a column under its qualified name.
QString quotedAs(T_DB &db, const char *column)
{
    const QString c = QString::fromLatin1(column);
    return c + QStringLiteral(" AS ") + db.database().dialect().quote(c);
}

// A line's total as the visit window counts it: count x price, less a positive discount.
QString lineTotal(const char *count, const char *price, const char *discount)
{
    return QStringLiteral("CASE WHEN %3 > 0 THEN %1 * %2 * (100 - %3) / 100.0 ELSE %1 * %2 END")
        .arg(QString::fromLatin1(count), QString::fromLatin1(price), QString::fromLatin1(discount));
}

// MariaDB sorts the rows of a join whatever the join order: sorted by staff member, each page of
// the whole history was a sort of every visit (5.7 s on a 300 % salon). Instead each staff
// member's visits are a part of their own, read along the index on the staff member and the start
// up to the end of the page being read; the server then sorts no more than those. The staff are
// looked up at each reload, in the server's own name order. False: no route (too many staff, or
// the look-up failed).
bool setServerStaffRoute(T_DB &db, SqlDataset &stat, const QString &columns, const QStringList &where,
                         const QVariantList &binds)
{
    DbQuery q(db, QStringLiteral("GetWorksFromMaster"));
    QSqlQuery rows;
    if (!q.exec(QStringLiteral("SELECT id FROM masters ORDER BY sname, id"), {}, &rows))
        return false;
    QVariantList staff;
    while (rows.next())
        staff << rows.value(0);
    if (staff.size() > kServerRouteParts)
        return false;
    const QString way = QString::fromLatin1(SqlDataset::kRouteDirection);
    const QString part = QStringLiteral("(") + columns
        + QStringLiteral("records r FORCE INDEX (ix_records_master_sdate) STRAIGHT_JOIN masters m "
                         "WHERE r.id_master = ? AND ")
        + where.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY r.sdate%1, r.id%1 LIMIT ?)").arg(way);
    QStringList parts;
    QVariantList partBinds;
    for (const QVariant &id : staff) {
        parts << part;
        partBinds << id << binds << SqlDataset::pageEnd();
    }
    if (parts.isEmpty())
        return false;
    stat.setSortRoute(QStringLiteral("sname"), {QStringLiteral("sname"), QStringLiteral("master_id"), QStringLiteral("sdate")},
                      UnionOfParts(parts), partBinds);
    return true;
}

} // namespace

// ---- Work count ----

QString WorkCountText(int works)
{
    return QStringLiteral("Работ: ") + QString::number(works);
}

QString WorkSumText(double summPrice)
{
    return QStringLiteral("Сумма: ") + FormatNumber(summPrice) + QStringLiteral(" руб.");
}

QList<ReportColumn> WorkCountColumns()
{
    return {{QStringLiteral("Клиент"), 190},      {QStringLiteral("Описание"), 180},
            {QStringLiteral("Дата начала"), 110}, {QStringLiteral("Дата окончания"), 110},
            {QStringLiteral("Сумма"), 70},        {QStringLiteral("Мастер"), 180},
            {QStringLiteral("№ записи"), 30}};
}

WorkCountReport GetWorksFromMaster(T_DB &db, int masterId, const WorkCountOptions &options)
{
    ScopedTimer timer(QStringLiteral("GetWorksFromMaster"));
    DbQuery q(db, QStringLiteral("GetWorksFromMaster"));
    WorkCountReport report;

    // The period: from the first day's 00:00 to the end of the last day. A single day is a
    // period too; only one that ends before it begins is refused. The start is bounded on both
    // sides so that the index reads the period alone.
    QString period;
    QVariantList periodBinds;
    if (options.usePeriod) {
        if (options.from.isValid() && options.to.isValid() && options.to >= options.from) {
            const QVariant end = SqlDialect::dateToDb(options.to.addDays(1));
            period = QStringLiteral("r.sdate >= ? AND r.sdate < ? AND r.sdate2 <= ?");
            periodBinds << SqlDialect::dateToDb(options.from) << end << end;
        } else {
            report.periodRejected = true;
            ShowMsg(db.context(), kWrongPeriodText, MsgPlain);
        }
    }

    // Whose records: the sums take every record of the staff member (or of all), the list only
    // those of staff members that exist, and for all staff only the active ones unless asked.
    QString sumsWho;
    QString listWho;
    QVariantList whoBinds;
    if (masterId != 0) {
        sumsWho = listWho = QStringLiteral("r.id_master = ?");
        whoBinds << masterId;
    } else if (!options.withInactiveMasters) {
        sumsWho = listWho = QStringLiteral("r.id_master IN (SELECT id FROM masters WHERE active <> 0)");
    } else {
        listWho = QStringLiteral("r.id_master IN (SELECT id FROM masters)");
    }

    // The number of works and the sums in one aggregate: over the whole history from the totals
    // the triggers keep per staff member, over a period from the records in it.
    QSqlQuery sums;
    bool haveSum = false;
    qint64 works = 0;
    if (period.isEmpty() && db.database().recordsTotalsKept()) {
        QString sql;
        QVariantList binds;
        if (masterId != 0) {
            sql = QStringLiteral("SELECT SUM(t.works), SUM(t.price_k), SUM(t.materials_k), SUM(t.services_k) "
                                 "FROM records_master_totals t WHERE t.master_id = ?");
            binds << masterId;
        } else if (!options.withInactiveMasters) {
            sql = QStringLiteral("SELECT SUM(t.works), SUM(t.price_k), SUM(t.materials_k), SUM(t.services_k) "
                                 "FROM records_master_totals t WHERE t.master_id IN (SELECT id FROM masters WHERE active <> 0)");
        } else {
            sql = QStringLiteral("SELECT SUM(CASE WHEN t.master_id IN (SELECT id FROM masters) THEN t.works ELSE 0 END), "
                                 "SUM(t.price_k), SUM(t.materials_k), SUM(t.services_k) FROM records_master_totals t");
        }
        if (q.exec(sql, binds, &sums) && sums.next()) {
            works = sums.value(0).toLongLong();
            report.summPrice = roundMoney(sums.value(1).toDouble() / 100.0);
            report.summMaterials = roundMoney(sums.value(2).toDouble() / 100.0);
            report.summServices = roundMoney(sums.value(3).toDouble() / 100.0);
            haveSum = true;
        }
    } else {
        QStringList where;
        QVariantList binds{kBlockedTitle};
        QString listed = QStringLiteral("COALESCE(r.title, '') <> ?");
        if (listWho != sumsWho)
            listed += QStringLiteral(" AND ") + listWho;
        if (!period.isEmpty()) {
            where << period;
            binds << periodBinds;
        }
        if (!sumsWho.isEmpty()) {
            where << sumsWho;
            binds << whoBinds;
        }
        const QString sql = QStringLiteral("SELECT COUNT(CASE WHEN %1 THEN 1 END), SUM(r.summprice), "
                                           "SUM(r.summ_materials), SUM(r.summ_services) FROM records r")
                                .arg(listed)
            + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
        if (q.exec(sql, binds, &sums) && sums.next()) {
            works = sums.value(0).toLongLong();
            report.summPrice = roundMoney(sums.value(1).toDouble());
            report.summMaterials = roundMoney(sums.value(2).toDouble());
            report.summServices = roundMoney(sums.value(3).toDouble());
            haveSum = true;
        }
    }

    // The list, in start order, read in pages: blocked time is left out; completed and open
    // records, no-shows and non-working time are listed. The staff member's name is looked up
    // for each row shown rather than joined first, so that the rows are read in the order of the
    // index on the start.
    QStringList listWhere{QStringLiteral("COALESCE(r.title, '') <> ?"), listWho};
    QVariantList listBinds{kBlockedTitle};
    listBinds << whoBinds;
    if (!period.isEmpty()) {
        listWhere << period;
        listBinds << periodBinds;
    }
    // For all staff the records are read first, in the order of the index on the start, and each
    // one's staff member looked up: read the other way round, through the staff members, the
    // whole history would be sorted for one page. Both engines are told the join order.
    const bool sqlite = db.database().dialect().isSQLite();
    QString from = QStringLiteral("records r LEFT JOIN masters m ON m.id = r.id_master");
    if (masterId == 0) {
        from = sqlite ? QStringLiteral("records r CROSS JOIN masters m") : QStringLiteral("records r STRAIGHT_JOIN masters m");
        listWhere[1] = options.withInactiveMasters ? QStringLiteral("m.id = r.id_master")
                                                   : QStringLiteral("m.id = r.id_master AND m.active <> 0");
    }
    // The columns a sort orders by are named as such: a sort route's statement is ordered by them
    // as it stands. MariaDB orders by no index on the description itself (a MEDIUMTEXT): sorted
    // by description it orders by the indexed virtual column of its beginning, which gives the
    // same order up to the descriptions that first differ after it (those go by number).
    const QString descriptionKey = QString::fromLatin1(kRecordDescriptionKeyColumn);
    const QString columns = QStringLiteral("SELECT r.title AS title, r.description AS description, r.sdate AS sdate, "
                                           "r.sdate2 AS sdate2, r.summprice AS summprice, m.sname AS sname, r.id AS id, "
                                           "m.id AS master_id")
        + (sqlite ? QString() : QStringLiteral(", r.%1 AS %1").arg(descriptionKey)) + QStringLiteral(" FROM ");
    const QString where = QStringLiteral(" WHERE ") + listWhere.join(QStringLiteral(" AND "));
    const QString listSql = columns + from + where + QStringLiteral(" ORDER BY r.sdate, r.id");
    SqlDataset &stat = db.ds(QStringLiteral("Q_STAT"));
    // Deep in the list (the scroll bar dragged into the middle of the whole history) the visits'
    // ids come first, with the list's own conditions, along the index on the start that holds
    // what they ask; then the visits by their ids, each with its staff member. For all staff
    // MariaDB looked each visit stepped over up in the staff table (0.95 s to the middle of a 300 %
    // salon): written so that it is not made a join, the staff condition has the server read the
    // staff's ids once into a table of its own and look them up there (0.23 s).
    QString seekFrom = from;
    QStringList seekWhere = listWhere;
    if (!sqlite && masterId == 0) {
        seekFrom = QStringLiteral("records r");
        seekWhere[1] = QStringLiteral("(%1) = 1").arg(listWho);
    }
    stat.setSeek(QStringLiteral(" FROM ") + seekFrom, seekWhere.join(QStringLiteral(" AND ")), listBinds, QStringLiteral("r"),
                 {QStringLiteral("title"), QStringLiteral("description"), QStringLiteral("sdate"), QStringLiteral("sdate2"),
                  QStringLiteral("summprice"), descriptionKey},
                 columns + QStringLiteral("records r LEFT JOIN masters m ON m.id = r.id_master"));
    // Sorted by staff member, SQLite goes through the staff in name order and reads each one's
    // visits along the index on the staff member and the start: sorting the whole history by name
    // took most of a second for one page. Namesakes stay apart, each with its visits in start
    // order. MariaDB sorts the joined rows whatever the join order (and slower with the staff
    // first): it reads each staff member's visits as a part of their own (see
    // setServerStaffRoute), in the same order. One staff member's list has one name
    // throughout: its staff order is its start order, on both engines. The indexes are named: with
    // statistics from before the staff names had theirs, SQLite sorted everything again (0.6 s on
    // a salon of 60,000 visits); the upgrade makes both at every start.
    stat.setSortRoute(QStringLiteral("description"), sqlite ? QStringList() : QStringList{descriptionKey});
    if (masterId != 0)
        stat.setSortRoute(QStringLiteral("sname"), {QStringLiteral("sdate")});
    else if (sqlite)
        stat.setSortRoute(QStringLiteral("sname"),
                          {QStringLiteral("sname"), QStringLiteral("master_id"), QStringLiteral("sdate")},
                          columns
                              + QStringLiteral("masters m INDEXED BY ix_masters_sname "
                                               "CROSS JOIN records r INDEXED BY ix_records_master_sdate")
                              + where);
    else if (!setServerStaffRoute(db, stat, columns, listWhere, listBinds))
        stat.setSortRoute(QStringLiteral("sname"), {});
    // Deep in the whole history sorted by staff member the page's staff member is known from the
    // totals kept for each (their listed visits), and the page's visits are found among that
    // member's alone, along the index on the staff member and the start. Told afresh at each such
    // read: names and visits change on other workstations.
    const bool inactiveToo = options.withInactiveMasters;
    stat.setSeekParts(QStringLiteral("sname"), {QStringLiteral("sdate")},
                      masterId != 0 || !period.isEmpty() || !db.database().recordsTotalsKept()
                          ? SeekParts()
                          : [&db, inactiveToo]() -> std::optional<QList<SeekPart>> {
                                DbQuery parts(db, QStringLiteral("GetWorksFromMaster"));
                                QSqlQuery rows;
                                if (!parts.exec(QStringLiteral("SELECT m.id, COALESCE(t.works, 0) FROM masters m "
                                                               "LEFT JOIN records_master_totals t ON t.master_id = m.id")
                                                    + (inactiveToo ? QString() : QStringLiteral(" WHERE m.active <> 0"))
                                                    + QStringLiteral(" ORDER BY m.sname, m.id"),
                                                {}, &rows))
                                    return std::nullopt;
                                QList<SeekPart> out;
                                while (rows.next())
                                    out << SeekPart{QStringLiteral("r.id_master = ?"), {rows.value(0)},
                                                    rows.value(1).toLongLong()};
                                return out;
                            });
    if (haveSum)
        stat.setKnownRowCount(int(works));
    if (!haveSum || !q.reopen(stat, listSql, listBinds)) {
        ShowMsg(db.context(), kFilterFailedText, MsgWarning);
        return report;
    }
    report.works = stat.recordCount();
    report.ok = true;
    return report;
}

// ---- Printed record ----

bool ShowReportRecord(T_DB &db, int recordId)
{
    return ReopenAs(db, QStringLiteral("ShowReportRecord"), QStringLiteral("Q_FRECORDS"),
                    QStringLiteral("SELECT r.*, ") + qualifiedColumns(db, {{"r", "records"}, {"m", "masters"}})
                        + QStringLiteral(" FROM records r INNER JOIN masters m ON r.id_master = m.id WHERE r.id = ?"),
                    {recordId});
}

bool ShowReportRecordWorks(T_DB &db, int recordId)
{
    return ReopenAs(db, QStringLiteral("ShowReportRecordWorks"), QStringLiteral("Q_FWORKS"),
                    QStringLiteral("SELECT w.*, ")
                        + qualifiedColumns(db, {{"w", "works"}, {"r", "records"}, {"s", "services"}, {"c", "clients"}})
                        + QStringLiteral(", ") + lineTotal("w.service_count", "w.sell_price", "w.service_discount")
                        + QStringLiteral(" AS line_total FROM works w INNER JOIN records r ON w.id_record = r.id "
                                         "INNER JOIN services s ON w.id_service = s.id "
                                         "INNER JOIN clients c ON r.id_client = c.id WHERE r.id = ? ORDER BY w.id"),
                    {recordId});
}

bool ShowReportRecordMaterials(T_DB &db, int recordId)
{
    return ReopenAs(db, QStringLiteral("ShowReportRecordMaterials"), QStringLiteral("Q_FMATERIALS"),
                    QStringLiteral("SELECT u.*, ")
                        + qualifiedColumns(db, {{"u", "usematerials"}, {"r", "records"}, {"m", "materials"}})
                        + QStringLiteral(", ") + lineTotal("u.material_count", "u.sell_price", "u.material_discount")
                        + QStringLiteral(" AS line_total FROM usematerials u INNER JOIN records r ON u.id_record = r.id "
                                         "INNER JOIN materials m ON u.id_material = m.id WHERE r.id = ? ORDER BY u.id"),
                    {recordId});
}

// ---- Day reports ----

std::optional<QStringList> ShowReportDayWorks(T_DB &db, const QDate &day)
{
    ScopedTimer timer(QStringLiteral("ShowReportDayWorks"));
    DbQuery q(db, QStringLiteral("ShowReportDayWorks"));
    SqlDataset &rows = db.ds(QStringLiteral("Q_FDAYWORKS"));
    // The whole day: a visit at 00:30 or 23:59:30 belongs to it as much as one at noon.
    if (!q.reopen(rows,
                  QStringLiteral("SELECT r.*, m.sname AS master_name, ")
                      + qualifiedColumns(db, {{"m", "masters"}})
                      + QStringLiteral(" FROM records r INNER JOIN masters m ON r.id_master = m.id "
                                       "WHERE r.sdate >= ? AND r.sdate < ? AND COALESCE(r.title, '') NOT LIKE ? "
                                       "ORDER BY r.sdate, r.id"),
                  {SqlDialect::dateToDb(day), SqlDialect::dateToDb(day.addDays(1)), kBlockedTitle}))
        return std::nullopt;
    if (rows.recordCount() == 0) {
        ShowMsg(db.context(), kDayEmptyText, MsgPlain);
        return std::nullopt;
    }

    // The kinds are the settings' choice; read once for the whole day.
    const PaymentKinds kinds = ChosenPaymentKinds(db);
    // Added in kopecks, as every window adds money.
    qint64 cash = 0, eCash = 0, cert = 0, total = 0;
    // One line per staff member (by id, so that two staff members of one name stay apart), in
    // the order they first appear.
    QList<DayReportLine> lines;
    const int masterColumn = rows.fieldIndex(QStringLiteral("id_master"));
    const int priceColumn = rows.fieldIndex(QStringLiteral("summprice"));
    const int nameColumn = rows.fieldIndex(QStringLiteral("master_name"));
    const int servicesColumn = rows.fieldIndex(QStringLiteral("summ_services"));
    const int materialsColumn = rows.fieldIndex(QStringLiteral("summ_materials"));
    const int completedColumn = rows.fieldIndex(QStringLiteral("completed"));
    const int bonusesColumn = rows.fieldIndex(QStringLiteral("summ_bonuses"));
    const std::array<int, 3> paymentColumns{rows.fieldIndex(QStringLiteral("id_payment")),
                                            rows.fieldIndex(QStringLiteral("id_payment2")),
                                            rows.fieldIndex(QStringLiteral("id_payment3"))};
    const std::array<int, 3> amountColumns{rows.fieldIndex(QStringLiteral("summprice_p1")),
                                           rows.fieldIndex(QStringLiteral("summprice_p2")),
                                           rows.fieldIndex(QStringLiteral("summprice_p3"))};
    // One pass over the result, each row positioned once for all its cells: through the dataset
    // every cell was a look-up of its own (a server's row converted again at each).
    const QSqlQueryModel *model = rows.model();
    if (!model)
        return std::nullopt;
    QSqlQuery row = model->query();
    const int count = rows.recordCount();
    for (int i = 0; i < count; ++i) {
        if (!row.seek(i))
            return std::nullopt;
        const int masterId = row.value(masterColumn).toInt();
        const double price = row.value(priceColumn).toDouble(); // Null reads as 0
        auto it = std::find_if(lines.begin(), lines.end(), [&](const DayReportLine &l) { return l.masterId == masterId; });
        if (it == lines.end()) {
            DayReportLine l;
            l.masterId = masterId;
            l.masterName = row.value(nameColumn).toString();
            lines.append(l);
            it = lines.end() - 1;
        }
        it->priceSummary += price;
        it->priceServices += row.value(servicesColumn).toDouble();
        it->priceMaterials += row.value(materialsColumn).toDouble();

        // The day's work counts whatever its state; the kinds count the money paid, each
        // payment under its own kind, so that the drawer can be counted against them.
        VisitPayments paid;
        paid.paid = SqlDialect::boolFromDb(row.value(completedColumn));
        paid.price = price;
        paid.bonuses = row.value(bonusesColumn).toDouble();
        for (size_t p = 0; p < 3; ++p) {
            paid.paymentIds[p] = row.value(paymentColumns[p]).toInt();
            paid.amounts[p] = row.value(amountColumns[p]).toDouble();
        }
        const PaidByKind byKind = SplitPaidByKind(paid, kinds);
        cash += byKind.cash;
        eCash += byKind.eCash;
        cert += byKind.cert;
        total += toKopecks(price);
    }

    // The staff lines go in a few statements of many rows, not one each: on a server every
    // statement is a round trip, and a salon's day has a line per staff member at work. The name
    // comes from the staff table, which keeps names within the text column's length.
    const QVariant dayValue = SqlDialect::valueToDb(ColType::Date, QDateTime(day, QTime(0, 0)));
    constexpr int kLinesPerInsert = 100;
    const bool written = Atomically(q, [&] {
        if (!q.exec(QStringLiteral("DELETE FROM dayreport")))
            return false;
        for (qsizetype first = 0; first < lines.size(); first += kLinesPerInsert) {
            QStringList marks;
            QVariantList binds;
            for (qsizetype i = first; i < std::min(lines.size(), first + kLinesPerInsert); ++i) {
                const DayReportLine &l = lines.at(i);
                marks << QStringLiteral("(?, ?, ?, ?, ?, ?)");
                binds << dayValue << l.masterId << l.masterName << roundMoney(l.priceSummary)
                      << roundMoney(l.priceServices) << roundMoney(l.priceMaterials);
            }
            if (!q.exec(QStringLiteral("INSERT INTO dayreport (sdate, master_id, master_name, price_summary, "
                                       "price_services, price_materials) VALUES ")
                            + marks.join(QStringLiteral(", ")),
                        binds))
                return false;
        }
        return true;
    });
    if (!written)
        return std::nullopt;
    // The lines are read back when someone asks for them (the printed report, as it fills), not
    // here: on a server a read is a round trip, and a template without the lines needs none.
    SqlDataset &table = db.ds(QStringLiteral("DAYREPORT"));
    table.close();
    table.openLater();

    const QStringList totals = makeTotals(cash, eCash, cert, total, day);
    keepTotals(db, totals);
    return totals;
}

std::optional<QStringList> ShowReportDayWorksAndSpecialsServices(T_DB &db, const QDate &day)
{
    ScopedTimer timer(QStringLiteral("ShowReportDayWorksAndSpecialsServices"));
    DbQuery q(db, QStringLiteral("ShowReportDayWorksAndSpecialsServices"));
    SqlDataset &rows = db.ds(QStringLiteral("Q_FDAYWORKS_AND_SPECIAL_SERVICES"));
    if (!q.reopen(rows,
                  QStringLiteral("SELECT m.sname AS master_name, s.sname AS service_name, w.service_count, "
                                 "w.sell_price, r.id AS record_id, m.id AS master_id, s.cost_price, "
                                 "w.service_count * w.sell_price AS total_price, ")
                      + quotedAs(db, "m.sname") + QStringLiteral(", ") + quotedAs(db, "s.sname")
                      + QStringLiteral(", ") + quotedAs(db, "r.id") + QStringLiteral(", ") + quotedAs(db, "m.id")
                      + QStringLiteral(" "
                                 "FROM works w INNER JOIN records r ON w.id_record = r.id "
                                 "INNER JOIN masters m ON m.id = r.id_master "
                                 "INNER JOIN services s ON s.id = w.id_service "
                                 "WHERE COALESCE(r.title, '') NOT LIKE ? AND s.show_in_report <> 0 "
                                 "AND r.sdate >= ? AND r.sdate < ? ORDER BY m.sname, r.sdate, w.id"),
                  {QStringLiteral("%") + kBlockedTitle + QStringLiteral("%"), SqlDialect::dateToDb(day),
                   SqlDialect::dateToDb(day.addDays(1))}))
        return std::nullopt;
    if (rows.recordCount() == 0) {
        ShowMsg(db.context(), kDaySpecialEmptyText, MsgPlain);
        return std::nullopt;
    }
    const QStringList totals = makeTotals(0, 0, 0, 0, day);
    keepTotals(db, totals);
    return totals;
}

std::optional<QList<DayReportLine>> ReadDayReport(T_DB &db)
{
    DbQuery q(db, QStringLiteral("ReadDayReport"));
    QSqlQuery rows;
    if (!q.exec(QStringLiteral("SELECT master_id, master_name, price_summary, price_services, price_materials "
                               "FROM dayreport ORDER BY id"),
                {}, &rows))
        return std::nullopt;
    QList<DayReportLine> out;
    while (rows.next())
        out << DayReportLine{rows.value(0).toInt(), rows.value(1).toString(), rows.value(2).toDouble(),
                             rows.value(3).toDouble(), rows.value(4).toDouble()};
    return out;
}

QStringList DayReportTotals(T_DB &db)
{
    return db.property(kTotalsProperty).toStringList();
}

} // namespace velvena
