// Pictures of the main windows as a salon sees them, for looking at the program on a given
// screen size. Run under a virtual X server of that size (scripts/screenshots.sh does both):
//
//   velvena-screens --home DIR --out DIR [--prefix NAME]
//
// DIR holds a generated salon (velvena-gendata --home DIR). The program's own composition opens
// every window the way its menu does; "today" is the generated salon's busiest day.
#include "GenData.h"
#include "mainwindow/MainWindow.h"
#include "clients/ClientCard.h"
#include "clients/ClientsWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "shell/Composition.h"
#include "shell/Installation.h"
#include "shell/Startup.h"
#include "shell/StandardIcons.h"
#include "shell/WindowPlacement.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QMouseEvent>
#include <QScreen>
#include <QTabWidget>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

using namespace velvena;

namespace {

// A click as the mouse gives it, so that the widget's own handling runs.
void click(QWidget *w)
{
    if (!w)
        return;
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void settle(int ms = 600)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget *w, const QString &path)
{
    if (!w)
        return false;
    const QRect screen = w->screen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    const bool inside = screen.contains(frame);
    std::printf("%-40s %4dx%-4d at %d,%d%s\n", qPrintable(QFileInfo(path).fileName()), frame.width(),
                frame.height(), frame.x(), frame.y(), inside ? "" : "  OUTSIDE THE SCREEN");
    return w->grab().save(path);
}

// Opens a window through `open` and photographs the window that came up, modal or not, then
// closes it again.
void shoot(const std::function<void()> &open, const QString &path,
           const std::function<void(QWidget *)> &prepare = {})
{
    const QWidgetList before = QApplication::topLevelWidgets();
    QTimer::singleShot(1500, [before, path, prepare] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            for (QWidget *t : QApplication::topLevelWidgets())
                if (t->isVisible() && !before.contains(t) && t->isWindow())
                    w = t;
        if (!w) {
            std::printf("%-40s nothing opened\n", qPrintable(QFileInfo(path).fileName()));
            return;
        }
        if (prepare) {
            prepare(w);
            settle(500);
        }
        save(w, path);
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    });
    open();
    settle(1800);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InstallQtTranslations(app);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QCommandLineParser p;
    p.addHelpOption();
    p.addOptions({{QStringLiteral("home"), QStringLiteral("Program folder with a generated salon."), QStringLiteral("dir")},
                  {QStringLiteral("out"), QStringLiteral("Folder for the pictures."), QStringLiteral("dir")},
                  {QStringLiteral("prefix"), QStringLiteral("Start of each picture's name."), QStringLiteral("name")}});
    p.process(app);
    const QString home = p.value(QStringLiteral("home"));
    const QString out = p.value(QStringLiteral("out"));
    if (home.isEmpty() || out.isEmpty())
        p.showHelp(2);
    QDir().mkpath(out);
    const QString prefix = p.value(QStringLiteral("prefix"));
    auto file = [&](const char *name) { return out + QLatin1Char('/') + prefix + QString::fromLatin1(name) + ".png"; };

    const QDate today = GenDataBusiestDay();
    AppContext ctx(Paths(home), std::make_unique<RecordingMessageSink>(),
                   std::make_unique<FixedClock>(QDateTime(today, QTime(11, 20))));
    ctx.settings().LoadSettings();
    ctx.settings().LoadFinanceSettings();
    ctx.settings().applyToVars(false);
    WindowPlacement placement(ctx.paths.settingsDir() + QStringLiteral("/windows.ini"));
    InstallIconTheme();
    placement.onOpen = DecorateWithIcons;
    TMainF main(ctx);
    ComposeProgram(main, ctx);
    T_DB &db = ctx.createDataModule();
    ctx.settings().connectDataModule(db);
    if (!OpenDatabase(ctx, {})) {
        std::fprintf(stderr, "the database in %s could not be opened\n", qPrintable(home));
        return 1;
    }
    main.attachDataModule();
    AttachVisitWindow(ctx, main);

