/*
 * Produces filled HTML, or a paged document, from an editable template and whatever the data
 * module's datasets currently hold. One of the Fill functions has to run first to load the
 * datasets; PrepareReport or PrepareReportHtml then finds or writes the template, decodes and
 * parses it, wraps the datasets and fills it. The datasets are the shared state: their rows are
 * fetched while the template is being filled, so they must not be reopened or changed until then.
 * Failure reasons are passed up as text and become one message naming the template file.
 */
#include "Reports.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "widgets/DocumentPages.h"
#include "core/Paths.h"
#include "core/SafeFiles.h"
#include "core/database/Schema.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDataset.h"
#include "queries/PlannerQueries.h"
#include "queries/ReportQueries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QTextDocument>

// The shipped templates are compiled into the library; a static library needs its resources
// registered by hand, outside any namespace.
static void initReportResources()
{
    Q_INIT_RESOURCE(reports);
}

namespace velvena {

namespace {

const QString kNoDay = QStringLiteral("<дата не указана>");

// The data sets the templates name, and the data module's dataset each reads.
const QList<std::pair<QString, QString>> &dataSetSources()
{
    // The first name is the one a template uses, the second the one passed to T_DB::ds(). Renaming
    // a first name breaks templates that salons have already edited.
    static const QList<std::pair<QString, QString>> sources{
        {QStringLiteral("RECORDS"), QStringLiteral("Q_FRECORDS")},
        {QStringLiteral("WORKS"), QStringLiteral("Q_FWORKS")},
        {QStringLiteral("MATERIALS"), QStringLiteral("Q_FMATERIALS")},
        {QStringLiteral("FDAYWORKS"), QStringLiteral("Q_FDAYWORKS")},
        {QStringLiteral("DAYREPORT"), QStringLiteral("DAYREPORT")},
        {QStringLiteral("FDAYWORKS_AND_SPECIAL_SERVICES"), QStringLiteral("Q_FDAYWORKS_AND_SPECIAL_SERVICES")},
    };
    return sources;
}

// Which table an alias of the report queries stands for.
QString tableOfAlias(const QString &alias, const QString &dataset)
{
    static const QHash<QString, QString> common{
        {QStringLiteral("r"), QStringLiteral("records")},  {QStringLiteral("w"), QStringLiteral("works")},
        {QStringLiteral("s"), QStringLiteral("services")}, {QStringLiteral("c"), QStringLiteral("clients")},
        {QStringLiteral("u"), QStringLiteral("usematerials")},
    };
    // "m" is the one alias whose meaning depends on the dataset, so it cannot sit in the common
    // table: materials in Q_FMATERIALS, masters elsewhere.
    if (alias == QLatin1String("m"))
        return dataset == QLatin1String("Q_FMATERIALS") ? QStringLiteral("materials") : QStringLiteral("masters");
    return common.value(alias);
}

// The first table of each dataset: its plain fields ("summprice", "sdate") are its columns.
QString mainTableOf(const SqlDataset &ds)
{
    if (ds.kind() == SqlDataset::Kind::Table)
        return ds.tableName();
    const QString name = ds.name();
    if (name == QLatin1String("Q_FWORKS"))
        return QStringLiteral("works");
    if (name == QLatin1String("Q_FMATERIALS"))
        return QStringLiteral("usematerials");
    if (name == QLatin1String("Q_FDAYWORKS_AND_SPECIAL_SERVICES"))
        return QStringLiteral("works");
    // The fallback for every query not named above, Q_FRECORDS and Q_FDAYWORKS among them. A new
    // query whose plain fields come from another table needs its own branch, or its columns are
    // looked up in records.
    return QStringLiteral("records");
}

// Returns the schema's own entry rather than a copy, or null when no table has that name;
// columnKind relies on the null to give up quietly.
const TableDef *tableDef(const QString &name)
{
    for (const TableDef &t : schemaTables())
        if (t.name == name)
            return &t;
    return nullptr;
}

// Finds a field's type in the schema from its name alone. In Q_FWORKS, "s.sname" has its dot at 1,
// so alias "s" leads to services and the column is "sname", while a plain "summprice" is looked up
// in works. A computed field that matches no column gets no kind, which is not an error.
std::optional<ColType> columnKind(const QString &field, const SqlDataset &ds)
{
    QString table = mainTableOf(ds);
    QString column = field;
    const qsizetype dot = field.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        table = tableOfAlias(field.left(dot), ds.name());
        column = field.mid(dot + 1);
    }
    if (const TableDef *t = tableDef(table))
        if (const ColumnDef *c = t->column(column))
            return c->type;
    return std::nullopt;
}

// Writes to `error` only when the file cannot be opened, and needs it non-null. An empty file also
// returns an empty string, so the caller has to tell the two apart by the error text.
QString readTemplate(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("файл не открывается (%1)").arg(f.errorString());
        return QString();
    }
    const QByteArray bytes = f.readAll();
    // A template saved by an editor in the Windows code page reads as well as one in UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // UTF-8 has to be tried first because it can be proved wrong: a Cyrillic "А" saved as the
    // single byte 0xC0 is invalid there. The Windows page accepts nearly any byte and would turn
    // UTF-8 text into garbage without complaint. The stateless flag makes a sequence cut off at
    // the end count as an error too.
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder cp1251("windows-1251");
        // The decoder is invalid when Qt has no codec for this page. Latin-1 then maps each byte
        // to one character, so the ASCII markup survives although Cyrillic text does not.
        text = cp1251.isValid() ? cp1251.decode(bytes) : QString::fromLatin1(bytes);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace

// The name serves both the file in the home folder and the compiled-in resource, so changing one
// here moves both and leaves a salon's edited file behind under the old name.
QString ReportTemplateName(ReportKind kind)
{
    switch (kind) {
    case ReportKind::Record:
        return QStringLiteral("record");
    case ReportKind::Anketa:
        return QStringLiteral("anketa");
    case ReportKind::SummaryDay:
        return QStringLiteral("summary_day");
    case ReportKind::SummaryDayAdvanced:
        return QStringLiteral("summary_day_advanced");
    }
    return QString();
}

QString ReportTemplateRelativePath(ReportKind kind)
{
    return QStringLiteral("Reports/") + ReportTemplateName(kind) + QStringLiteral(".html");
}

QString ReportTemplatePath(const Paths &paths, ReportKind kind)
{
    return paths.file(ReportTemplateRelativePath(kind));
}

QString ShippedReportTemplate(ReportKind kind)
{
    // Must come before the open, otherwise the ":/reports/" path may not resolve. Registering the
    // same resource again has no further effect, so calling it each time is fine.
    initReportResources();
    QFile f(QStringLiteral(":/reports/") + ReportTemplateName(kind) + QStringLiteral(".html"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

bool EnsureReportTemplate(const Paths &paths, ReportKind kind, QString *error)
{
    const QString path = ReportTemplatePath(paths, kind);
    // An existing file wins whatever it contains, which keeps a salon's edits. An empty one also
    // passes here and is rejected later by PrepareReportHtml.
    if (QFileInfo::exists(path))
        return true;
    const QString text = ShippedReportTemplate(kind);
    QString why;
    // Tested before the folder is made, so a missing resource leaves nothing behind on disk.
    if (text.isEmpty()) {
        why = QStringLiteral("в программе нет шаблона «%1»").arg(ReportTemplateName(kind));
    } else if (!MakeOwnerOnlyFolder(QFileInfo(path).absolutePath())) {
        why = QStringLiteral("не удалось создать папку %1").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    } else {
        QString failure;
        if (WriteFileIfMissing(path, text.toUtf8(), &failure))
            return true;
        why = QStringLiteral("файла нет, и записать его не удалось (%1)").arg(failure);
    }
    // Written on failure alone; on success the caller's string keeps its old value, and
    // PrepareReportHtml depends on that when it reuses the same variable.
    if (error)
        *error = why;
    return false;
}

// ---- Variables ----

ReportVariables SalonVariables(const SettingsStore &settings)
{
    // Left is the variable name in templates, right the settings key it is read from. The values
    // are read at the moment of the call.
    static const QList<std::pair<const char *, const char *>> names{
        {"salon_name", "eSalonInfo"},       {"salon_desc", "eSalonDescription"}, {"salon_phone", "eSalonPhone"},
        {"salon_address", "eSalonAddress"}, {"salon_email", "eSalonEmail"},      {"salon_site", "eSalonSite"},
        {"salon_city", "eSalonCity"},
    };
    ReportVariables vars;
    for (const auto &[variable, edit] : names)
        vars.append({QString::fromLatin1(variable), settings.text(QString::fromLatin1(edit))});
    return vars;
}

// Reads totals kept as "name=value" lines. "summ_cash=1500" is matched by the ten characters
// "summ_cash=" and yields "1500". An empty list means no day report was made, and that gives
// variables without a value instead of zeros.
ReportVariables DayVariables(const QStringList &totals)
{
    const bool haveReport = !totals.isEmpty();
    auto line = [&totals](const QString &name) {
        // The equals sign belongs to the prefix so that a longer name starting with the same
        // letters does not match. If a name occurs twice, the first line is used.
        const QString prefix = name + QLatin1Char('=');
        for (const QString &l : totals)
            if (l.startsWith(prefix))
                return l.mid(prefix.size());
        return QString();
    };
    auto answer = [&](const QString &name, const QString &fallback) -> std::optional<QString> {
        if (!haveReport)
            return std::nullopt;
        const QString v = line(name);
        return v.isEmpty() ? fallback : v;
    };
    const QString zero = QStringLiteral("0");
    // The template names turn the words around: cash_summ is filled from the line summ_cash, and
    // so on.
    return {
        {QStringLiteral("day"), answer(QStringLiteral("day"), kNoDay)},
        {QStringLiteral("cash_summ"), answer(QStringLiteral("summ_cash"), zero)},
        {QStringLiteral("ecash_summ"), answer(QStringLiteral("summ_ecash"), zero)},
        {QStringLiteral("cert_summ"), answer(QStringLiteral("summ_cert"), zero)},
        {QStringLiteral("total_summ"), answer(QStringLiteral("summ_total"), zero)},
        {QStringLiteral("input_summ"), std::nullopt},
        {QStringLiteral("output_summ"), std::nullopt},
    };
}

// ---- Data sets ----

ReportDataSet ReportRowsOf(const SqlDataset &dataset, const QStringList &alsoRead)
{
    ReportDataSet out;
    // A closed dataset gives a set with neither fields nor rows, because its field names come from
    // the open query.
    if (!dataset.isOpen())
        return out;
    const int rows = dataset.recordCount();
    const QSqlQueryModel *model = dataset.model();
    if (!model)
        return out;
    const QSqlRecord fields = model->record();
    // Fields are added in the query's column order. The reader below passes the wanted numbers
    // straight to query.value(), so skipping or reordering a field here would shift the data.
    for (int i = 0; i < fields.count(); ++i)
        out.addField(fields.fieldName(i), columnKind(fields.fieldName(i), dataset));
    // The cells as the dataset holds them when the template asks (the report is filled before the
    // dataset is read again). A row is positioned once for all the fields asked for: a server's
    // result fetches the whole row at each move, so a cell at a time fetched it once per cell.
    QPointer<const QSqlQueryModel> source(model);
    out.setColumnReader(
        rows,
        [source, rows](const QList<int> &wanted) {
            // One list per wanted field, in the order asked. If the model has been destroyed
            // meanwhile, the lists go back empty.
            QList<QVariantList> columns(wanted.size());
            if (!source)
                return columns;
            for (QVariantList &c : columns)
                c.reserve(rows);
            // This copy shares its result with the model's query, so seeking moves that shared
            // position as well.
            QSqlQuery query = source->query();
            for (int r = 0; r < rows; ++r) {
                const bool at = query.seek(r);
                // A row that cannot be reached still adds a null to each column, so all columns
                // keep `rows` entries and stay aligned.
                for (qsizetype i = 0; i < wanted.size(); ++i)
                    columns[i] << (at ? query.value(wanted.at(i)) : QVariant());
            }
            return columns;
        },
        alsoRead);
    return out;
}

ReportData ReportDataOf(AppContext &ctx, T_DB &db, const QStringList &fieldNames)
{
    ReportData data;
    for (const auto &[name, dataset] : dataSetSources()) {
        // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
        const QString source = dataset;
        // The lambda keeps a reference to `db`, so the returned data must not outlive it. Unlike
        // these data sets, the two variable sets below are read at once.
        data.addDataSet(name, [&db, source, fieldNames] { return ReportRowsOf(db.ds(source), fieldNames); });
    }
    data.addVariables(QStringLiteral("RecordViewCustom"), SalonVariables(ctx.settings()));
    data.addVariables(QStringLiteral("RecordViewCustomDayWorks"), DayVariables(DayReportTotals(db)));
    return data;
}

QString ReportFailedText(const QString &templatePath, const QString &reason)
{
    // Both values go into one arg() call, which replaces them in a single pass; chained calls
    // would treat a "%2" inside the path as a placeholder.
    return QStringLiteral("Не удалось построить отчет по шаблону %1: %2")
        .arg(QDir::toNativeSeparators(templatePath), reason);
}

QString ReportEmptyReason()
{
    return QStringLiteral("по шаблону не получилось ни одной строки");
}

// Adds the document to what PrepareReportHtml returns; a failure there has already set `error` and
// is passed on unchanged.
std::optional<PreparedReport> PrepareReport(AppContext &ctx, ReportKind kind, QString *error)
{
    std::optional<PreparedReport> report = PrepareReportHtml(ctx, kind, error);
    if (!report)
        return report;
    report->document = NewPagedDocument();
    report->document->setHtml(report->html);
    // Markup can be filled without error and still show no text, for example when it consists of
    // empty tags. This is known only after the HTML has been laid into the document, so
    // PrepareReportHtml alone does not detect it.
    if (report->document->isEmpty()) {
        if (error)
            *error = ReportFailedText(report->templatePath, ReportEmptyReason());
        return std::nullopt;
    }
    return report;
}

// Each step depends on the one before: the file must exist to be read, and the template must be
// parsed before its field names are known. Any failure ends the work with no report.
std::optional<PreparedReport> PrepareReportHtml(AppContext &ctx, ReportKind kind, QString *error)
{
    PreparedReport report;
    report.templatePath = ReportTemplatePath(ctx.paths, kind);
    auto failed = [&](const QString &why) -> std::optional<PreparedReport> {
        if (error)
            *error = ReportFailedText(report.templatePath, why);
        return std::nullopt;
    };
    T_DB *db = ctx.db();
    if (!db)
        return failed(QStringLiteral("база данных не открыта"));
    QString why;
    if (!EnsureReportTemplate(ctx.paths, kind, &why))
        return failed(why);
    const QString text = readTemplate(report.templatePath, &why);
    // `why` is still empty after a successful EnsureReportTemplate, so text in it can only come
    // from readTemplate.
    if (!why.isEmpty())
        return failed(why);
    if (text.trimmed().isEmpty())
        return failed(QStringLiteral("файл пуст"));
    ReportTemplate tpl;
    if (!tpl.parse(text, &why))
        return failed(why);
    // Passing the parsed field names lets a dataset fetch the needed columns in one pass over its
    // rows, not one pass per column.
    const ReportData data = ReportDataOf(ctx, *db, tpl.fieldNames());
    const std::optional<QString> html = tpl.fill(data, ctx.clock().now(), &why);
    if (!html)
        return failed(why);
    report.html = *html;
    return report;
}

// ---- Data of each report ----

bool FillRecordReport(T_DB &db, int recordId)
{
    // Stops at the first failure, leaving the later datasets with whatever they held before. A
    // report must not be prepared after false.
    return ShowReportRecord(db, recordId) && ShowReportRecordWorks(db, recordId)
        && ShowReportRecordMaterials(db, recordId);
}

DayReportFill FillDayWorksReport(AppContext &ctx, const QDate &day)
{
    T_DB *db = ctx.db();
    if (!db)
        return DayReportFill::NothingToShow;
    const PaymentKinds kinds = ChosenPaymentKinds(*db);
    // Checked before the day is read, so a single missing kind stops the report and leaves the
    // datasets as they were.
    if (!kinds.cash || !kinds.eCash || !kinds.cert) {
        ShowMsg(ctx, kPaymentKindsMissingText, MsgPlain);
        return DayReportFill::PaymentKindsMissing;
    }
    return ShowReportDayWorks(*db, day) ? DayReportFill::Ready : DayReportFill::NothingToShow;
}

bool FillDaySpecialReport(T_DB &db, const QDate &day)
{
    // Any returned value counts as success, even zero; no value means the read did not succeed.
    return ShowReportDayWorksAndSpecialsServices(db, day).has_value();
}

} // namespace velvena
