// Settings of the settings window that change how the program looks and works: each is changed
// through the settings store, the way the settings window and the loading of the settings change
// it, and its effect is looked for on the real windows of the program's own composition.
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "planner/PlannerStyle.h"
#include "planner/PlannerText.h"
#include "planner/PlannerView.h"
#include "visit/RecordTimeEdit.h"
#include "staff/ScheduleWindow.h"
#include "services/ServicesWindow.h"
#include "visit/VisitWindow.h"
#include "clients/ClientBase.h"
#include "clients/ClientsWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "core/database/QueryCore.h"
#include "shell/Composition.h"
#include "shell/SettingsWindow.h"
#include "widgets/Skin.h"

#include <QAbstractAnimation>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPixmapCache>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QToolTip>

using namespace velvena;

namespace {
// Tests change a setting through the store and read its effect back from live widgets: geometry,
// palettes, model flags or the pixels of a grabbed picture. init() stores the same masters, client
// and visit before each test, and openMain() composes the main window only when a test calls it,
// so a setting can be changed before or after the window exists. The style, palette and pixmap
// cache belong to the application and outlive the window, which is why tests that switch the skin
// set it back at their end.
const QDate kDay(2026, 3, 5);
// The moment handed to the fixture, an hour and a half before the visit that init() stores at
// 10:00 on the same day.
const QDateTime kNow(kDay, QTime(8, 30));
using test::at;

// Pictures of what each test looked at, when VELVENA_TEST_PICTURES names a folder.
void keepPicture(QWidget *w, const QString &name)
{
    // With the variable unset or empty nothing is written. The result of save() is not checked, so
    // a folder that does not exist costs the picture but does not fail the test.
    const QString dir = qEnvironmentVariable("VELVENA_TEST_PICTURES");
    if (!dir.isEmpty() && w)
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// How many pixels of the area have (nearly) that colour.
int pixelsOf(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 12)
{
    int n = 0;
    // Clipping keeps pixelColor() inside the image. An area wholly outside it becomes an empty
    // rectangle whose bottom lies above its top, so the loops do not run and the count is 0.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel is compared by itself and the limit is inclusive. With a tolerance of
            // 10 the coin colour (217, 154, 6) takes red from 207 to 227 and blue from 0 to 16,
            // which lets in slightly blended edge pixels.
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance
                && std::abs(c.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

// The same comparison per channel for a single pixel. A tolerance of 0 demands equal red, green
// and blue; alpha is not looked at.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Hues lie on a circle, so the shorter way round counts: 350 and 10 differ by 340, and 360 - 340
// gives 20. The result cannot exceed 180, which is half a turn.
int hueDistance(int a, int b)
{
    const int d = std::abs(a - b) % 360;
    return std::min(d, 360 - d);
}

// A grid's column header as the application's style draws it now: its height, and the colours of
// its first section's top, middle and bottom line (the section's own lines under and beside it).
struct DrawnHeader {
    int height = 0;
    QColor top, middle, bottom, side;
};

// Draws a throwaway grid with whatever style the application has at the moment of the call.
// Callers keep the result from before a switch and compare it with one taken after it.
DrawnHeader drawHeader()
{
    QTableWidget grid(2, 2);
    grid.setHorizontalHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Телефон")});
    grid.resize(300, 120);
    QHeaderView *header = grid.horizontalHeader();
    // The fixed mode holds the first section at exactly 120 pixels, so that the sample column 110
    // falls inside it and its last column is known.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->resizeSection(0, 120);
    const QImage image = header->grab().toImage();
    DrawnHeader d;
    // The height comes from the size hint, so the padding that a style adds around the text is
    // measured whatever size the grid was given.
    d.height = header->sizeHint().height();
    // Away from the section's text, which stands at its left.
    const int x = 110;
    d.top = image.pixelColor(x, 0);
    d.middle = image.pixelColor(x, image.height() / 2);
    d.bottom = image.pixelColor(x, image.height() - 1);
    // The last pixel column of the first section, 119, is where the line between two sections is
    // drawn.
    d.side = image.pixelColor(header->sectionSize(0) - 1, image.height() / 2);
    return d;
}
} // namespace

// QtTest calls init() before and cleanup() after every test function and every data row, so each
// row starts with newly inserted records and no main window. Only the application-wide state
// passes from one to the next.
class TestStoredSettings : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Empty until openMain(). It holds references into the fixture's context, so it has to be
    // destroyed before the fixture is closed.
    std::unique_ptr<TMainF> w;
    qint64 anna = 0, boris = 0, client = 0, record = 0;

    Database &sql() { return f.db().database(); }
    SettingsStore &settings() { return f.ctx->settings(); }
    // A refused insert does not stop the test: the id of 0 or less is handed back and a later
    // check fails. The warning with the table and the database's error then tells the real cause.
    qint64 insert(const QString &table, const QVariantMap &values)
    {
        const qint64 id = sql().insertRow(table, values);
        if (id <= 0)
            qWarning() << table << sql().lastError();
        return id;
    }
    // The rights are column names of the users table, each set to true in the new row. An empty
    // list names no right at all, which gives a user who may be refused. The new user becomes the
    // current one at once.
    int signInWith(const QStringList &rights)
    {
        QVariantMap row{{"sname", "Ограниченный"}, {"active", true}};
        for (const QString &r : rights)
            row.insert(r, true);
        const int id = int(insert("users", row));
        f.ctx->vars.CurrentUserID = id;
        return id;
    }
    // The window is built first and then composed, because ComposeProgram() works on an existing
    // main window. Settings set before this call are in the store when the window is built; those
    // set after it must reach the window while it is open.
    void openMain()
    {
        w = std::make_unique<TMainF>(*f.ctx);
        ComposeProgram(*w, *f.ctx);
        // Dialogs that the main window would run modally are answered as rejected without being
        // shown, so that none of them can block the test.
        w->runModal = [](QDialog &) { return int(QDialog::Rejected); };
        w->resize(1366, 768);
        w->show();
        // Geometry and grabbed pixels mean something only when the window has its size and is on
        // the screen. The fixed size above keeps the positions the same from run to run.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->setPlannerDate(kDay);
    }
    // Finds the visit by its database id. The model's items and lanes run in parallel, so one
    // index serves both. A visit that is not loaded gives an empty rectangle, which the caller
    // must check before counting pixels in it.
    QRect itemRect(qint64 dbTag)
    {
        PlannerModel &m = *w->plannerModel();
        const int i = m.indexOfItem(int(dbTag));
        if (i < 0)
            return {};
        return w->planner()->layout().itemRect(m.items()[i], m.lanes()[i]);
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f, kNow);
        settings().setIndex("cbShowTabOnRun", 1);
        anna = insert("masters", {{"sname", "Анна Соколова"}, {"active", true}});
        boris = insert("masters", {{"sname", "Борис Ковалев"}, {"active", true}});
        // Both masters work on the test's day. The sort order is the master's own id, so Анна,
        // inserted first, stands before Борис.
        for (qint64 m : {anna, boris})
            insert("schedule", {{"id_master", m}, {"sdate", kDay}, {"sdate2", kDay}, {"stype", 0}, {"sortorder", int(m)}});
        client = insert("clients", {{"sname", "Иванова Мария"}, {"telephone", "+79990001122"}, {"balance", 0},
                                    {"debt", 0}, {"discount", 5}, {"group_id", 1}});
        // The only visit is Анна's, from 10:00 to 12:00. That leaves the second column and the
        // afternoon free for the tests that sample an empty cell or select 13:00 to 14:00.
        record = insert("records", {{"id_master", anna}, {"id_client", client}, {"sdate", at(kDay, 10)},
                                    {"sdate2", at(kDay, 12)}, {"title", "Иванова Мария"}, {"summprice", 2500},
                                    {"completed", false}});
    }
    // The window goes first, since it uses the context and the database that closing the fixture
    // takes away.
    void cleanup()
    {
        w.reset();
        f.close();
    }

    // ---- Side menu ----

    void sidebarFollowsItsPosition_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("right");
        QTest::newRow("Слева") << 0 << false;
        QTest::newRow("Справа") << 1 << true;
    }
    void sidebarFollowsItsPosition()
    {
        QFETCH(int, index);
        QFETCH(bool, right);
        openMain();
        QWidget *menu = w->sectionMenu();
        auto *pages = w->findChild<QStackedWidget *>("pcMain");
        QVERIFY(menu && pages);
        // The window is already open, so this checks the handler that moves the menu and not the
        // way the window is first laid out.
        settings().setIndex("cbSidebarPanelPosition", index);
        // The layout may settle only after events have run, so the comparison is retried. Centres
        // are compared because they tell the side whatever the widths are. QRect::right() is the
        // last pixel inside, hence the width minus 1 in the check of the right edge.
        QTRY_COMPARE(menu->geometry().center().x() > pages->geometry().center().x(), right);
        // Docked against its edge of the window, the pages taking the rest.
        if (right)
            QCOMPARE(menu->geometry().right(), w->centralWidget()->width() - 1);
        else
            QCOMPARE(menu->geometry().left(), 0);
        QVERIFY(!menu->geometry().intersects(pages->geometry()));
        keepPicture(w.get(), QStringLiteral("sidebar-%1").arg(index));
        // Back to the left when the setting goes back (the loading of the settings runs the same handler).
        settings().setIndex("cbSidebarPanelPosition", 0);
        QTRY_VERIFY(menu->geometry().center().x() < pages->geometry().center().x());
    }

