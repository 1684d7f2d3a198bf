// The day planner's printout, made the way a salon makes it in the morning: "Дополнительно" ›
// "Печать..." of the main window, the printer set to a PDF file, and the file read back with
// pdftotext (word boxes). Each visit must be there whole and in its place: its client's name in
// its staff member's column, level with its start time on the time scale, with the first line of
// its text. VELVENA_PLANNER_PRINT_KEEP=<folder> keeps the PDFs for a look by eye.
#include "GenData.h"
#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "mainwindow/MainWindow.h"
#include "planner/PlannerModel.h"
#include "shell/Composition.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <cmath>

using namespace velvena;

namespace {

struct Word {
    QString text;
    QRectF box;
};
struct Page {
    QSizeF size;
    QList<Word> words;
};

// Every page of a PDF with the words on it and their boxes, as pdftotext finds them.
QList<Page> pdfPages(const QString &pdf, QString &why)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                          QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        why = QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    QList<Page> pages;
    QXmlStreamReader xml(p.readAllStandardOutput());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        const auto num = [&a](const char *name) { return a.value(QLatin1String(name)).toDouble(); };
        if (xml.name() == QLatin1String("page")) {
            pages.append({QSizeF(num("width"), num("height")), {}});
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty()) {
            const QRectF box(QPointF(num("xMin"), num("yMin")), QPointF(num("xMax"), num("yMax")));
            pages.last().words.append({xml.readElementText(), box});
        }
    }
    if (xml.hasError())
        why = xml.errorString();
    return pages;
}

// One visit as the database holds it.
struct Visit {
    QString staff;
    QString client;
    QString start; // "9:30", as the time scale writes it
    QString firstLine;
};

const QRegularExpression kTime(QStringLiteral("^\\d{1,2}:\\d\\d$"));

// Where a name of several words stands on a page: the box around its words in a row, on one line.
QList<QRectF> find(const Page &page, const QString &name)
{
    const QStringList parts = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<QRectF> found;
    for (int i = 0; i + parts.size() <= page.words.size(); ++i) {
        QRectF box = page.words[i].box;
        bool match = true;
        for (int k = 0; k < parts.size() && match; ++k) {
            const Word &w = page.words[i + k];
            match = w.text == parts[k] && std::abs(w.box.center().y() - box.center().y()) < 2;
            box |= w.box;
        }
        if (match)
            found.append(box);
    }
    return found;
}

// What a page says about its visits: the staff names in its header, and for a point, the staff
// column and the time of the row it lies in.
struct PageReading {
    QList<QPair<QString, QRectF>> staff; // name, box in the header
    QList<Word> times;                   // the time scale, both sides

    PageReading(const Page &page, const QStringList &staffNames)
    {
        for (const Word &w : page.words)
            if (kTime.match(w.text).hasMatch())
                times.append(w);
        const double firstTime = times.isEmpty() ? page.size.height() : std::min_element(times.cbegin(), times.cend(),
            [](const Word &a, const Word &b) { return a.box.top() < b.box.top(); })->box.top();
        for (const QString &name : staffNames)
            for (const QRectF &box : find(page, name))
                if (box.bottom() <= firstTime)
                    staff.append({name, box});
    }
    QString staffAt(QPointF at) const
    {
        QString best;
        double distance = 1e9;
        for (const auto &[name, box] : staff)
            if (std::abs(box.center().x() - at.x()) < distance) {
                distance = std::abs(box.center().x() - at.x());
                best = name;
            }
        return best;
    }
    // The time on the scale whose row holds `y`: the nearest label above or level with it.
    QString timeAt(double y) const
    {
        QString best;
        double distance = 1e9;
        for (const Word &w : times) {
            const double d = y - w.box.top();
            if (d >= -1 && d < distance) {
                distance = d;
                best = w.text;
            }
        }
        return best;
    }
};

} // namespace

class TestPlannerPrint : public QObject {
    Q_OBJECT
    test::AppFixture f;
    std::unique_ptr<TMainF> w;
    QString m_pdfFolder;

    Database &sql() { return f.db().database(); }

