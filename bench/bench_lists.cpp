// The list windows over a salon's whole history, opened as the main menu opens them: the work
// count (the whole history, then a past month), the event log, the salary history of a month for
// all staff, the SMS history of a month and the card of the client with the most visits; and a
// visit save while the event log is open. Each figure is the median of the runs, from the menu
// command to the window shown, filled and painted offscreen, with the bare statement of the
// window's first read beside it. Targets: under 150 ms at scale 1 and 300 ms at scale 3 for each
// window, under 5 ms for the visit save at scale 3.
//
//   bench_lists [--dir DIR] [--scales 0.1,1,3] [--runs N] [--mysql-scale 0.1] [--shots DIR]
//
// The SQLite salons are DIR/salon-<scale>.mdb (default DIR /tmp/perf-lists), generated when
// missing and kept (each run adds its saved visits to the salon's last day); a salon from before the event log and the salary accruals were generated gets
// them once, one of each per visit. When the test server's variables (VELVENA_TEST_MYSQL_HOST,
// _PORT, _USER, _PASSWORD, _DB) are set, a salon of --mysql-scale is generated on MariaDB (that
// database is emptied) and measured the same way.
#include "BenchSupport.h"
#include "GenData.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "staff/WorkCountWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "queries/RecordQueries.h"
#include "queries/VisitQueries.h"
#include "shell/Composition.h"
#include "shell/LogsWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <functional>

using namespace velvena;
using bench::bareMedian;
using bench::median;
using bench::msSince;
using bench::say;
using bench::Stmt;