    // The controls of the settings window are changed, not the store, so the main window must stay
    // as it is until "OK" carries all three values over together.
    void settingsWindowOkAppliesThem()
    {
        openMain();
        // Declared after the main window exists and destroyed at the end of this method, before
        // cleanup() destroys its parent.
        TSettingsF window(*f.ctx, w.get());
        window.show();
        window.findChild<QComboBox *>("cbSidebarPanelPosition")->setCurrentIndex(1);
        window.findChild<QComboBox *>("cbPlannerStyle")->setCurrentIndex(6);
        window.findChild<QCheckBox *>("chUseSkin")->setChecked(false);
        // Still being edited: nothing has changed yet.
        QVERIFY(w->sectionMenu()->x() < w->width() / 2);
        window.findChild<QPushButton *>("sButton2")->click(); // "OK"
        QTRY_VERIFY(w->sectionMenu()->x() > w->width() / 2);
        QCOMPARE(w->planner()->plannerStyle().name, QString("Office 2007 (Obsidian)"));
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 QApplication::style()->standardPalette().color(QPalette::Window));
        // The bottom line must differ from the skin's line colour at hue 165. Tolerance 0 makes
        // "not near" mean "not the very same colour".
        QVERIFY(!near(drawHeader().bottom, SkinHeader(165).line, 0));
        keepPicture(w.get(), "settings-ok");
        // The skin is set on the application and would otherwise stay off for the tests that
        // follow.
        settings().setFlag("chUseSkin", true);
    }

    // ---- Planner style ----

    void plannerDrawsTheChosenStyle_data()
    {
        QTest::addColumn<int>("index");
        // The rows come from the program's own list, so a style added to it gets a row by itself,
        // and the count checked in the test then has to be raised along with the places that use
        // 12.
        const QStringList names = PlannerStyleNames();
        for (int i = 0; i < names.size(); ++i)
            QTest::newRow(qPrintable(names[i])) << i;
    }
    void plannerDrawsTheChosenStyle()
    {
        QFETCH(int, index);
        // The number is pinned because the wrap-around further down and the pairwise comparison of
        // styles are written with 12.
        QCOMPARE(PlannerStyleNames().size(), 12);
        openMain();
        PlannerView *planner = w->planner();
        QCOMPARE(planner->plannerStyle().name, QString("Office 2016 (White)")); // the list's default, 10
        settings().setIndex("cbPlannerStyle", index);
        const PlannerStyle style = planner->plannerStyle();
        QCOMPARE(style.name, PlannerStyleNames().at(index));
        QCOMPARE(style, PlannerStyleAt(index));

        // Drawn: the header's top, a working row and the sidebar beside it carry the style's colours.
        const QImage image = planner->viewport()->grab().toImage();
        const PlannerLayout l = planner->layout();
        // The second column belongs to the master without a visit, so nothing covers the working
        // row that is sampled at its centre.
        const int x = l.columnRect(l.columns.value(1)).center().x();
        // Sampled one pixel below the edge, with a wider tolerance than the activeRow and sidebar
        // checks below have.
        QVERIFY2(near(image.pixelColor(x, 1), style.headerTop, 10),
                 qPrintable(image.pixelColor(x, 1).name() + " " + style.headerTop.name()));
        const int y = l.gridTop() + l.rowHeight / 2; // the first working hour, free in that column
        QVERIFY(near(image.pixelColor(x, y), style.activeRow));
        // Four pixels from the left edge lies within the sidebar, at the height of the same row.
        QVERIFY(near(image.pixelColor(4, y), style.sidebar));
        keepPicture(planner, QStringLiteral("planner-style-%1").arg(index));

        // The month schedule takes the same style, also when it changes while the window exists.
        TScheduleF schedule(*f.ctx, w.get());
        // This window is created after the setting was changed, so it must read the style as it is
        // built. The next change then checks that it also follows while it exists.
        auto *schedulePlanner = schedule.findChild<PlannerView *>("Planner1");
        QVERIFY(schedulePlanner);
        QCOMPARE(schedulePlanner->plannerStyle(), style);
        // The following style in the list, with the last one wrapping round: for index 11, (11 +
        // 1) % 12 is 0. The new value therefore always differs from the one in force.
        settings().setIndex("cbPlannerStyle", (index + 1) % 12);
        QCOMPARE(schedulePlanner->plannerStyle(), PlannerStyleAt((index + 1) % 12));
        QCOMPARE(planner->plannerStyle(), PlannerStyleAt((index + 1) % 12));
    }

    void plannerStyleOutsideTheListIsTheDefault()
    {
        // The valid indexes are 0 to 11, so -1 and 12 are the nearest values outside on either
        // side.
        QCOMPARE(PlannerStyleAt(-1).name, QString("Office 2016 (White)"));
        QCOMPARE(PlannerStyleAt(12).name, QString("Office 2016 (White)"));
        // Every style is its own: no two of them draw alike.
        for (int a = 0; a < 12; ++a)
            for (int b = a + 1; b < 12; ++b) {
                // Copies with their names emptied, so that the comparison sees only how the styles
                // draw. Twelve styles give 66 pairs, and each pair is compared once.
                PlannerStyle one = PlannerStyleAt(a), other = PlannerStyleAt(b);
                one.name.clear();
                other.name.clear();
                QVERIFY2(one != other, qPrintable(PlannerStyleNames()[a] + " = " + PlannerStyleNames()[b]));
            }
    }

    // ---- Pictures in the visit's description ----

    void descriptionPicturesAreDrawn_data()
    {
        QTest::addColumn<bool>("pictures");
        QTest::newRow("с иконками") << true;
        QTest::newRow("без иконок") << false;
    }
    void descriptionPicturesAreDrawn()
    {
        QFETCH(bool, pictures);
        // Both settings have to be in place before the text is made, because the pictures are
        // chosen when the text is written and not when it is drawn.
        settings().setFlag("chAddImagesToRecordDesc", pictures);
        settings().setFlag("rbRecordContentUseNewLine", true);
        // What the visit window's save writes as the record's planner text, quotes stored its way.
        PlannerTextInput in;
        in.clientName = "Иванова Мария";
        in.phone = "+79990001122";
        in.comment = "Аллергия на лак";
        in.services = {"Стрижка женская", "Окрашивание"};
        in.priceTotal = 2500;
        const QString text = GetRecordPlannerText(in, PlannerTextSettingsFrom(settings()));
        QCOMPARE(text.contains("<img"), pictures);
        // Written straight into the visit's row before the main window opens, so the planner loads
        // this description with its first reading of the day.
        QVERIFY(sql().exec("UPDATE records SET description = ? WHERE id = ?", {EncodeQuotes(text), record}));
        openMain();
        // Higher rows give the visit room for all its lines, and minute 570, which is 9:30, brings
        // its start at 10:00 into view. The rectangle and the picture are taken after both, since
        // either change moves the visit.
        w->planner()->setRowHeight(30);
        w->planner()->scrollToMinute(9 * 60 + 30);
        QCoreApplication::processEvents();
        const QRect r = itemRect(record);
        QVERIFY(!r.isEmpty());
        const QImage image = w->planner()->viewport()->grab().toImage();
        keepPicture(w->planner(), pictures ? "pictures-on" : "pictures-off");
        // The phone's green handset, the coin of the price and the blue mark of each service.
        const QColor phone(0x2E, 0x8B, 0x57), coin(0xD9, 0x9A, 0x06), service(0x2F, 0x6F, 0xD0);
        // With pictures at least six pixels of each colour must be found inside the visit. Without
        // them there must be none at all, which also shows that nothing else in the visit uses
        // these colours.
        for (const QColor &c : {phone, coin, service}) {
            const int n = pixelsOf(image, r, c, 10);
            if (pictures)
                QVERIFY2(n >= 6, qPrintable(c.name() + " " + QString::number(n)));
            else
                QCOMPARE(n, 0);
        }
        if (!pictures) // one "• " line per service instead
            QVERIFY(text.contains(QString::fromUtf8("• Стрижка женская")));
    }

    // Pictures are asked for by name. An unknown name gives a null pixmap, two different names
    // give different pixels, and the second argument sets the side length in pixels.
    void picturesHaveTheirOwnLooks()
    {
        QVERIFY(PlannerPicture("idx:4").isNull() == false);
        QVERIFY(PlannerPicture("no picture").isNull());
        const QImage a = PlannerPicture("idx:2").toImage(), b = PlannerPicture("idx:3").toImage();
        QVERIFY(a != b);
        QCOMPARE(PlannerPicture("idx:8", 16).size(), QSize(16, 16));
    }

    // ---- Skin ----

    void skinFollowsItsSwitchAndHue()
    {
        openMain();
        auto *header = w->findChild<QWidget *>("pMainHeader");
        QVERIFY(header);
        settings().setFlag("chUseSkin", true);
        settings().setInteger("trSkinHUEOffset", 165);
        QCOMPARE(QApplication::palette().color(QPalette::Window), SkinPalette(165).color(QPalette::Window));
        // The grids' column headers in the skin's colours: a gradient from the top down, a line
        // under the sections and between them, and room for it all around the text.
        const SkinHeaderColors colours = SkinHeader(165);
        // Kept to the end of the test, where its height is compared with that of a header drawn
        // without the skin.
        const DrawnHeader skinned = drawHeader();
        // The top is the start of a gradient and may be off by 3 per channel. The lines are drawn
        // in one plain colour and must match exactly.
        QVERIFY2(near(skinned.top, colours.top, 3), qPrintable(skinned.top.name()));
        QVERIFY2(near(skinned.bottom, colours.line, 0), qPrintable(skinned.bottom.name()));
        QVERIFY2(near(skinned.side, colours.line, 0), qPrintable(skinned.side.name()));
        QVERIFY(skinned.middle.lightness() < skinned.top.lightness());
        // Tool tips have a palette of their own beside the application's, so it is checked
        // separately, here and again after the skin is switched off.
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), SkinPalette(165).color(QPalette::ToolTipBase));
        // At hue 165 the main header has its designed colour. It is the reference for the turned
        // header below and for the header without a skin.
        const QColor designedHeader = header->palette().color(QPalette::Window);
        QCOMPARE(designedHeader, SectionButton::roleColor(SectionButton::Normal));
        keepPicture(w.get(), "skin-165");
        // The same skin again leaves the style in place: nothing is made anew or polished again.
        QStyle *installed = QApplication::style();
        // Installing a style replaces the application's style object, so an unchanged pointer
        // shows that nothing was installed a second time.
        ApplySkin(CurrentSkin());
        QCOMPARE(QApplication::style(), installed);

        // Half a turn of the hue: the palette and the header and the section menu turn with it.
        settings().setInteger("trSkinHUEOffset", 345);
        // The setting moves by 345 - 165 = 180, and the resulting hue must move by the same
        // amount, taken modulo 360.
        QCOMPARE(SkinHue(345), (SkinHue(165) + 180) % 360);
        QCOMPARE(QApplication::palette().color(QPalette::Highlight).hslHue(), SkinHue(345));
        const QColor turned = header->palette().color(QPalette::Window);
        // Half a turn is a distance of 180, the largest there is. The limit of 170 leaves ten
        // degrees for the rounding of colours to whole channel values.
        QVERIFY(hueDistance(turned.hsvHue(), designedHeader.hsvHue()) >= 170);
        const QImage shown = w->grab().toImage();
        // The palette alone does not prove what is painted, so a pixel two lines below the
        // header's top edge is read from the picture of the window as well.
        QVERIFY(near(shown.pixelColor(header->geometry().center().x(), header->geometry().top() + 2), turned, 8));
        auto *menu = w->sectionMenu();
        QVERIFY(hueDistance(menu->palette().color(QPalette::Window).hsvHue(), designedHeader.hsvHue()) >= 170);
        keepPicture(w.get(), "skin-345");

        // The grids' headers turn too.
        QVERIFY(near(drawHeader().top, SkinHeader(345).top, 3));

        // Off: the style's own palette and headers, the header in its designed colour.
        settings().setFlag("chUseSkin", false);
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 QApplication::style()->standardPalette().color(QPalette::Window));
        const DrawnHeader plain = drawHeader();
        // Both the line and the top must differ from the skin's colours.
        QVERIFY2(!near(plain.bottom, colours.line, 0) && !near(plain.top, colours.top, 0), qPrintable(plain.top.name()));
        // The skin's sections keep their padding around the text: five pixels taller than the style's own.
        QCOMPARE(skinned.height, plain.height + 5);
        QVERIFY(QToolTip::palette().color(QPalette::ToolTipBase) != SkinPalette(165).color(QPalette::ToolTipBase));
        QCOMPARE(header->palette().color(QPalette::Window), designedHeader);
        keepPicture(w.get(), "skin-off");
        // Puts the application back to the skin and hue that this test began with.
        settings().setFlag("chUseSkin", true);
        settings().setInteger("trSkinHUEOffset", 165);
    }

    void skinOptimisationTradesMemoryForSpeed()
    {
        openMain();
        settings().setFlag("chSkinOptimize", true);
        // The limit belongs to the application's one pixmap cache and is counted in kilobytes. It
        // must change as soon as the flag does, without a restart.
        QCOMPARE(QPixmapCache::cacheLimit(), kSkinCacheSpeedKb);
        settings().setFlag("chSkinOptimize", false);
        QCOMPARE(QPixmapCache::cacheLimit(), kSkinCacheMemoryKb);
        QVERIFY(kSkinCacheSpeedKb > kSkinCacheMemoryKb);
    }

    void animationsFollowDisableAnimation()
    {
        openMain();
        const QList<Qt::UIEffect> effects = {Qt::UI_AnimateCombo,
                                             Qt::UI_AnimateTooltip, Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox};
        // "Отключить анимацию" ticked: everything is still.
        settings().setFlag("chDisableAnimation", true);
        for (Qt::UIEffect e : effects)
            QVERIFY(!QApplication::isEffectEnabled(e));
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_Widget_Animation_Duration), 0);
        {
            // The block destroys this dialog before the second half of the test. A fade would be a
            // child of the dialog that exists right after show(), so finding no child animation
            // means that the window simply appeared.
            QDialog dialog(w.get());
            dialog.show();
            QVERIFY(dialog.findChildren<QPropertyAnimation *>().isEmpty());
        }
        // The planner's quick panel (developer preview) just appears.
        f.ctx->vars.DeveloperPreview = true;
        // The preview variable is set before the flag, since the quick panel is part of the
        // developer preview.
        settings().setFlag("chShowQuickPanelForPlanner", true);
        auto *quick = w->findChild<QWidget *>("pQuickPlanner");
        QVERIFY(quick);
        // Emits the planner's signal as a selection with the mouse would: column 0, from minute
        // 780 to 840, an hour that no visit occupies.
        emit w->planner()->cellsSelected(0, 13 * 60, 14 * 60);
        QVERIFY(quick->isVisible());
        // The panel fades by means of a graphics effect, so having none means that it is fully
        // drawn at once.
        QVERIFY(!quick->graphicsEffect());
        quick->hide();
        // Unticked: menus, lists and tool tips move, the style animates and windows fade in.
        settings().setFlag("chDisableAnimation", false);
        for (Qt::UIEffect e : effects)
            QVERIFY(QApplication::isEffectEnabled(e));
        QVERIFY(QApplication::style()->styleHint(QStyle::SH_Widget_Animation_Duration) > 0);
        QDialog dialog(w.get());
        dialog.show();
        const QList<QPropertyAnimation *> fades = dialog.findChildren<QPropertyAnimation *>();
        QCOMPARE(fades.size(), 1);
        QCOMPARE(fades.first()->propertyName(), QByteArray("windowOpacity"));
        // Left to run to its end, the fade must leave the window fully opaque.
        QTRY_COMPARE(dialog.windowOpacity(), 1.0);
        emit w->planner()->cellsSelected(0, 13 * 60, 14 * 60);
        QVERIFY(quick->isVisible());
        QVERIFY(quick->findChild<QPropertyAnimation *>("quickPlannerFade"));
        // The effect has to be gone when the fade is over; until then the panel is drawn through
        // it.
        QTRY_VERIFY(!quick->graphicsEffect());
    }

    void notifyCentreSlidesOnlyWithItsAnimation_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("анимация") << true;
        QTest::newRow("без анимации") << false;
    }
    void notifyCentreSlidesOnlyWithItsAnimation()
    {
        QFETCH(bool, animated);
        settings().setFlag("chSplitNotifyAnimation", animated);
        // The general switch does not decide for the centre: it has its own.
        settings().setFlag("chDisableAnimation", animated);
        // The two switches are set against each other: in the animated row the general one
        // disables animation, and in the other row it allows it. A centre that obeyed the general
        // switch would fail both rows.
        openMain();
        QWidget *centre = w->notifyCenter();
        w->pTLB_NOTIFYClick();
        QVERIFY(w->notifyCenterOpen());
        QVERIFY(centre->isVisible());
        // Looked at right after the click, before events run, when a slide that was started cannot
        // have finished yet.
        QCOMPARE(w->notifySlide() != nullptr, animated);
        if (animated)
            QCOMPARE(w->notifySlide()->state(), QAbstractAnimation::Running);
        // The slide is reported as null once it has ended. Only then has the centre reached its
        // place against the right edge, so its position is checked after this wait.
        QTRY_VERIFY(!w->notifySlide());
        QCOMPARE(centre->geometry().right(), w->centralWidget()->width() - 1);
        // Closing slides it out the same way, and it is hidden at the end.
        w->pTLB_NOTIFYClick();
        // The open state drops at once, while the widget itself stays visible until the slide is
        // over. Without animation both happen within the click.
        QVERIFY(!w->notifyCenterOpen());
        QCOMPARE(w->notifySlide() != nullptr, animated);
        QCOMPARE(centre->isVisible(), animated);
        QTRY_VERIFY(!centre->isVisible());
    }

    void notifyCentreBlendsWithThePage()
    {
        openMain();
        QWidget *centre = w->notifyCenter();
        // Without the slide the centre is at its final place as soon as the click returns, and the
        // sample point can be worked out from its geometry.
        settings().setFlag("chSplitNotifyAnimation", false);
        settings().setFlag("chSplitNotifyBlend", false);
        w->pTLB_NOTIFYClick();
        QVERIFY(!w->notifyCenterBlended());
        // A third of the height below the middle, which is five sixths of the way down. The same
        // point is read before and after the switch, so only the blending can change its colour.
        const QPoint at = centre->geometry().center() + QPoint(0, centre->height() / 3);
        // The parent is grabbed and not the centre, because blending shows only where the centre
        // is drawn over the page beneath it.
        const QColor opaque = w->centralWidget()->grab().toImage().pixelColor(at);
        QCOMPARE(opaque, QColor(0xf4, 0xf6, 0xf8));
        settings().setFlag("chSplitNotifyBlend", true);
        QVERIFY(w->notifyCenterBlended());
        const QColor blended = w->centralWidget()->grab().toImage().pixelColor(at);
        QVERIFY2(blended != opaque, qPrintable(blended.name()));
        keepPicture(w.get(), "notify-blend");
    }

    // ---- Services grid ----

    void servicesRowsAreTwoLinesHigh_data()
    {
        QTest::addColumn<bool>("twoLines");
        QTest::addColumn<int>("height");
        QTest::newRow("в 2 строки") << true << 36;
        QTest::newRow("в 1 строку") << false << 22;
    }
    void servicesRowsAreTwoLinesHigh()
    {
        QFETCH(bool, twoLines);
        QFETCH(int, height);
        insert("services", {{"sname", "Окрашивание волос сложное в несколько тонов с тонированием"}, {"sprice", 4500},
                            {"duration", 120}, {"id_category", 0}, {"active", true}});
        insert("services", {{"sname", "Стрижка"}, {"sprice", 900}, {"duration", 45}, {"id_category", 0}, {"active", true}});
        openMain();
        // The opposite value goes in first, so that setting the row's value below is a real change
        // that has to reach a window already open.
        settings().setFlag("chServicesRowHeight2Lines", !twoLines);
        TServiceF &services = ServicesWindowOf(*w, *f.ctx);
        services.resize(1000, 600);
        services.show();
        QVERIFY(QTest::qWaitForWindowExposed(&services));
        auto *grid = services.findChild<QTableView *>("DBAdvGrid1");
        QVERIFY(grid && grid->model() && grid->model()->rowCount() >= 2);
        settings().setFlag("chServicesRowHeight2Lines", twoLines);
        QCOMPARE(grid->verticalHeader()->defaultSectionSize(), height);
        // Reloading the list must not bring back another height, so after it every row is measured
        // and not just the default.
        services.tbRefreshClick();
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            QCOMPARE(grid->rowHeight(row), height);
        keepPicture(&services, twoLines ? "services-2-lines" : "services-1-line");
        services.hide();
    }

    // ---- Client list edited in place ----

    void clientListIsEditableOnlyWithTheSetting()
    {
        openMain();
        auto *clients = w->findChild<TClientsF *>();
        QVERIFY(clients);
        settings().setFlag("chCanEditedClientsTable", false);
        clients->resize(1200, 650);
        clients->show();
        QVERIFY(QTest::qWaitForWindowExposed(clients));
        QTableView *grid = clients->GridRecords;
        QAbstractItemModel *model = grid->model();
        // Columns are found by the field name kept in the header's user role, so the test depends
        // neither on their order nor on their captions. A field that is not there gives -1. It is
        // called again after a reload, since positions may change.
        auto columnOf = [&](const QString &field) {
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->headerData(c, Qt::Horizontal, Qt::UserRole).toString() == field)
                    return c;
            return -1;
        };
        const int name = columnOf("sname"), discount = columnOf("discount"), birthday = columnOf("birthday");
        const int bonuses = columnOf("bonuses");
        QVERIFY(name >= 0 && discount >= 0 && birthday >= 0 && bonuses >= 0);
        QCOMPARE(model->rowCount(), 1);
        auto *quickEdit = clients->pmSettings->findChild<QAction *>("miQuickEdit");
        QVERIFY(quickEdit && quickEdit->isEnabled());

        // Off: no cell takes typing.
        QVERIFY(!quickEdit->isChecked());
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!(model->flags(model->index(0, name)) & Qt::ItemIsEditable));

        // On: typing into the name cell as a user does writes the client's name.
        settings().setFlag("chCanEditedClientsTable", true);
        QVERIFY(quickEdit->isChecked());
        // This trigger is what lets F2 open the editor below.
        QVERIFY(grid->editTriggers() & QAbstractItemView::EditKeyPressed);
        for (int c : {name, discount, birthday})
            QVERIFY(model->flags(model->index(0, c)) & Qt::ItemIsEditable);
        // Bonuses stay read-only even with the setting on.
        QVERIFY(!(model->flags(model->index(0, bonuses)) & Qt::ItemIsEditable));
        // The key goes to the grid, and the editor is then found as the widget with the focus.
        // Both need the grid focused and the name cell current first.
        grid->setFocus();
        grid->setCurrentIndex(model->index(0, name));
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QString("Иванова Мария"));
        editor->setText(QString::fromUtf8("Иванова Мария Петровна")); // Cyrillic is not typed by key codes here
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(sql().scalar("SELECT sname FROM clients WHERE id = ?", {client}).toString(),
                     QString("Иванова Мария Петровна"));
        // The list shows the new name in its own columns, the client still the current one.
        QTRY_COMPARE(model->data(model->index(0, name)).toString(), QString("Иванова Мария Петровна"));
        // The new name is followed by a reload of the list, and a hidden column has to be hidden
        // again after it.
        QTRY_VERIFY(grid->isColumnHidden(columnOf("city")));
        QCOMPARE(model->headerData(name, Qt::Horizontal).toString(), QString("ФИО"));
        QCOMPARE(clients->currentClientId(), int(client));
        QVERIFY(sql().scalar("SELECT COUNT(*) FROM logs WHERE actiontext LIKE ?", {"%Изменил данные клиента%"}).toInt() > 0);

        // The other cells as they are shown; what cannot be stored is refused and said.
        QVERIFY(model->setData(model->index(0, discount), "15", Qt::EditRole));
        QCOMPARE(sql().scalar("SELECT discount FROM clients WHERE id = ?", {client}).toInt(), 15);
        QVERIFY(model->setData(model->index(0, birthday), "07.04.1990", Qt::EditRole));
        QCOMPARE(SqlDialect::dateTimeFromDb(sql().scalar("SELECT birthday FROM clients WHERE id = ?", {client})).date(),
                 QDate(1990, 4, 7));
        QCOMPARE(model->data(model->index(0, birthday), Qt::EditRole).toString(), QString("07.04.1990"));
        // Emptied so that the three warnings counted below come from the three refusals alone.
        f.msgs->clear();
        // One value of each kind that cannot be stored: a discount above 100, a day that February
        // does not have, and a name of nothing but spaces. setData() returns false for each, and
        // the database keeps the earlier values.
        QVERIFY(!model->setData(model->index(0, discount), "150", Qt::EditRole));
        QVERIFY(!model->setData(model->index(0, birthday), "31.02.1990", Qt::EditRole));
        QVERIFY(!model->setData(model->index(0, name), "   ", Qt::EditRole));
        QCOMPARE(f.msgs->texts(2).size(), 3);
        QCOMPARE(sql().scalar("SELECT discount FROM clients WHERE id = ?", {client}).toInt(), 15);
        QCOMPARE(sql().scalar("SELECT sname FROM clients WHERE id = ?", {client}).toString(),
                 QString("Иванова Мария Петровна"));
        QCoreApplication::processEvents();
        QVERIFY(grid->isColumnHidden(columnOf("city")));
        keepPicture(clients, "clients-editable");

        // The menu item switches it too, for a user with the right to change the settings ...
        quickEdit->trigger();
        QVERIFY(!settings().flag("chCanEditedClientsTable"));
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!(model->flags(model->index(0, name)) & Qt::ItemIsEditable));
        // ... and for nobody else: the warning, and the item keeps what is in force.
        signInWith({});
        f.msgs->clear();
        // Triggering a checkable action flips its tick before the handler runs, so a refusal has
        // to set the tick back as well as leave the setting alone.
        quickEdit->trigger();
        QVERIFY(f.msgs->contains(2, f.ctx->vars.NoRightsMessage));
        QVERIFY(!settings().flag("chCanEditedClientsTable"));
        QVERIFY(!quickEdit->isChecked());
        clients->hide();
    }

    // Each row gives a field, the text as typed and the value to be stored. An invalid QVariant as
    // the value means that the text must be refused with an explanation.
    void quickEditValuesAreCheckedLikeTheCard_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored"); // invalid: refused
        QTest::newRow("имя") << "sname" << "  Петрова  " << QVariant("Петрова");
        QTest::newRow("пустое имя") << "sname" << " " << QVariant();
        // The percent sign is accepted and dropped, leaving the number 10.
        QTest::newRow("скидка") << "discount" << "10%" << QVariant(10);
        QTest::newRow("скидка не число") << "discount" << "десять" << QVariant();
        QTest::newRow("скидка больше 100") << "discount" << "101" << QVariant();
        QTest::newRow("отрицательная скидка") << "discount" << "-1" << QVariant();
        QTest::newRow("дата рождения") << "birthday" << "01.12.1985" << QVariant(QDateTime(QDate(1985, 12, 1), QTime(0, 0)));
        QTest::newRow("дата в будущем") << "birthday" << "01.12.2030" << QVariant();
        // An emptied birthday is allowed and is stored as midnight of 30 December 1899, not as
        // null.
        QTest::newRow("без даты") << "birthday" << "" << QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        QTest::newRow("пустой телефон") << "telephone" << "  " << QVariant();
        QTest::newRow("бонусы") << "bonuses" << "500" << QVariant();
    }
    void quickEditValuesAreCheckedLikeTheCard()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        // The name with spaces around it is stored as "Петрова" with this flag on.
        settings().setFlag("chTrimSpaces", true);
        QString error;
        // An empty optional is a refusal and a filled one holds the value for the database.
        // Nothing is written here: only the check itself is called.
        const std::optional<QVariant> value = QuickEditClientValue(*f.ctx, field, typed, &error);
        QCOMPARE(value.has_value(), stored.isValid());
        if (value)
            QCOMPARE(*value, stored);
        else
            QVERIFY(!error.isEmpty());
    }

    // ---- The visit's time from its services ----

    void visitEndFollowsServicesWithAutoCalculateTime_data()
    {
        QTest::addColumn<bool>("autoCalculate");
        QTest::addColumn<QTime>("end");
        // 10:00 plus 90 minutes of services is 11:30. With the option off the end stays at the
        // 10:30 that was set.
        QTest::newRow("AutoCalculateTime=1") << true << QTime(11, 30);
        QTest::newRow("AutoCalculateTime=0") << false << QTime(10, 30);
    }
    void visitEndFollowsServicesWithAutoCalculateTime()
    {
        QFETCH(bool, autoCalculate);
        QFETCH(QTime, end);
        // Off in both rows, so that the option under test is the only difference between them.
        settings().setFlag("chRecordDurationAuto", false);
        openMain();
        TClientServicesF *visit = AttachVisitWindow(*f.ctx, *w);
        QVERIFY(visit);
        TRecordTimeEditF &time = visit->timeWindow();
        auto *chAuto = time.findChild<QCheckBox *>("chAuto");
        // isHidden() is asked because the time window is not shown: isVisible() would be false for
        // any of its controls, while this is true only for one hidden on purpose.
        QVERIFY(chAuto && chAuto->isHidden());
        // Addressed by section and key of the settings file. The hidden check box must follow it.
        settings().setFixedFlag("RECORD", "AutoCalculateTime", autoCalculate);
        QCOMPARE(chAuto->isChecked(), autoCalculate);
        // A visit of 10:00 to 10:30 with services of 90 minutes in all.
        time.setTimes(at(kDay, 10), QDateTime(kDay, QTime(10, 30)));
        time.setServices(true, 90);
        // The times and the services have to be given before this call, which works out the end
        // from them. It returns the result and also keeps it, as the check of RecordDateTimeEnd()
        // shows.
        const VisitTimes t = time.UpdateTime(false);
        QCOMPARE(t.start, at(kDay, 10));
        QCOMPARE(t.end, QDateTime(kDay, end));
        QCOMPARE(time.RecordDateTimeEnd(), QDateTime(kDay, end));
        // The option is kept in the settings file.
        QVERIFY(settings().SaveSettings());
        // Read back through a separate IniFile, so the value comes from the saved file and not
        // from the store's memory.
        QCOMPARE(IniFile(f.ctx->paths.settingsIni()).value("RECORD", "AutoCalculateTime"),
                 QString(autoCalculate ? "1" : "0"));
    }
};

VELVENA_TEST_MAIN(TestStoredSettings)
#include "tst_storedsettings.moc"
