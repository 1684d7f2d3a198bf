#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velvena {

class T_DB;

// The data behind the staff work-count window and the printed record and day reports. Values are
// bound; days are half-open ranges (from the day's 00:00 to the next day's 00:00).

// ---- Work count ----

// What the work-count window chooses besides the staff member.
struct WorkCountOptions {
    bool usePeriod = false;     // chDate
    QDate from;                 // eDate1
    QDate to;                   // eDate2, included whole
    bool withInactiveMasters = false; // chUseNonActiveMasters
};

struct WorkCountReport {
    bool ok = false;            // false: the list or the sums could not be read (the user was told)
    bool periodRejected = false; // the period ended before it began: the report covers all time
    double summPrice = 0;       // the result of the report; MasterSellPrice... feed the salary
    double summMaterials = 0;   // MasterSellPriceMaterials
    double summServices = 0;    // MasterSellPriceServices
    int works = 0;              // rows of the list
};

inline const QString kWrongPeriodText =
    QStringLiteral("Неправильно указан период времени! Начальная дата должна быть меньше конечной!");
inline const QString kFilterFailedText = QStringLiteral("Не удалось отфильтровать список");

// The work-count report of one staff member (0: all staff). Reopens Q_STAT with the list
// (title, description, sdate, sdate2, summprice, sname, id; blocked time left out; in start
// order; read in pages, as long as the salon's history) and sums summprice, summ_materials and
// summ_services over the same records, in one aggregate: over the whole history from the totals
// kept per staff member (records_master_totals), over a period from the records in it. A period
// of one day (from equal to to) covers that day; a period that ends before it begins is refused
// with kWrongPeriodText (kind 4) and the report covers all time. Without withInactiveMasters the
// report for all staff leaves out the records of inactive staff members. A failure shows
// kFilterFailedText (kind 2); the sum read before it is kept.
WorkCountReport GetWorksFromMaster(T_DB &db, int masterId, const WorkCountOptions &options);

// Status bar texts: "Работ: 12" and "Сумма: 1500,5 руб.".
QString WorkCountText(int works);
QString WorkSumText(double summPrice);

// The headers and widths of the list's columns, in the order of Q_STAT's fields; the grid's row
// marker before them is kWorkCountMarkerWidth wide.
struct ReportColumn {
    QString header;
    int width = 0;
};
QList<ReportColumn> WorkCountColumns();
inline constexpr int kWorkCountMarkerWidth = 25;

// ---- Printed record ----

// The printed record's three queries. Each gives the columns of its first table by their plain
// names, then every column of every table of the join under its qualified name ("r.id", "m.sname",
// "c.telephone"), so that a report tells apart the columns two tables share.
// Q_FRECORDS: the record with its staff member (r, m).
bool ShowReportRecord(T_DB &db, int recordId);
// Q_FWORKS: the record's service lines with the service, the record and the client (w, r, s, c),
// and line_total: count x price less the line's discount.
bool ShowReportRecordWorks(T_DB &db, int recordId);
// Q_FMATERIALS: the record's goods lines with the goods and the record (u, r, m), and line_total.
bool ShowReportRecordMaterials(T_DB &db, int recordId);

// ---- Day reports ----

inline const QString kDayEmptyText = QStringLiteral("Список записей на сегодня пуст!");
inline const QString kDaySpecialEmptyText = QStringLiteral("Список записей с отчетными услугами на сегодня пуст!");

// One staff member's line of the day report, as written to the scratch table `dayreport`.
struct DayReportLine {
    int masterId = 0;
    QString masterName;
    double priceSummary = 0;  // sum of summprice
    double priceServices = 0; // sum of summ_services
    double priceMaterials = 0; // sum of summ_materials
};

// The day report: every record that starts on the day except blocked time (completed or not,
// no-shows and non-working time count), summed per staff member into `dayreport` (its rows
// replaced in one transaction, in the order the staff members first appear by start time) and
// into the day totals, the name=value lines
//   summ_cash, summ_ecash, summ_cert (the money the day's paid records brought in, each payment
//   under its own kind, as SplitPaidByKind counts it), summ_total (every price, paid or not),
//   day (dd.MM.yyyy).
// Returns those lines, which also become the data module's current DayReportTotals. Nothing when
// the day has no record (kDayEmptyText shown, kind 4, `dayreport` left as it was) or on failure.
// Q_FDAYWORKS keeps the day's records (r.*, master_name, and the staff member's columns as
// "m.<column>") for the printed report.
std::optional<QStringList> ShowReportDayWorks(T_DB &db, const QDate &day);

// Reopens Q_FDAYWORKS_AND_SPECIAL_SERVICES with the day's service lines of services marked for
// the report (blocked time left out), ordered by staff name. Fields: master_name, service_name,
// service_count, sell_price, record_id, master_id, cost_price, total_price (count × price); the
// first four also as "m.sname", "s.sname", "r.id" and "m.id", the names the reports use.
// Returns the day totals with the four sums at 0 and the day; nothing when there is no such line
// (kDaySpecialEmptyText shown, kind 4) or on failure.
std::optional<QStringList> ShowReportDayWorksAndSpecialsServices(T_DB &db, const QDate &day);

// The day's per-staff lines as they were written to `dayreport` (read back from the table).
std::optional<QList<DayReportLine>> ReadDayReport(T_DB &db);

// The day totals the last day report made on this data module (empty before any), for the report
// preview.
QStringList DayReportTotals(T_DB &db);

} // namespace velvena