namespace {

// With --shots DIR, each window as it was measured is saved there as a picture.
QString g_shots;

void keepShot(QWidget *w)
{
    if (!g_shots.isEmpty() && w)
        w->grab().save(QDir(g_shots).filePath(w->objectName() + QStringLiteral(".png")));
}

struct Figure {
    double ms = 0;
    double bare = 0;
};

void line(const QString &what, const Figure &f, double target)
{
    say(QStringLiteral("  %1 %2 ms   bare SQL %3 ms   %4")
            .arg(what, -44)
            .arg(f.ms, 8, 'f', 2)
            .arg(f.bare, 8, 'f', 2)
            .arg(f.ms > target ? QStringLiteral("(target %1 ms: SLOW)").arg(target)
                               : QStringLiteral("(target %1 ms)").arg(target)));
}

// Runs a menu command and times it until its window is shown, filled and painted. A modal window
// is measured from inside its own event loop and closed there; `inside` acts in the window first,
// as the user's first click would (both are timed).
double openOnce(const std::function<void()> &command, const std::function<QWidget *()> &modeless,
                const std::function<void(QWidget *)> &inside)
{
    QElapsedTimer t;
    double ms = -1;
    bool done = false;
    QTimer::singleShot(0, [&] {
        if (done)
            return;
        if (QWidget *w = QApplication::activeModalWidget()) {
            if (inside)
                inside(w);
            w->grab();
            ms = msSince(t);
            keepShot(w);
            done = true;
            if (auto *d = qobject_cast<QDialog *>(w))
                d->done(QDialog::Rejected);
            else
                w->close();
        }
    });
    t.start();
    command();
    if (!done) {
        done = true;
        QWidget *w = modeless ? modeless() : nullptr;
        if (w) {
            if (inside)
                inside(w);
            w->grab();
        }
        ms = msSince(t);
        keepShot(w);
        if (w)
            w->hide();
    }
    QCoreApplication::processEvents();
    return ms;
}

double openMedian(int runs, const std::function<void()> &command, const std::function<QWidget *()> &modeless = {},
                  const std::function<void(QWidget *)> &inside = {})
{
    openOnce(command, modeless, inside); // caches warm
    QList<double> ms;
    for (int i = 0; i < runs; ++i)
        ms << openOnce(command, modeless, inside);
    return median(ms);
}

QAction *menuItem(TMainF &w, const char *name)
{
    return w.findChild<QAction *>(QString::fromLatin1(name));
}

// One event-log entry and one salary accrual per visit, as the program writes them when visits
// are saved, for salons generated before the generator wrote them.
bool completeSalon(Database &db)
{
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM logs")).toLongLong() > 0)
        return true;
    say(QStringLiteral("  adding an event-log entry and a salary accrual per visit..."));
    Transaction tx(db);
    const bool ok =
        db.exec(QStringLiteral("INSERT INTO logs (sdate, user_id, actiontext, lvl) "
                               "SELECT sdate2, 0, 'Сохранил запись клиента', 1 FROM records ORDER BY sdate2, id"))
        && db.exec(QStringLiteral("INSERT INTO salary (master_id, salary, sdate, sdate2, comment, confirmed) "
                                  "SELECT id_master, ROUND(summ_services * 0.4, 2), sdate, sdate2, '', -1 "
                                  "FROM records WHERE completed <> 0"))
        && tx.commit();
    if (!ok)
        say(QStringLiteral("  could not complete the salon: ") + db.lastError());
    return ok;
}

bool measure(AppContext &ctx, const QString &label, int runs, double target, double saveTarget)
{
    T_DB &db = *ctx.db();
    Database &sql = db.database();
    if (!completeSalon(sql))
        return false;
    // "Today" is the last day of the salon's history, so that this month is a full one.
    const QDateTime last = SqlDialect::dateTimeFromDb(sql.scalar(QStringLiteral("SELECT MAX(sdate) FROM records")));
    const QDate today = last.date();
    ctx.setClock(std::make_unique<FixedClock>(QDateTime(today, QTime(18, 0))));
    say(QStringLiteral("== %1: %2 visits, today %3 ==")
            .arg(label)
            .arg(sql.scalar(QStringLiteral("SELECT COUNT(*) FROM records")).toLongLong())
            .arg(today.toString(QStringLiteral("dd.MM.yyyy"))));

    TMainF w(ctx);
    ComposeProgram(w, ctx);
    w.resize(1366, 768);
    w.show();
    QCoreApplication::processEvents();
    ctx.vars.LogSuppressed = false;

    const QVariant monthStart = SqlDialect::dateToDb(QDate(today.year(), today.month(), 1));
    const QVariant monthEnd = SqlDialect::dateToDb(QDate(today.year(), today.month(), 1).addMonths(1));

    // Work count from the menu: every visit of the history, read in pages.
    QAction *workCount = menuItem(w, "N25");
    auto workWindow = [&w]() -> QWidget * { return w.findChild<TMasterWorkCountF *>(); };
    const QString listSql =
        QStringLiteral("SELECT r.title, r.description, r.sdate, r.sdate2, r.summprice, m.sname, r.id FROM records r %1 "
                       "masters m WHERE COALESCE(r.title, '') <> 'Блокировка' AND m.id = r.id_master AND m.active <> 0 "
                       "%2 ORDER BY r.sdate, r.id LIMIT 200 OFFSET 0")
            .arg(sql.dialect().isSQLite() ? QStringLiteral("CROSS JOIN") : QStringLiteral("STRAIGHT_JOIN"));
    Figure f;
    f.ms = openMedian(runs, [&] { workCount->trigger(); }, workWindow);
    f.bare = bareMedian(sql,
                        {{QStringLiteral("SELECT SUM(t.works), SUM(t.price_k), SUM(t.materials_k), SUM(t.services_k) "
                                         "FROM records_master_totals t WHERE t.master_id IN "
                                         "(SELECT id FROM masters WHERE active <> 0)"), {}},
                         {listSql.arg(QString()), {}}},
                        runs);
    line(QStringLiteral("work count from the menu (whole history)"), f, target);

    // The same window for a past month: March five years before.
    auto *wc = qobject_cast<TMasterWorkCountF *>(workWindow());
    const QDate march(today.year() - 5, 3, 1);
    if (wc) {
        workCount->trigger();
        wc->findChild<QDateEdit *>(QStringLiteral("eDate1"))->setDate(march);
        wc->findChild<QDateEdit *>(QStringLiteral("eDate2"))->setDate(march.addMonths(1).addDays(-1));
        wc->findChild<QCheckBox *>(QStringLiteral("chDate"))->setChecked(true);
        QList<double> ms;
        wc->tbApplyClick();
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            wc->tbApplyClick();
            wc->grab();
            ms << msSince(t);
        }
        const QVariant from = SqlDialect::dateToDb(march), to = SqlDialect::dateToDb(march.addMonths(1));
        f.ms = median(ms);
        f.bare = bareMedian(
            sql,
            {{QStringLiteral("SELECT COUNT(CASE WHEN COALESCE(r.title, '') <> 'Блокировка' THEN 1 END), SUM(r.summprice), "
                             "SUM(r.summ_materials), SUM(r.summ_services) FROM records r WHERE r.sdate >= ? AND r.sdate < ? "
                             "AND r.sdate2 <= ? AND r.id_master IN (SELECT id FROM masters WHERE active <> 0)"),
              {from, to, to}},
             {listSql.arg(QStringLiteral("AND r.sdate >= ? AND r.sdate < ? AND r.sdate2 <= ?")),
              {from, to, to}}},
            runs);
        line(QStringLiteral("work count, March %1").arg(march.year()), f, target);
        wc->findChild<QCheckBox *>(QStringLiteral("chDate"))->setChecked(false);
        wc->hide();

        // The whole history again, sorted by each column with a click on its header.
        workCount->trigger();
        QCoreApplication::processEvents();
        if (auto *grid = wc->findChild<QTableView *>(QStringLiteral("GridRecords"))) {
            bench::printHeaderSorts(QStringLiteral("work count (whole history)"), bench::headerSorts(*grid, runs), target);
            db.ds(QStringLiteral("Q_STAT")).setSortText(QString());
            f.ms = bench::lastRowTime(*grid, runs, [&] { db.ds(QStringLiteral("Q_STAT")).requery(); });
            // The last page, read from the end.
            f.bare = bareMedian(sql,
                                {{listSql.arg(QString()).replace(QStringLiteral("ORDER BY r.sdate, r.id"),
                                                                 QStringLiteral("ORDER BY r.sdate DESC, r.id DESC")),
                                  {}}},
                                runs);
            line(QStringLiteral("work count, Ctrl+End to the latest visits"), f, target);
            for (const QString &sort : {QString(), QStringLiteral("sname ASC")}) {
                db.ds(QStringLiteral("Q_STAT")).setSortText(sort);
                QCoreApplication::processEvents();
                bench::printMiddleTimes(sort.isEmpty() ? QStringLiteral("work count") : QStringLiteral("work count by ") + sort,
                                        bench::middleTimes(*grid, runs, [&] { db.ds(QStringLiteral("Q_STAT")).requery(); }),
                                        target);
            }
            db.ds(QStringLiteral("Q_STAT")).setSortText(QString());
        }
        wc->hide();
    }