    main.show();
    settle(800);
    save(&main, file("desktop"));
    click(main.findChild<QWidget *>(QStringLiteral("bSplitMenuJournal")));
    main.setPlannerDate(today);
    settle(1500);
    save(&main, file("main"));
    // The cash box page with the busiest day's figures, and the notification panel with the
    // longest titles the program gives its entries.
    main.showPage(QStringLiteral("tabCashbox"));
    settle(600);
    save(&main, file("cashbox"));
    ctx.notifier().AddToNotifyCenter(QStringLiteral("Сегодня День Рождения сотрудника"),
                                      QStringLiteral(" • Ольга (44 года)<br>"), QStringLiteral("ARROW"),
                                      QStringLiteral("BIRTHDAY"), 81);
    ctx.notifier().AddToNotifyCenter(QStringLiteral("Не забудьте поздравить"), QStringLiteral("Анна (21 год)"),
                                      QStringLiteral("CLOSE"), QString(), 81);
    main.pTLB_NOTIFYClick();
    settle(600);
    save(&main, file("notifications"));
    main.pTLB_NOTIFYClick();
    click(main.findChild<QWidget *>(QStringLiteral("bSplitMenuJournal")));

    QSqlQuery q(db.database().handle());
    q.prepare(QStringLiteral("SELECT id FROM records WHERE sdate >= ? AND sdate < ? ORDER BY id LIMIT 1"));
    q.addBindValue(QDateTime(today, QTime(0, 0)));
    q.addBindValue(QDateTime(today.addDays(1), QTime(0, 0)));
    if (q.exec() && q.next() && ctx.openers().showRecord) {
        const int record = q.value(0).toInt();
        shoot([&] { ctx.openers().showRecord(record); }, file("visit"));
    }
    // The client card of the client with the most visits, its visits tab first.
    QSqlQuery top(db.database().handle());
    if (top.exec(QStringLiteral("SELECT id_client FROM records WHERE id_client > 0 GROUP BY id_client ORDER BY COUNT(*) DESC LIMIT 1"))
        && top.next() && ctx.openers().showClientCard) {
        const int client = top.value(0).toInt();
        shoot([&] { ctx.openers().showClientCard(client); }, file("card"));
    }
    const std::pair<const char *, const char *> entries[] = {{"miClientListClick", "clients"},
                                                             {"miCostsClick", "finances"},
                                                             {"miScheduleClick", "schedule"},
                                                             {"N60Click", "statistics"},
                                                             {"N62Click", "statistics-staff"},
                                                             {"N24Click", "statistics-summary"},
                                                             {"N18Click", "about"},
                                                             {"miServiceListClick", "services"},
                                                             {"N140Click", "log"},
                                                             {"N25Click", "workcount"},
                                                             {"N53Click", "settings"}};
    for (const auto &[handler, name] : entries)
        shoot([&] { ctx.openers().open(QString::fromLatin1(handler)); }, file(name));

    // The client with the most service lines: the card on its visits tab, and the detailed
    // history from the client base.
    QSqlQuery busiest(db.database().handle());
    if (busiest.exec(QStringLiteral("SELECT r.id_client, COUNT(*) AS n FROM works w INNER JOIN records r ON w.id_record = r.id "
                                    "GROUP BY r.id_client ORDER BY n DESC LIMIT 1"))
        && busiest.next()) {
        const int client = busiest.value(0).toInt();
        QTimer::singleShot(1000, [] {
            if (auto *card = qobject_cast<TAddClientF *>(QApplication::activeModalWidget()))
                card->pcMain->setCurrentWidget(card->tabVisits);
        });
        shoot([&] { main.onShowClientCard(client); }, file("clientcard-visits"));
        QTimer::singleShot(1000, [client, &file] {
            auto *clients = qobject_cast<TClientsF *>(QApplication::activeModalWidget());
            if (!clients)
                return;
            clients->selectClientRow(client);
            QTimer::singleShot(1000, [clients, &file] {
                save(QApplication::activeModalWidget(), file("clienthistory"));
                if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    d->accept();
                clients->reject();
            });
            clients->tbHistoryClick();
        });
        ctx.openers().open(QStringLiteral("miClientListClick"));
        settle(800);
    }
    // The client base as the visit window's picker, the client history the visit window opens,
    // and the settings' SMS page with the booking SMS text.
    if (ctx.openers().pickClient)
        shoot([&] { ctx.openers().pickClient([](int, const QString &, const QString &) {}); }, file("clients-pick"));
    if (busiest.isValid() && ctx.openers().showClientHistory) {
        const int client = busiest.value(0).toInt();
        shoot([&] { ctx.openers().showClientHistory(client); }, file("visit-history"));
    }
    if (ctx.openers().showSettingsPage)
        shoot([&] { ctx.openers().showSettingsPage(QStringLiteral("sTabSheet1")); }, file("settings-sms"));
    main.close();
    return 0;
}
