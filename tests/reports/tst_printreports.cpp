// The four printed reports made from their templates on a small salon, written to PDF and read
// back as text; the templates in Reports/ of the home folder (written when missing, an edited one
// used, a broken one reported); the preview window and the entries that open it; the grids' print
// buttons.
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "visit/VisitWindow.h"
#include "staff/WorkCountWindow.h"
#include "clients/ClientsWindow.h"
#include "core/DataModule.h"
#include "widgets/DocumentPages.h"
#include "widgets/GridPrint.h"
#include "widgets/GridPrintDialog.h"
#include "widgets/PreviewPane.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDataset.h"
#include "shell/SettingsWindow.h"
#include "finances/FinancesWindow.h"
#include "stock/MaterialsWindow.h"
#include "stock/StockDocumentWindows.h"
#include "reports/PrintPreviewWindow.h"
#include "reports/Reports.h"
#include "shell/Composition.h"
#include "queries/PickLists.h"
#include "queries/ReportQueries.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QImage>
#include <QPainter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTextBlock>
#include <QTextDocument>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>

using namespace velvena;

namespace {
const QDate kDay(2024, 6, 14);
using test::at;

// The text of a PDF as pdftotext reads it, with every run of blanks (no-break spaces too) as
// one space.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError());
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text.simplified();
}
// Each page's text of a PDF, blanks as pdfText leaves them.
QStringList pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError())};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast(); // after the last page's form feed
    for (QString &page : pages)
        page = page.replace(QChar(0x00A0), QLatin1Char(' ')).simplified();
    return pages;
}

// The lines the day report closes with, after its totals.
bool closingLine(const QString &text)
{
    return text.startsWith(QStringLiteral("Отчёт составил")) || text.startsWith(QStringLiteral("Напечатано"));
}
} // namespace

class TestPrintReports : public QObject {
    Q_OBJECT
    test::AppFixture f;
    QString m_pdf;
    qint64 m_record = 0;
    qint64 m_client = 0;
    int m_cash = 0, m_card = 0, m_cert = 0;

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    qint64 insert(const QString &table, const QVariantMap &values) { return test::insertRow(sql(), table, values); }
    QString templatePath(ReportKind kind) const { return ReportTemplatePath(f.ctx->paths, kind); }

    void choosePayments()
    {
        const qint64 cash = insert("payments", {{"sname", "Наличные"}, {"sortorder", 1}});
        const qint64 card = insert("payments", {{"sname", "Банковская карта"}, {"sortorder", 2}});
        const qint64 cert = insert("payments", {{"sname", "Подарочный сертификат"}, {"sortorder", 3}});
        QVERIFY(db().ds("PAYMENTS").requery());
        const QStringList list = GetPaymentList(db(), false).value_or(QStringList());
        auto indexOf = [&](qint64 id) {
            for (int i = 0; i < list.size(); ++i)
                if (PickListId(list[i]) == int(id))
                    return i;
            return -1;
        };
        f.ctx->settings().setFinanceIndex("cbPaymentCash", indexOf(cash));
        f.ctx->settings().setFinanceIndex("cbPaymentECash", indexOf(card));
        f.ctx->settings().setFinanceIndex("cbPaymentCert", indexOf(cert));
        m_cash = int(cash);
        m_card = int(card);
        m_cert = int(cert);
    }

    // Two staff members' day: a paid visit with two services and a good, a card visit, a visit
    // paid by certificate and blocked time.
    void fillSalon()
    {
        SettingsStore &s = f.ctx->settings();
        s.setText("eSalonInfo", "Салон «Бархат»");
        s.setText("eSalonPhone", "+7 495 123-45-67");
        s.setText("eSalonAddress", "ул. Ленина, 5");
        s.setText("eSalonCity", "Тверь");
        choosePayments();
        const qint64 anna = insert("masters", {{"sname", "Анна Петрова"}, {"active", true}});
        const qint64 boris = insert("masters", {{"sname", "Борис Смирнов"}, {"active", true}});
        const qint64 client = insert("clients", {{"sname", "Иванова Мария"}, {"telephone", "79001234567"}});
        m_client = client;
        const qint64 cut = insert("services", {{"sname", "Стрижка женская"}, {"sprice", 1500}, {"show_in_report", true},
                                               {"cost_price", 200}});
        const qint64 styling = insert("services", {{"sname", "Укладка вечерняя"}, {"sprice", 2500}});
        const qint64 shampoo = insert("materials", {{"sname", "Шампунь восстанавливающий"}, {"price", 850},
                                                    {"unit_sell", "шт."}});
        m_record = insert("records", {{"id_master", anna}, {"id_client", client}, {"sdate", at(kDay, 10)},
                                      {"sdate2", at(kDay, 11, 30)}, {"title", "Иванова Мария"},
                                      {"summprice", 14275}, {"summ_services", 13425}, {"summ_materials", 850},
                                      {"completed", true}, {"id_payment", m_cash}});
        insert("works", {{"id_record", m_record}, {"id_service", cut}, {"sell_price", 1500}, {"service_count", 1},
                         {"service_discount", 10}});
        insert("works", {{"id_record", m_record}, {"id_service", styling}, {"sell_price", 12075}, {"service_count", 1}});
        insert("usematerials", {{"id_record", m_record}, {"id_material", shampoo}, {"sell_price", 850},
                                {"material_count", 1}});
        const qint64 second = insert("records", {{"id_master", boris}, {"id_client", client}, {"sdate", at(kDay, 12)},
                                                 {"sdate2", at(kDay, 13)}, {"title", "Соколова Ольга"},
                                                 {"summprice", 3200}, {"summ_services", 3200}, {"completed", true},
                                                 {"id_payment", m_cash}, {"summprice_p1", 2500},
                                                 {"id_payment2", m_card}, {"summprice_p2", 700}});
        insert("works", {{"id_record", second}, {"id_service", cut}, {"sell_price", 1600}, {"service_count", 2}});
        // Not paid (a no-show), stored with a first payment all the same.
        insert("records", {{"id_master", boris}, {"sdate", at(kDay, 15)}, {"sdate2", at(kDay, 16)},
                           {"title", "Кузнецова Анна"}, {"summprice", 500}, {"id_payment", m_cert},
                           {"summprice_p1", 500}});
        insert("records", {{"id_master", anna}, {"sdate", at(kDay, 17)}, {"sdate2", at(kDay, 18)},
                           {"title", "Блокировка"}, {"summprice", 999}, {"id_payment", m_cash}});
        // Both work that day: the planner shows their columns.
        insert("schedule", {{"id_master", anna}, {"sdate", kDay}, {"sdate2", kDay}, {"stype", 0}, {"sortorder", 1}});
        insert("schedule", {{"id_master", boris}, {"sdate", kDay}, {"sdate2", kDay}, {"stype", 0}, {"sortorder", 2}});
        QVERIFY(db().ds("MASTERS").requery());
    }

