#pragma once

#include "ReportEngine.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QTextDocument;

namespace velvena {

class AppContext;
class Paths;
class SettingsStore;
class SqlDataset;
class T_DB;

// The four printed reports of the salon and what they read. Each template is a file in
// Reports/ of the home folder, written from the copy the program ships when it is missing, so
// that a salon can edit its own.

enum class ReportKind { Record, Anketa, SummaryDay, SummaryDayAdvanced };

// "record", "anketa", "summary_day", "summary_day_advanced".
QString ReportTemplateName(ReportKind kind);
// "Reports/record.html" and so on, below the home folder.
QString ReportTemplateRelativePath(ReportKind kind);
QString ReportTemplatePath(const Paths &paths, ReportKind kind);
// The template as the program ships it.
QString ShippedReportTemplate(ReportKind kind);
// Writes the shipped template when the file is missing; false with the reason when the file
// neither exists nor can be written.
bool EnsureReportTemplate(const Paths &paths, ReportKind kind, QString *error);

// ---- What the templates read ----

// The salon's variables (the user data set "RecordViewCustom"): salon_name, salon_desc,
// salon_phone, salon_address, salon_email, salon_site and salon_city, each the text of its
// settings edit (empty when the edit is).
ReportVariables SalonVariables(const SettingsStore &settings);
// The day's variables ("RecordViewCustomDayWorks") from the day totals of the last day report:
// day ("<дата не указана>" when missing or empty), cash_summ, ecash_summ, cert_summ and
// total_summ ("0" when missing or empty); input_summ and output_summ never get a value. Before
// any day report (no totals) none of them has a value.
ReportVariables DayVariables(const QStringList &totals);

// A dataset's rows as a template reads them: its fields by the names the query gave, with the
// column kinds the schema knows for them.
// The rows stay in the dataset and are read a column at a time as the template asks; the fields
// named in `alsoRead` are read in the same pass as the first.
ReportDataSet ReportRowsOf(const SqlDataset &dataset, const QStringList &alsoRead = {});

// The named data sets of the data module ("RECORDS", "WORKS", "MATERIALS", "FDAYWORKS",
// "DAYREPORT", "FDAYWORKS_AND_SPECIAL_SERVICES") as they are now, and the two variable sets.
// A closed dataset reads as no rows. The datasets are read only when a template asks for them,
// and are left open afterwards.
// `fieldNames`: the fields the template reads (ReportTemplate::fieldNames), read together.
ReportData ReportDataOf(AppContext &ctx, T_DB &db, const QStringList &fieldNames = {});

// What the user is told when a report cannot be made: names the file and says why.
QString ReportFailedText(const QString &templatePath, const QString &reason);

// A report made from its template: the file it came from and the filled HTML as a document.
struct PreparedReport {
    QString templatePath;
    QString html;
    std::shared_ptr<QTextDocument> document;
};

// Steps 3 and 4 of every caller: the template is written when missing, read, and filled from the
// data module. Nothing, with the message for the user in `error` (naming the file), when the
// template cannot be written or read, is malformed, or names data the report does not have.
std::optional<PreparedReport> PrepareReport(AppContext &ctx, ReportKind kind, QString *error);
// The same without its document (left empty): for the preview, which lays out the first page
// before it reads the whole HTML.
std::optional<PreparedReport> PrepareReportHtml(AppContext &ctx, ReportKind kind, QString *error);
// The reason given when a template makes a report with no text at all.
QString ReportEmptyReason();

// ---- Step 1 of each caller: the data ----

// The record's three data sets. False when one of them could not be read.
bool FillRecordReport(T_DB &db, int recordId);

enum class DayReportFill {
    Ready,
    NothingToShow,       // the day has nothing to report (the user was told) or the read failed
    PaymentKindsMissing, // a payment kind is not chosen in the settings (the user was told)
};
inline const QString kPaymentKindsMissingText = QStringLiteral("Укажите типы платежей в настройках!");
// "Итог выполненных работ выбранного дня": the three payment kinds must be chosen in the settings
// (else kPaymentKindsMissingText, kind 4), then the day report of `day`.
DayReportFill FillDayWorksReport(AppContext &ctx, const QDate &day);
// "Оказанные услуги за день (только отчетные)".
bool FillDaySpecialReport(T_DB &db, const QDate &day);

} // namespace velvena