    // Event log from the menu: the last 30 days.
    QAction *logs = menuItem(w, "N140");
    auto logWindow = [&w]() -> QWidget * {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *l = qobject_cast<TLogsF *>(t))
                return l;
        return nullptr;
    };
    f.ms = openMedian(runs, [&] { logs->trigger(); }, logWindow);
    f.bare = bareMedian(sql,
                        {{QStringLiteral("SELECT l.id, l.sdate, u.sname, l.actiontext, l.user_id FROM logs l LEFT JOIN "
                                         "users u ON l.user_id = u.id WHERE l.sdate >= ? AND l.sdate < ? ORDER BY l.id"),
                          {SqlDialect::dateToDb(today.addDays(-30)), SqlDialect::dateToDb(today.addDays(1))}}},
                        runs);
    line(QStringLiteral("event log from the menu (30 days)"), f, target);

    // Salary history: "Выбрать все", then "Показать начисления" for this month.
    QStringList masterIds;
    {
        QSqlQuery q;
        sql.exec(QStringLiteral("SELECT id FROM masters ORDER BY id"), {}, &q);
        while (q.next())
            masterIds << q.value(0).toString();
    }
    QString salaryTotal;
    QAction *salary = menuItem(w, "miSalary");
    f.ms = openMedian(runs, [&] { salary->trigger(); }, {}, [&salaryTotal](QWidget *d) {
        d->findChild<QPushButton *>(QStringLiteral("sButton2"))->click();
        d->findChild<QPushButton *>(QStringLiteral("sButton1"))->click();
        if (auto *l = d->findChild<QLabel *>(QStringLiteral("sStatusBar1")))
            salaryTotal = l->text();
    });
    f.bare = bareMedian(sql,
                        {{QStringLiteral("SELECT s.*, m.sname AS master_name FROM salary s INNER JOIN masters m ON "
                                         "s.master_id = m.id WHERE s.sdate >= ? AND s.sdate < ? AND s.sdate2 < ? AND "
                                         "s.master_id IN (%1) ORDER BY s.sdate, s.id")
                              .arg(masterIds.join(QStringLiteral(", "))),
                          {monthStart, monthEnd, monthEnd}}},
                        runs);
    line(QStringLiteral("salary history, all staff, this month"), f, target);
    say(QStringLiteral("  (%1)").arg(salaryTotal));

    // SMS history: opened on today, then the month from its first day.
    QAction *sms = menuItem(w, "N23");
    f.ms = openMedian(runs, [&] { sms->trigger(); }, {}, [&](QWidget *d) {
        d->findChild<QDateEdit *>(QStringLiteral("eDateS"))->setDate(QDate(today.year(), today.month(), 1));
    });
    f.bare = bareMedian(sql,
                        {{QStringLiteral("SELECT id, phone_to, message, sms_status, sdate, price, sms_service, author, "
                                         "phone_from, by_user, client_id FROM sms_history WHERE sdate >= ? AND sdate < ? "
                                         "ORDER BY sdate, id"),
                          {monthStart, SqlDialect::dateToDb(today.addDays(1))}}},
                        runs);
    line(QStringLiteral("SMS history, this month"), f, target);

    // The card of the client with the most visits, as the planner's and the base's commands open it.
    const int client = sql.scalar(QStringLiteral("SELECT id_client FROM records WHERE id_client <> 0 GROUP BY id_client "
                                                 "ORDER BY COUNT(*) DESC, id_client LIMIT 1"))
                           .toInt();
    f.ms = openMedian(runs, [&] { w.onShowClientCard(client); });
    f.bare = bareMedian(sql,
                        {{QStringLiteral("SELECT r.sdate, s.sname, s.sprice FROM works w INNER JOIN services s ON "
                                         "w.id_service = s.id INNER JOIN records r ON w.id_record = r.id INNER JOIN "
                                         "clients c ON r.id_client = c.id WHERE c.id = ? ORDER BY r.sdate, w.id"),
                          {client}},
                         {QStringLiteral("SELECT id, sname, added_to_base, balance FROM clients WHERE referal_id = ? "
                                         "AND referal_id <> 0 AND id <> ? ORDER BY sname, id"),
                          {client, client}}},
                        runs);
    line(QStringLiteral("client card, client with most visits"), f, target);

    // A paid visit saved while the event log is open: its entry is added to the open list.
    logs->trigger();
    auto *logsWindow = qobject_cast<TLogsF *>(logWindow());
    const int master = sql.scalar(QStringLiteral("SELECT MIN(id) FROM masters WHERE active <> 0")).toInt();
    const int s1 = sql.scalar(QStringLiteral("SELECT MIN(id) FROM services")).toInt();
    const int s2 = sql.scalar(QStringLiteral("SELECT MAX(id) FROM services")).toInt();
    const int good = sql.scalar(QStringLiteral("SELECT MIN(id) FROM materials")).toInt();
    const int used = sql.scalar(QStringLiteral("SELECT MAX(id) FROM materials")).toInt();
    QList<double> saves;
    const int before = logsWindow ? logsWindow->shownCount() : -1;
    for (int i = 0; i < runs + 2; ++i) {
        const QDateTime s = QDateTime(today, QTime(8, 0)).addSecs(i * 60);
        const VisitData v = bench::bookSampleVisit(db, client, master, s, s.addSecs(3600), {s1, s2, good, used});
        QElapsedTimer t;
        t.start();
        const SaveVisitResult r = SaveVisit(db, v);
        const double ms = msSince(t);
        if (!r.ok) {
            say(QStringLiteral("  save failed: ") + r.error);
            return false;
        }
        if (i >= 2)
            saves << ms;
    }
    f.ms = median(saves);
    f.bare = 0;
    line(QStringLiteral("visit save with the event log open"), f, saveTarget);
    if (logsWindow)
        say(QStringLiteral("  (the open event log went from %1 to %2 entries)").arg(before).arg(logsWindow->shownCount()));
    if (logsWindow)
        logsWindow->close();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QList<QCommandLineOption> options = bench::salonOptions(QStringLiteral("/tmp/perf-lists"), 9, false);
    options << bench::scalesOption() << bench::mysqlScaleOption(QStringLiteral("0.1"))
            << QCommandLineOption(QStringLiteral("shots"), QStringLiteral("Folder for pictures of the windows."),
                                  QStringLiteral("dir"));
    const bench::BenchApp app(argc, argv, options);
    g_shots = app.value(QStringLiteral("shots"));
    const int runs = bench::runsOf(app.args());
    // The salons bench_windows keeps serve here too. On MariaDB over loopback within three times the
    // SQLite targets of the same scale.
    return bench::exitCode(bench::measureSalons(bench::salonPlan(app), [runs](const bench::Salon &s) {
        const double server = s.server ? 3 : 1;
        return measure(s.ctx, (s.server ? QStringLiteral("MariaDB, scale %1") : QStringLiteral("SQLite, scale %1")).arg(s.scale),
                       runs, server * (s.scale >= 2 ? 300 : 150), server * 5);
    }));
}