    int signInWith(const QStringList &rights)
    {
        QVariantMap row{{"sname", "Кассир"}, {"active", true}};
        for (const QString &r : rights)
            row.insert(r, true);
        const int id = int(insert("users", row));
        f.ctx->vars.CurrentUserID = id;
        return id;
    }

    QString toPdfText(const PreparedReport &report)
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_pdf);
        if (!PrintDocumentPages(*report.document, printer))
            return QStringLiteral("not printed");
        return pdfText(m_pdf);
    }

    QString reportText(ReportKind kind)
    {
        QString error;
        const std::optional<PreparedReport> report = PrepareReport(*f.ctx, kind, &error);
        if (!report)
            return QStringLiteral("no report: ") + error;
        return toPdfText(*report);
    }

    static void expectAll(const QString &text, const QStringList &parts)
    {
        for (const QString &part : parts)
            QVERIFY2(text.contains(part), qPrintable(QStringLiteral("«%1» is missing from: %2").arg(part, text)));
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QFAIL("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh test installs it");
    }
    void init()
    {
        VELVENA_OPEN_APP(f, at(kDay, 19, 7));
        m_pdf = f.home->filePath("out.pdf");
        fillSalon();
    }
    void cleanup() { f.close(); }

    void recordReport()
    {
        QVERIFY(FillRecordReport(db(), int(m_record)));
        const QString text = reportText(ReportKind::Record);
        expectAll(text, {"Салон «Бархат»", "Акт выполненных работ № " + QString::number(m_record), "14.06.2024",
                         "10:00 – 11:30", "Иванова Мария", "Анна Петрова",
                         // each line with its price and its total after the discount
                         "Стрижка женская 1 1 500,00 10% 1 350,00", "Укладка вечерняя 1 12 075,00 0% 12 075,00",
                         "Шампунь восстанавливающий 1 шт. 850,00 0% 850,00",
                         "Итого к оплате: 14 275,00 руб.", "Четырнадцать тысяч двести семьдесят пять рублей"});
    }

    void dayReport()
    {
        QCOMPARE(FillDayWorksReport(*f.ctx, kDay), DayReportFill::Ready);
        const QString text = reportText(ReportKind::SummaryDay);
        expectAll(text, {"Салон «Бархат»", "Итог выполненных работ за 14.06.2024", "Анна Петрова", "Борис Смирнов",
                         "Иванова Мария", "Соколова Ольга", "Кузнецова Анна",
                         "Итого по мастеру 13 425,00 850,00 14 275,00", "Итого по мастеру 3 200,00 0,00 3 700,00",
                         // Paid 2500 in cash and 700 by card; the no-show counts in the total only.
                         "Наличные 16 775,00 руб.", "Банковская карта 700,00 руб.",
                         "Подарочный сертификат 0,00 руб.", "Всего 17 975,00 руб."});
        QVERIFY2(!text.contains("Блокировка"), qPrintable(text));
    }

    // A day with just so many visits that the report, left to its own pages, would put the lines
    // after its totals ("Отчёт составил", "Напечатано ...") on a last page of their own: printed
    // from the program's menu and saved as a PDF, its last page holds more than those lines, and
    // nothing of the day is lost.
    void dayReportsLastPageIsNotItsClosingLinesAlone()
    {
        const qint64 anna = test::scalarInt(db().database(), "SELECT id FROM masters WHERE sname = ?", {"Анна Петрова"});
        // Visits one by one until the template's own layout leaves the closing lines alone.
        bool alone = false;
        int visits = 0;
        while (!alone && visits < 150) {
            ++visits;
            insert("records", {{"id_master", anna}, {"sdate", at(kDay, 9)}, {"sdate2", at(kDay, 10)},
                               {"title", QString("Гостья %1").arg(visits)}, {"summprice", 1000}, {"summ_services", 1000},
                               {"completed", true}, {"id_payment", m_cash}});
            QCOMPARE(FillDayWorksReport(*f.ctx, kDay), DayReportFill::Ready);
            QString error;
            const std::optional<PreparedReport> report = PrepareReportHtml(*f.ctx, ReportKind::SummaryDay, &error);
            QVERIFY2(report, qPrintable(error));
            const std::shared_ptr<QTextDocument> doc = NewPagedDocument();
            doc->setHtml(report->html);
            const double lastTop = (doc->pageCount() - 1) * doc->pageSize().height();
            QStringList onLast;
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
                if (!b.text().trimmed().isEmpty() && doc->documentLayout()->blockBoundingRect(b).top() >= lastTop)
                    onLast << b.text().trimmed();
            alone = doc->pageCount() > 1 && std::all_of(onLast.cbegin(), onLast.cend(), closingLine);
        }
        QVERIFY2(alone, "no number of visits left the closing lines on a page of their own");

        signInWith({"canOtherBrowseReports"});
        TMainF w(*f.ctx);
        ComposeProgram(w, *f.ctx);
        bool saved = false;
        w.runModal = [&](QDialog &d) -> int {
            if (auto *p = qobject_cast<TPrintPreviewF *>(&d))
                saved = p->pane()->saveAsPdf(m_pdf);
            return int(QDialog::Rejected);
        };
        w.setPlannerDate(kDay);
        w.menuAction("N63")->trigger();
        QVERIFY(saved);
        const QStringList pages = pdfPages(m_pdf);
        QVERIFY2(pages.size() > 1, qPrintable(pages.join(" | ")));
        QString rest = pages.last();
        // What is left of the last page without its closing lines and its page number.
        rest.remove(QRegularExpression(QStringLiteral("Отчёт составил: _+")));
        rest.remove(QRegularExpression(QStringLiteral("Напечатано \\S+ \\S+")));
        rest.remove(QRegularExpression(QStringLiteral("\\b%1\\b").arg(pages.size())));
        QVERIFY2(!rest.trimmed().isEmpty(), qPrintable(pages.last()));
        const QString all = pages.join(' ');
        expectAll(all, {"Гостья 1 ", QString("Гостья %1 ").arg(visits), "Отчёт составил", "Напечатано"});
        QVERIFY2(pages.last().contains("Напечатано"), qPrintable(pages.last()));
    }

    void daySpecialReport()
    {
        QVERIFY(FillDaySpecialReport(db(), kDay));
        const QString text = reportText(ReportKind::SummaryDayAdvanced);
        expectAll(text, {"Оказанные услуги за 14.06.2024", "Анна Петрова Стрижка женская", "1 500,00",
                         "Борис Смирнов Стрижка женская", "2 1 600,00 200,00 3 200,00", "Итого 4 700,00"});
        QVERIFY2(!text.contains("Укладка вечерняя"), qPrintable(text)); // not marked for the report
    }

    // Each report's HTML is what its template makes of the data module's rows copied whole, row
    // by row, from the datasets: reading only the columns a template prints changes nothing.
    void reportsReadTheDatasetsAsTheyAre_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("record") << int(ReportKind::Record);
        QTest::newRow("questionnaire") << int(ReportKind::Anketa);
        QTest::newRow("day") << int(ReportKind::SummaryDay);
        QTest::newRow("day, the report's services") << int(ReportKind::SummaryDayAdvanced);
    }
    void reportsReadTheDatasetsAsTheyAre()
    {
        QFETCH(int, kind);
        QVERIFY(FillRecordReport(db(), int(m_record)));
        QCOMPARE(FillDayWorksReport(*f.ctx, kDay), DayReportFill::Ready);
        QVERIFY(FillDaySpecialReport(db(), kDay));
        QString error;
        const std::optional<PreparedReport> report = PrepareReportHtml(*f.ctx, ReportKind(kind), &error);
        QVERIFY2(report, qPrintable(error));

        ReportData whole;
        for (const auto &[name, source] : {std::pair{"RECORDS", "Q_FRECORDS"}, std::pair{"WORKS", "Q_FWORKS"},
                                           std::pair{"MATERIALS", "Q_FMATERIALS"}, std::pair{"FDAYWORKS", "Q_FDAYWORKS"},
                                           std::pair{"DAYREPORT", "DAYREPORT"},
                                           std::pair{"FDAYWORKS_AND_SPECIAL_SERVICES",
                                                     "Q_FDAYWORKS_AND_SPECIAL_SERVICES"}}) {
            const SqlDataset &ds = db().ds(source);
            const ReportDataSet kept = ReportRowsOf(ds);
            ReportDataSet rows;
            rows.fields = kept.fields;
            rows.types = kept.types;
            if (ds.isOpen() && ds.model())
                for (int r = 0; r < ds.recordCount(); ++r) {
                    const QSqlRecord record = ds.model()->record(r);
                    QVariantList row;
                    for (int c = 0; c < record.count(); ++c)
                        row << record.value(c);
                    rows.rows << row;
                }
            QCOMPARE(kept.rowCount(), int(rows.rows.size()));
            whole.addDataSet(name, rows);
        }
        whole.addVariables("RecordViewCustom", SalonVariables(f.ctx->settings()));
        whole.addVariables("RecordViewCustomDayWorks", DayVariables(DayReportTotals(db())));
        ReportTemplate t;
        QVERIFY2(t.parse(ShippedReportTemplate(ReportKind(kind)), &error), qPrintable(error));
        const std::optional<QString> expected = t.fill(whole, f.ctx->clock().now(), &error);
        QVERIFY2(expected, qPrintable(error));
        QCOMPARE(report->html, *expected);
        QVERIFY(report->html.contains(ReportKind(kind) == ReportKind::Anketa ? "Анкета" : "Салон «Бархат»"));
    }

    void anketaAndTheSalonVariables()
    {
        f.ctx->settings().setText("eSalonPhone", QString());
        const QString text = reportText(ReportKind::Anketa);
        expectAll(text, {"Салон «Бархат»", "Анкета клиента", "Тверь ул. Ленина, 5", "Фамилия, имя, отчество"});
        QVERIFY2(!text.contains("+7 495"), qPrintable(text));
    }

    // The templates live in Reports/ of the home folder: a missing one is written from the
    // shipped copy, an edited one is what prints, a broken one is reported with its file.
    void templatesInTheHomeFolder()
    {
        const QString path = templatePath(ReportKind::Anketa);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!reportText(ReportKind::Anketa).startsWith("no report"));
        QCOMPARE(QString::fromUtf8(test::readFile(path)), ShippedReportTemplate(ReportKind::Anketa));

        QFile edited(path);
        QVERIFY(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
        edited.write("<html><body><h1>Наша анкета: {{salon_name}}</h1>{{input_summ}}|{{day}}|</body></html>");
        edited.close();
        const QString text = reportText(ReportKind::Anketa);
        QVERIFY2(text.contains("Наша анкета: Салон «Бархат»"), qPrintable(text));
        QVERIFY2(!text.contains("Фамилия"), qPrintable(text));
        QVERIFY2(text.contains("||"), qPrintable(text)); // no day report yet: the day variables are empty
    }

    void brokenOrUnwritableTemplateSaysWhichFile()
    {
        TPrintPreviewF preview(*f.ctx);
        int shown = 0;
        preview.runModal = [&](QDialog &) { return ++shown, int(QDialog::Rejected); };

        QVERIFY(QDir().mkpath(f.home->filePath("Reports")));
        QFile broken(templatePath(ReportKind::SummaryDay));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<html><body>\n<h1>{{day}}</h1>\n{{#DAYREPORT}}{{master_nmae}}{{/DAYREPORT}}\n</body></html>");
        broken.close();
        QCOMPARE(FillDayWorksReport(*f.ctx, kDay), DayReportFill::Ready);
        f.msgs->entries.clear();
        QVERIFY(!preview.ShowReport(ReportKind::SummaryDay));
        QCOMPARE(shown, 0);
        QCOMPARE(f.msgs->entries.size(), size_t(1));
        QCOMPARE(f.msgs->entries.front().kind, int(MsgWarning));
        QCOMPARE(f.msgs->entries.front().text,
                 ReportFailedText(templatePath(ReportKind::SummaryDay),
                                  "строка 3: нет поля или переменной «master_nmae» (блок «DAYREPORT»)"));

        // Reports/ is a file: the missing template can be neither read nor written.
        QDir(f.home->filePath("Reports")).removeRecursively();
        QFile blocker(f.home->filePath("Reports"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        f.msgs->entries.clear();
        QVERIFY(!preview.ShowReport(ReportKind::Record));
        QCOMPARE(shown, 0);
        QCOMPARE(f.msgs->entries.size(), size_t(1));
        QVERIFY2(f.msgs->entries.front().text.startsWith(
                     ReportFailedText(templatePath(ReportKind::Record), "не удалось создать папку")),
                 qPrintable(f.msgs->entries.front().text));
    }

    void dayReportNeedsThePaymentKinds()
    {
        f.ctx->settings().setFinanceIndex("cbPaymentCert", -1);
        f.msgs->entries.clear();
        QCOMPARE(FillDayWorksReport(*f.ctx, kDay), DayReportFill::PaymentKindsMissing);
        QCOMPARE(f.msgs->entries.size(), size_t(1));
        QCOMPARE(f.msgs->entries.front().text, kPaymentKindsMissingText);
        QCOMPARE(f.msgs->entries.front().kind, int(MsgPlain));
        QCOMPARE(DayReportTotals(db()), QStringList()); // no day report ran
    }

    // The preview window shows the report in pages; "Печать" goes through the printer dialog,
    // "Закрыть" returns; the pages save as a PDF.
    void previewWindow()
    {
        TPrintPreviewF preview(*f.ctx);
        QCOMPARE(preview.windowTitle(), QString("Предпросмотр"));
        const QList<ModuleInfo> &modules = f.ctx->modules().rows();
        QVERIFY(std::any_of(modules.cbegin(), modules.cend(), [](const ModuleInfo &m) { return m.title == "Печать отчетов"; }));
        QVERIFY(preview.frxPreview1());
        QCOMPARE(preview.frxPreview1()->objectName(), QString("frxPreview1"));
        auto *print = preview.findChild<QToolButton *>("ToolButton1");
        auto *close = preview.findChild<QToolButton *>("ToolButton2");
        QVERIFY(print && close);
        QCOMPARE(print->text(), QString("Печать"));
        QCOMPARE(close->text(), QString("Закрыть"));

        QVERIFY(FillRecordReport(db(), int(m_record)));
        QStringList dialogs;
        int pages = 0;
        preview.runModal = [&](QDialog &d) {
            dialogs << d.objectName() + "|" + d.windowTitle();
            if (&d == &preview) {
                pages = preview.pane()->pageCount();
                print->click(); // the printer dialog, cancelled below
                close->click();
                return int(QDialog::Rejected);
            }
            return int(QDialog::Rejected);
        };
        QVERIFY(preview.ShowReport(ReportKind::Record));
        QCOMPARE(dialogs.size(), 2);
        QCOMPARE(dialogs.at(0), QString("TPrintPreviewF|Предпросмотр"));
        QVERIFY2(dialogs.at(1).endsWith("|Печать"), qPrintable(dialogs.at(1)));
        QVERIFY(pages >= 1);
        QVERIFY(preview.ReportBlankClientAnketa());
        QCOMPARE(preview.ReportBlankClientAnketa()->templatePath, templatePath(ReportKind::Record));

        QVERIFY(preview.pane()->saveAsPdf(m_pdf));
        const QString text = pdfText(m_pdf);
        expectAll(text, {"Акт выполненных работ", "Иванова Мария", "Укладка вечерняя"});
    }

    // On a server every statement is a round trip: the day report's entry reads the day once,
    // writes its staff lines, and fills the template from what it read, its lines read once.
    void dayReportEntryRunsEachStatementOnce()
    {
        signInWith({"canOtherBrowseReports"});
        TMainF w(*f.ctx);
        ComposeProgram(w, *f.ctx);
        w.setPlannerDate(kDay);
        QStringList shown;
        w.runModal = [&](QDialog &d) -> int {
            if (auto *p = qobject_cast<TPrintPreviewF *>(&d); p && p->ReportBlankClientAnketa())
                shown << p->ReportBlankClientAnketa()->document->toPlainText().simplified();
            return int(QDialog::Rejected);
        };
        QStringList statements;
        sql().setStatementObserver([&statements](const QString &s, const QVariantList &, qint64) {
            // The transaction's own statements and the question whether one is open are the same
            // for every write; the rights check reads the user.
            static const QRegularExpression control("^\\s*(BEGIN|COMMIT|ROLLBACK|SAVEPOINT|RELEASE)\\b|@@in_transaction",
                                                    QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression what("^\\s*(\\w+)\\b.*?\\b(?:FROM|INTO)\\s+[`\"]?(\\w+)",
                                                 QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::DotMatchesEverythingOption);
            if (control.match(s).hasMatch())
                return;
            const QRegularExpressionMatch m = what.match(s);
            const QString kind = m.hasMatch() ? m.captured(1).toUpper() + " " + m.captured(2) : s.simplified();
            if (kind != "SELECT users")
                statements << kind;
        });
        const auto stopWatching = qScopeGuard([this] { sql().setStatementObserver({}); });
        for (int run = 0; run < 2; ++run) {
            statements.clear();
            w.menuAction("N63")->trigger();
            QCOMPARE(statements,
                     (QStringList{"SELECT records", "DELETE dayreport", "INSERT dayreport", "SELECT dayreport"}));
        }
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.at(1).contains("Итог выполненных работ за 14.06.2024"), qPrintable(shown.at(1)));
        QVERIFY(f.msgs->entries.empty());
    }

    // The main menu's report entries and the visit window's "Печать", as the program registers
    // them, fill their data and show the preview on their report.
    void entriesOfTheProgramOpenThePreview()
    {
        signInWith({"canOtherBrowseReports", "canRecordsPrint", "canAppChangeSettings"});
        TMainF w(*f.ctx);
        ComposeProgram(w, *f.ctx);
        TClientServicesF *visit = AttachVisitWindow(*f.ctx, w);
        visit->showModal = [](TClientServicesF &v) { v.show(); };
        QStringList shown;
        w.runModal = [&](QDialog &d) -> int {
            if (auto *p = qobject_cast<TPrintPreviewF *>(&d)) {
                if (!p->ReportBlankClientAnketa() || p->pane()->pageCount() < 1)
                    shown << "an empty preview";
                else
                    shown << QFileInfo(p->ReportBlankClientAnketa()->templatePath).fileName() + ": "
                            + p->ReportBlankClientAnketa()->document->toPlainText().simplified();
            } else if (auto *settings = qobject_cast<TSettingsF *>(&d)) {
                shown << "settings: " + settings->currentPageName();
            } else {
                shown << d.objectName();
            }
            return int(QDialog::Rejected);
        };
        w.setPlannerDate(kDay);

        w.menuAction("N63")->trigger();
        w.menuAction("N65")->trigger();
        w.menuAction("N36")->trigger();
        w.ShowRecordWindow(int(m_record));
        QVERIFY(visit->isVisible());
        visit->findChild<QToolButton *>("iPrint")->click();
        QCOMPARE(shown.size(), 4);
        const QList<QStringList> expected{
            {"summary_day.html: ", "Итог выполненных работ за 14.06.2024", "Наличные 16 775,00 руб."},
            {"summary_day_advanced.html: ", "Оказанные услуги за 14.06.2024", "Борис Смирнов Стрижка женская"},
            {"anketa.html: ", "Салон «Бархат»", "Анкета клиента"},
            {"record.html: ", "Акт выполненных работ № " + QString::number(m_record), "Иванова Мария"},
        };
        for (int i = 0; i < expected.size(); ++i) {
            QString text = shown.at(i);
            text.replace(QChar(0x00A0), ' ');
            QVERIFY2(text.startsWith(expected[i][0]), qPrintable(text));
            expectAll(text, expected[i].mid(1));
        }
        QVERIFY(f.msgs->entries.empty());

        // A payment kind not chosen: the message, then the settings on their price page.
        shown.clear();
        f.ctx->settings().setFinanceIndex("cbPaymentECash", -1);
        w.menuAction("N63")->trigger();
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{kPaymentKindsMissingText});
        QCOMPARE(shown, QStringList{"settings: tabSetPrice"});

        // Without the right to print records the visit's "Печать" says so and shows nothing.
        shown.clear();
        f.msgs->clear();
        signInWith({"canOtherBrowseReports"});
        visit->findChild<QToolButton *>("iPrint")->click();
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{f.ctx->vars.NoRightsMessage});
        QVERIFY(shown.isEmpty());
        visit->close();

        // A new visit before its client is chosen has no record yet: it says so and prints nothing.
        signInWith({"canRecordsPrint"});
        f.msgs->clear();
        TClientServicesF *fresh = AttachVisitWindow(*f.ctx, w);
        fresh->findChild<QToolButton *>("iPrint")->click();
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{kNothingToPrintText});
        QVERIFY(shown.isEmpty());
    }

    // Where a report's HTML may be cut for its first page: only after an element of the body's
    // own level, far enough in, and never in a document that leaves an element for the parser
    // to close.
    void firstPagesCut_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("minChars");
        QTest::addColumn<QString>("before"); // what the HTML holds up to the cut; empty: no cut
        const QString head = "<html><head><style>td { color: red; }</style></head><body>";
        QTest::newRow("after the first table far enough in")
            << head + "<h1>A</h1><table><tr><td>1</td></tr></table><p>x</p></body></html>" << int(head.size()) + 12
            << head + "<h1>A</h1><table><tr><td>1</td></tr></table>";
        QTest::newRow("never inside a table, nested ones included")
            << head + "<table><tr><td><table><tr><td>1</td></tr></table></td></tr></table><h2>B</h2></body></html>"
            << int(head.size()) + 30 << head + "<table><tr><td><table><tr><td>1</td></tr></table></td></tr></table>";
        QTest::newRow("empty elements and comments with tags do not count")
            << head + "<p>a<br>b<img src=\"x.png\"/></p><!-- </p> --><p>c</p></body></html>" << 10
            << head + "<p>a<br>b<img src=\"x.png\"/></p>";
        QTest::newRow("a bare < and a > in an attribute are no tags")
            << head + "<p title=\"a>b\">1 < 2</p><p>c</p></body></html>" << int(head.size()) + 5
            << head + "<p title=\"a>b\">1 < 2</p>";
        QTest::newRow("an element the parser must close: no cut")
            << head + "<p>a<p>b</body></html>" << 10 << QString();
        QTest::newRow("the body ends before the minimum: no cut")
            << head + "<p>a</p></body></html>" << 10000 << QString();
        QTest::newRow("no body: no cut") << QString("<p>a</p><p>b</p>") << 1 << QString();
    }
    void firstPagesCut()
    {
        QFETCH(QString, html);
        QFETCH(int, minChars);
        QFETCH(QString, before);
        const qsizetype cut = FirstPagesCut(html, minChars);
        if (before.isEmpty())
            QCOMPARE(cut, qsizetype(-1));
        else
            QCOMPARE(html.left(cut), before);
    }

    // The preview draws only the part of a page that is exposed: whatever part that is (inside a
    // table, across a page's edge and the gap between sheets, at any zoom), it shows there what
    // drawing the whole view shows.
    void previewDrawsAnExposedPartAsTheWhole_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("scroll");
        QTest::addColumn<QRect>("part");
        QTest::newRow("a band through the first table") << 1.0 << 0 << QRect(0, 180, 700, 37);
        QTest::newRow("a small square inside the cells") << 1.0 << 0 << QRect(233, 301, 41, 29);
        QTest::newRow("across two sheets, zoomed in") << 1.7 << 1800 << QRect(50, 120, 500, 300);
        QTest::newRow("a strip at the bottom, zoomed out") << 0.55 << 0 << QRect(0, 430, 700, 70);
    }
    void previewDrawsAnExposedPartAsTheWhole()
    {
        QFETCH(double, zoom);
        QFETCH(int, scroll);
        QFETCH(QRect, part);
        QString html = "<html><body><h1>Отчет</h1>";
        for (int t = 0; t < 3; ++t) {
            html += "<h2>Мастер " + QString::number(t) + "</h2><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                    "width=\"100%\" style=\"border-collapse: collapse;\">";
            for (int r = 0; r < 40; ++r)
                html += QString("<tr><td>%1</td><td>Клиент %2</td><td align=\"right\">1 500,00</td></tr>").arg(r).arg(t * 100 + r);
            html += "</table>";
        }
        html += "</body></html>";
        DocumentPreview preview;
        preview.resize(720, 520);
        std::shared_ptr<QTextDocument> document = NewPagedDocument();
        document->setHtml(html);
        preview.setDocument(document);
        preview.setZoom(zoom);
        preview.show();
        QCoreApplication::processEvents();
        preview.verticalScrollBar()->setValue(scroll);
        QWidget *view = preview.viewport();
        QVERIFY(view->rect().contains(part));
        const QImage whole = view->grab().toImage();
        QImage partImage(part.size() * view->devicePixelRatioF(), whole.format());
        partImage.setDevicePixelRatio(view->devicePixelRatioF());
        partImage.fill(Qt::magenta);
        view->render(&partImage, QPoint(), QRegion(part));
        const QImage expected = whole.copy(QRect(part.topLeft() * view->devicePixelRatioF(), partImage.size()));
        QCOMPARE(partImage.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
        // Something of the report is in the part: not only the page's white or the grey around it.
        const QImage drawn = partImage.convertToFormat(QImage::Format_RGB32);
        int dark = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                dark += qGray(drawn.pixel(x, y)) < 80;
        QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
    }

    // A long report in the preview: the first page shows from the HTML's first part at once, the
    // whole is read and laid out while the window waits, the page count growing to the whole's
    // own count and never past it; every page on screen and on paper is the page of the document
    // laid out in one go, and printing before the whole is read prints the whole.
    void previewLaysOutTheRestInTheBackground()
    {
        QString html = "<html><body><h1>Отчет</h1>";
        for (int t = 0; t < 6; ++t) {
            html += "<h2>Мастер " + QString::number(t) + "</h2><table border=\"1\" cellpadding=\"3\" width=\"100%\">";
            for (int r = 0; r < 60; ++r)
                html += QString("<tr><td>%1</td><td>Клиент %2</td><td align=\"right\">1 500,00</td></tr>").arg(r).arg(t * 100 + r);
            html += "</table>";
        }
        html += "</body></html>";
        const std::shared_ptr<QTextDocument> reference = NewPagedDocument();
        reference->setHtml(html);
        const int pages = reference->pageCount();
        QVERIFY(pages > 4);
        auto pageImage = [](QTextDocument &d, int page) {
            QImage image(600, 850, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.translate(0, -page * d.pageSize().height());
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, page * d.pageSize().height(), d.pageSize().width(), d.pageSize().height());
            d.documentLayout()->draw(&painter, context);
            return image;
        };

        DocumentPreview preview;
        QList<int> seen;
        connect(&preview, &DocumentPreview::pagesChanged, &preview, [&] { seen << preview.pageCount(); });
        preview.setHtml(html);
        QVERIFY(preview.document());
        QVERIFY(preview.document()->characterCount() < reference->characterCount());
        QCOMPARE(preview.pageCount(), 1);
        QCOMPARE(pageImage(*preview.document(), 0), pageImage(*reference, 0));
        preview.resize(800, 600);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // Closed before the rest is read, the preview reads nothing more: the rest would take
        // the time of whatever the user does next. Shown again, it goes on.
        QVERIFY(!preview.layoutDone());
        preview.hide();
        const QTextDocument *hidden = preview.document();
        const int hiddenPages = preview.pageCount();
        QTest::qWait(10 * 30);
        QCOMPARE(preview.document(), hidden);
        QCOMPARE(preview.pageCount(), hiddenPages);
        QVERIFY(!preview.layoutDone());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QTRY_VERIFY_WITH_TIMEOUT(preview.layoutDone(), 20000);
        QCOMPARE(preview.document()->toPlainText(), reference->toPlainText());
        QCOMPARE(preview.pageCount(), pages);
        for (int i = 0; i < seen.size(); ++i) {
            QVERIFY2(seen[i] >= 1 && seen[i] <= pages, qPrintable(QString::number(seen[i])));
            QVERIFY(i == 0 || seen[i] >= seen[i - 1]);
        }
        for (int p = 0; p < pages; ++p)
            QVERIFY2(pageImage(*preview.document(), p) == pageImage(*reference, p), qPrintable(QString::number(p)));

        // Asked for at once, the whole is there; the pane prints it.
        PreviewPane pane(*f.ctx, PreviewPane::Kind::Document);
        pane.setHtml(html, "Отчет");
        QCOMPARE(pane.pageCount(), 1);
        QVERIFY(pane.saveAsPdf(m_pdf));
        const QString text = pdfText(m_pdf);
        expectAll(text, {"Мастер 0", "Клиент 59", "Мастер 5", "Клиент 559"});
        QCOMPARE(pane.document()->toPlainText(), reference->toPlainText());
    }

    // The grids' print buttons: the low-stock list and the work count open the print settings
    // over their grid, which print what the grid shows once a printer is chosen; the client
    // history prints the rows its search left, as the grid shows them.
    void gridPrintButtons()
    {
        QStringList seen;
        auto printIntoPdf = [&](QDialog &d) -> int {
            if (auto *g = qobject_cast<GridPrintDialog *>(&d)) {
                seen << g->windowTitle() + QString(" (%1)").arg(g->pane()->pageCount());
                g->findChild<QToolButton *>("bPrint")->click();
                return g->result();
            }
            if (auto *printer = qobject_cast<QPrintDialog *>(&d)) {
                printer->printer()->setOutputFormat(QPrinter::PdfFormat);
                printer->printer()->setOutputFileName(m_pdf);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        };

        const qint64 category = insert("mcategories", {{"sname", "Уход"}});
        const qint64 store = insert("stores", {{"sname", "Склад"}});
        // A name far wider than its grid column: the print settings size the column to it.
        insert("materials", {{"sname", "Маска для волос восстанавливающая с кератином"}, {"icount", 2},
                             {"unit_sell", "шт."}, {"price", 990},
                             {"id_category", category}, {"id_store", store}});
        insert("materials", {{"sname", "Лак сильной фиксации"}, {"icount", 40}, {"unit_sell", "шт."},
                             {"id_category", category}, {"id_store", store}});
        TProductRemindersF remainders(*f.ctx);
        remainders.runModal = printIntoPdf;
        auto *print = remainders.findChild<QPushButton *>("bPrint");
        QCOMPARE(print->text(), QString("Распечатать"));
        QVERIFY(!print->isEnabled());
        remainders.findChild<QRadioButton *>("sRadioButton1")->setChecked(true);
        QCOMPARE(remainders.showRemainders(), 2); // the mask and the shampoo of the visit
        QVERIFY(print->isEnabled());
        QVERIFY(remainders.bPrintClick());
        QCOMPARE(seen, QStringList{"Печать (1)"});
        QString text = pdfText(m_pdf);
        expectAll(text, {"Товарные остатки", "Наименование", "Маска для волос восстанавливающая с кератином 990,00",
                         "Шампунь восстанавливающий"});
        QVERIFY2(!text.contains("Лак"), qPrintable(text));

        seen.clear();
        QFile::remove(m_pdf);
        TMasterWorkCountF workCount(*f.ctx);
        workCount.runModal = printIntoPdf;
        workCount.show();
        QAction *settings = workCount.findChild<QAction *>("N2");
        QCOMPARE(settings->text(), QString("Настройки печати..."));
        QVERIFY(settings->isEnabled());
        settings->trigger();
        QCOMPARE(seen, QStringList{"Объем выполненных работ: предварительный просмотр (1)"});
        expectAll(pdfText(m_pdf), {"Печать", "Иванова Мария", "Соколова Ольга", "Анна Петрова"});
        workCount.close();

        TClientServicesHistoryF history(*f.ctx);
        QVERIFY(history.StartFor(int(m_client), "Иванова Мария"));
        history.findChild<QLineEdit *>("eFind")->setText("укладка");
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(m_pdf);
        QVERIFY(PrintGrid(*history.findChild<QTableView *>("GridWorks"), "Печать", pdf));
        text = pdfText(m_pdf);
        expectAll(text, {"Дата", "Наименование услуги", "Стоимость", "Мастер",
                         "14.06.2024 10:00 Укладка вечерняя 2 500,00 0 Анна Петрова"});
        QVERIFY2(!text.contains("Стрижка"), qPrintable(text));
        auto *historyPrint = history.findChild<QPushButton *>("bPrint");
        QCOMPARE(historyPrint->text(), QString("Печать"));
    }

    // "Начисления зарплат" › "Печать" before "Показать начисления": the grid shows no list, so
    // the window says there is nothing to print yet; no printer dialog, and no printer blamed.
    void salaryPrintBeforeAnyListSaysSo()
    {
        signInWith({"canMastersSalaryBrowse"});
        TMainF w(*f.ctx);
        ComposeProgram(w, *f.ctx);
        QStringList dialogs;
        f.ctx->openers().runModal = [&](QDialog &d) {
            dialogs << d.metaObject()->className();
            return int(QDialog::Rejected);
        };
        w.runModal = [&](QDialog &d) {
            if (auto *salary = qobject_cast<TSalaryF *>(&d)) {
                salary->show();
                salary->sButton4->click();
                salary->close();
            }
            return int(QDialog::Rejected);
        };
        f.msgs->clear();
        w.menuAction("miSalary")->trigger();
        QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs.join(", ")));
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{SalaryNothingToPrintText()});
        QVERIFY(f.msgs->texts(MsgWarning).isEmpty());
        QVERIFY(!test::errorsText(*f.ctx).contains("Не удалось напечатать"));

        // A grid shown without a list anywhere else is refused the same way by the shared print.
        QTableView empty;
        QVERIFY(!PrintGrid(*f.ctx, empty, "Пусто"));
        QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs.join(", ")));
        QCOMPARE(f.msgs->texts(MsgPlain).last(), GridNothingToPrintText("Пусто"));
    }

    // The grids' direct prints (the incomes, the costs, the salary history, the client history)
    // reach the printer dialog whether or not the computer has a default printer, and print what
    // the grid shows on the printer or into the PDF file chosen there.
    void listPrintsGoThroughThePrinterDialog()
    {
        QStringList dialogs;
        f.ctx->openers().runModal = [&](QDialog &d) -> int {
            auto *dialog = qobject_cast<QPrintDialog *>(&d);
            dialogs << (dialog ? QString("QPrintDialog") : d.objectName());
            if (!dialog)
                return int(QDialog::Rejected);
            QFile::remove(m_pdf);
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(m_pdf);
            return int(QDialog::Accepted);
        };
        auto printed = [&](QAbstractButton *button, const QStringList &parts) {
            dialogs.clear();
            f.msgs->clear();
            button->click();
            QCOMPARE(dialogs, QStringList{"QPrintDialog"});
            QVERIFY2(f.msgs->entries.empty(), qPrintable(f.msgs->texts(MsgWarning).join('\n')));
            expectAll(pdfText(m_pdf), parts);
        };

        insert("finances", {{"title", "Продажа абонемента"}, {"summ", 4321}, {"sdate", at(kDay, 10)}, {"active", true}});
        insert("costs", {{"title", "Аренда помещения"}, {"summ", 25000}, {"sdate", at(kDay, 11)}, {"active", true}});
        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        main.miCostsClick();
        auto *money = main.findChild<TCostsF *>("TCostsF");
        QVERIFY(money);
        money->showTab("tabFinances");
        printed(money->findChild<QToolButton *>("ToolButton23"), {"Печать", "Продажа абонемента", "4 321,00"});
        money->showTab("tabCosts");
        printed(money->findChild<QToolButton *>("ToolButton5"), {"Печать", "Аренда помещения", "25 000,00"});
        money->close();

        const qint64 anna = test::scalarInt(db().database(), "SELECT id FROM masters WHERE sname = ?", {"Анна Петрова"});
        insert("salary", {{"master_id", anna}, {"salary", 7350}, {"sdate", at(kDay.addDays(-13), 0)},
                          {"sdate2", at(kDay.addDays(-3), 0)}, {"comment", "Работы за июнь"}});
        TSalaryF salary(*f.ctx);
        salary.show();
        salary.fillMasters();
        salary.setAllChecked(true);
        salary.sButton1Click();
        printed(salary.sButton4, {"История начислений", "Анна Петрова", "Работы за июнь"});

        TClientServicesHistoryF history(*f.ctx);
        QVERIFY(history.StartFor(int(m_client), "Иванова Мария"));
        printed(history.findChild<QPushButton *>("bPrint"), {"Укладка вечерняя", "Стрижка женская"});

        // Cancelled: nothing printed, nothing told.
        f.ctx->openers().runModal = [&](QDialog &) { return int(QDialog::Rejected); };
        QFile::remove(m_pdf);
        f.msgs->clear();
        salary.sButton4->click();
        QVERIFY(!QFile::exists(m_pdf));
        QVERIFY(f.msgs->entries.empty());
    }
};

VELVENA_TEST_MAIN(TestPrintReports)
#include "tst_printreports.moc"