    void openWindow()
    {
        w = std::make_unique<TMainF>(*f.ctx);
        ComposeProgram(*w, *f.ctx);
        w->resize(1366, 768);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    // "Печать..." with the print dialog answered: A4 as the dialog offers it (upright), into a file.
    QString printToPdf(const QString &name)
    {
        const QString file = (m_pdfFolder.isEmpty() ? f.home->path() : m_pdfFolder) + QLatin1Char('/') + name;
        QFile::remove(file);
        bool asked = false;
        w->runModal = [&](QDialog &dlg) {
            auto *print = qobject_cast<QPrintDialog *>(&dlg);
            if (!print)
                return int(QDialog::Rejected);
            asked = true;
            // The salon's paper, whatever the machine's locale would choose.
            print->printer()->setPageSize(QPageSize(QPageSize::A4));
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(file);
            return int(QDialog::Accepted);
        };
        QAction *action = w->menuAction(QStringLiteral("N30"));
        if (!action)
            return QString();
        action->trigger();
        return asked && QFile::exists(file) ? file : QString();
    }

    QList<Visit> visitsOn(const QDate &day)
    {
        QList<Visit> out;
        QSqlQuery q;
        if (!sql().exec(QStringLiteral("SELECT m.sname, r.title, r.sdate, r.description FROM records r "
                                       "JOIN masters m ON m.id = r.id_master WHERE r.sdate >= ? AND r.sdate < ?"),
                        {SqlDialect::dateTimeToDb(QDateTime(day, QTime(0, 0))),
                         SqlDialect::dateTimeToDb(QDateTime(day.addDays(1), QTime(0, 0)))},
                        &q))
            return out;
        while (q.next()) {
            const QTime t = SqlDialect::dateTimeFromDb(q.value(2)).time();
            out.append({q.value(0).toString(), q.value(1).toString(), t.toString(QStringLiteral("H:mm")),
                        q.value(3).toString().section(QLatin1Char('\n'), 0, 0).trimmed()});
        }
        return out;
    }

    // Every visit whole at its place on a page that names its staff member; no page without a
    // visit, every page with its time scale and staff names; nothing cut short.
    void expectReadable(const QString &pdf, const QList<Visit> &visits, const QStringList &staff, int *pageCount)
    {
        QString why;
        const QList<Page> pages = pdfPages(pdf, why);
        QVERIFY2(!pages.isEmpty(), qPrintable(why));
        *pageCount = int(pages.size());
        QList<PageReading> readings;
        for (const Page &page : pages)
            readings.append(PageReading(page, staff));
        QList<int> visitsOnPage(pages.size(), 0);
        QStringList missing;
        for (const Visit &v : visits) {
            bool found = false;
            for (int p = 0; p < pages.size() && !found; ++p) {
                const PageReading &r = readings[p];
                for (const QRectF &name : find(pages[p], v.client)) {
                    if (r.staffAt(name.center()) != v.staff || r.timeAt(name.center().y()) != v.start)
                        continue;
                    // The first line of the visit's text under its name, in the same column.
                    const QList<QRectF> lines = find(pages[p], v.firstLine);
                    found = std::any_of(lines.cbegin(), lines.cend(), [&](const QRectF &line) {
                        return line.top() > name.top() && line.top() < name.bottom() + name.height() * 2
                               && std::abs(line.left() - name.left()) < name.height() * 2;
                    });
                    if (found)
                        ++visitsOnPage[p];
                    if (found)
                        break;
                }
            }
            if (!found)
                missing << QStringLiteral("%1 %2 у %3 (%4)").arg(v.start, v.client, v.staff, v.firstLine);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 of %2 visits not readable: %3")
                                                   .arg(missing.size()).arg(visits.size())
                                                   .arg(missing.mid(0, 8).join(QStringLiteral("; ")))));
        for (int p = 0; p < pages.size(); ++p) {
            QVERIFY2(visitsOnPage[p] > 0, qPrintable(QStringLiteral("page %1 holds no visit").arg(p + 1)));
            QVERIFY2(!readings[p].times.isEmpty(), qPrintable(QStringLiteral("page %1 has no time scale").arg(p + 1)));
            QVERIFY2(!readings[p].staff.isEmpty(), qPrintable(QStringLiteral("page %1 names no staff").arg(p + 1)));
            for (const Word &word : pages[p].words)
                QVERIFY2(!word.text.contains(QChar(0x2026)),
                         qPrintable(QStringLiteral("page %1: \"%2\" is cut").arg(p + 1).arg(word.text)));
        }
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QFAIL("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh test installs it");
        m_pdfFolder = qEnvironmentVariable("VELVENA_PLANNER_PRINT_KEEP");
    }
    void cleanup()
    {
        w.reset();
        f.close();
    }

    // The generated salon's busiest day: 25 staff, 16 visits each, up to three at once. Every
    // staff member's column goes on paper at least as wide as on screen, over as many pages
    // across as it takes; the same day cut to three staff (one page's worth when squeezed)
    // loses no client's name either.
    void busyDayPrintsEveryVisitReadable_data()
    {
        QTest::addColumn<int>("staffShown");
        QTest::newRow("all 25 staff") << 25;
        QTest::newRow("the first three") << 3;
    }
    void busyDayPrintsEveryVisitReadable()
    {
        QFETCH(int, staffShown);
        const QDate day = GenDataBusiestDay();
        VELVENA_OPEN_APP(f, test::at(day, 8));
        GenDataOptions o;
        o.scale = 0.002;
        o.seed = 7;
        const GenDataResult generated = GenerateSalonData(f.db(), o);
        QVERIFY2(generated.ok, qPrintable(generated.error));
        f.ctx->settings().setIndex("cbShowTabOnRun", 1);
        openWindow();
        PlannerModel &model = *w->plannerModel();
        QCOMPARE(model.columnCount(), 25);
        QList<Visit> visits = visitsOn(day);
        QCOMPARE(visits.size(), 400);

        QStringList staff;
        for (const PlannerColumn &c : model.columns())
            staff << c.caption;
        if (staffShown < staff.size()) {
            // The masters filter, as the user ticks it: only the first staff members.
            auto *filter = w->findChild<QListWidget *>(QStringLiteral("lbMastersFilter"));
            QVERIFY(filter);
            QCOMPARE(filter->count(), staff.size());
            for (int i = 0; i < filter->count(); ++i)
                filter->item(i)->setCheckState(i < staffShown ? Qt::Checked : Qt::Unchecked);
            QCOMPARE(model.visibleColumns().size(), staffShown);
            staff = staff.mid(0, staffShown);
            visits.erase(std::remove_if(visits.begin(), visits.end(),
                                        [&staff](const Visit &v) { return !staff.contains(v.staff); }),
                         visits.end());
            QCOMPARE(visits.size(), 16 * staffShown);
        }
        const QString pdf = printToPdf(QStringLiteral("busy-%1.pdf").arg(staffShown));
        QVERIFY(!pdf.isEmpty());
        int pages = 0;
        expectReadable(pdf, visits, staff, &pages);
        if (QTest::currentTestFailed())
            return;
        // Spread across, not squeezed: no more staff on a page than their widths allow, and no
        // more pages than one a staff member.
        QVERIFY2(pages > 1 && pages <= staffShown, qPrintable(QString::number(pages)));
    }

    // Three staff with a few visits from the morning to the last hour of the working day: one
    // page, every visit readable on it.
    void quietDayPrintsOnOnePage()
    {
        const QDate day(2026, 3, 5);
        VELVENA_OPEN_APP(f, test::at(day, 8));
        f.ctx->settings().setIndex("cbShowTabOnRun", 1);
        const QStringList staff{"Анна Смирнова", "Ольга Орлова", "Ирина Зайцева"};
        QList<Visit> visits;
        const struct {
            int staff, start, minutes;
            const char *client;
        } rows[] = {{0, 9 * 60, 60, "Кузнецова Анастасия"}, {0, 13 * 60 + 30, 90, "Журавлёва Светлана"},
                    {1, 11 * 60, 60, "Иванова Мария"},       {1, 20 * 60, 60, "Попова Ирина"},
                    {2, 10 * 60, 120, "Морозова Елена"},     {2, 15 * 60 + 30, 60, "Лебедева Дарья"}};
        QList<qint64> ids;
        for (int i = 0; i < staff.size(); ++i) {
            ids << test::insertRow(sql(), "masters", {{"sname", staff[i]}, {"active", true}});
            test::insertRow(sql(), "schedule", {{"id_master", ids.last()}, {"sdate", day}, {"sdate2", day},
                                                {"stype", 0}, {"sortorder", i}});
        }
        for (const auto &r : rows) {
            const QDateTime from = QDateTime(day, QTime(0, 0)).addSecs(r.start * 60);
            const QString line = QStringLiteral("7916%1 1500 р.").arg(1000000 + r.start);
            QVERIFY(test::insertRow(sql(), "records",
                                    {{"id_master", ids[r.staff]}, {"sdate", from},
                                     {"sdate2", from.addSecs(r.minutes * 60)}, {"title", QString::fromUtf8(r.client)},
                                     {"description", line + "\n• Стрижка"}, {"summprice", 1500},
                                     {"completed", false}})
                    > 0);
            visits.append({staff[r.staff], QString::fromUtf8(r.client), from.time().toString("H:mm"), line});
        }
        openWindow();
        QCOMPARE(w->plannerModel()->columnCount(), 3);
        const QString pdf = printToPdf(QStringLiteral("quiet.pdf"));
        QVERIFY(!pdf.isEmpty());
        int pages = 0;
        expectReadable(pdf, visits, staff, &pages);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(pages, 1);
    }
};

VELVENA_TEST_MAIN(TestPlannerPrint)
#include "tst_plannerprint.moc"
