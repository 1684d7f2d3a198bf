// The menus of the main window: the section buttons down its side, the main and user menus, the
// tray and the taskbar's actions, and the entry points they open.
#include "MainWindow.h"
#include "MainWindowParts.h"
#include "planner/PlannerModel.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/EventLog.h"
#include "core/NetAddress.h"
#include "core/SettingsStore.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "widgets/ProgramIcon.h"
#include "widgets/Skin.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velvena {

// Draws the clickable section panels and connects the window's side menu, pop-up menus and tray to
// the code they start. A SectionButton's tag decides its behaviour: 1 can be selected, 2 is
// selected, 5 is a sub-entry, and 0 opens something without being selected. A press leads to
// SelectSection, which moves the tag 2; a release inside the panel emits clicked, which shows a
// page or goes to openWindow. openWindow checks the right and then calls the opener registered
// under the handler's name. Menu entries are QActions found again by object name, so those names
// must stay unique and stable.
QColor SectionButton::roleColor(Role role)
{
    switch (role) {
    case Normal:
        return SkinTint(ColorFromValue(0x756142));
    case Hovered:
        return SkinTint(ColorFromValue(0x635238));
    case Pressed:
        return SkinTint(ColorFromValue(0x584932));
    case Selected:
        return SkinTint(ColorFromValue(0x88714D));
    case SubNormal:
        return SkinTint(ColorFromValue(0x9C8158));
    case SubHovered:
        return SkinTint(ColorFromValue(0x826C4D));
    }
    return {};
}

// The tag also fixes the layout here: a sub-entry (5) is indented by 28 and at least 30 high,
// other panels by 14 and 38. A later setTag changes the look but not these measures. The label
// must exist before updateLook, which sets its font.
SectionButton::SectionButton(const QString &name, const QString &text, int tag, QWidget *parent)
    : QFrame(parent)
    , m_tag(tag)
{
    setObjectName(name);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(tag == 5 ? 28 : 14, 0, 8, 0);
    m_label = new QLabel(text, this);
    m_label->setObjectName(name + QStringLiteral("Label"));
    m_label->setStyleSheet(QStringLiteral("color: white;"));
    // A click on the label is a click on its panel.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_label);
    setMinimumHeight(tag == 5 ? 30 : 38);
    updateLook();
}

// Colours the panel through its palette, which works because the constructor turned on
// autoFillBackground. m_color keeps the last colour given.
void SectionButton::paint(const QColor &c)
{
    m_color = c;
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
}

void SectionButton::setTag(int tag)
{
    m_tag = tag;
    updateLook();
}

// Picks the role in a fixed order: selected first, then pressed, then hover. A panel with tag 2
// under the pointer therefore stays Selected, while one with tag 5 there becomes SubHovered, or
// Pressed while it is held down.
void SectionButton::updateLook()
{
    // The selected section keeps its look under the pointer and while pressed; the others show
    // the pointer by a darker shade, never by the selected one's.
    Role role = Normal;
    if (m_tag == 2)
        role = Selected;
    else if (m_down)
        role = Pressed;
    else if (m_tag == 5)
        role = underMouse() ? SubHovered : SubNormal;
    else
        role = underMouse() ? Hovered : Normal;
    paint(roleColor(role));
    if (m_label) {
        QFont f = m_label->font();
        // Setting a font makes the label lay itself out again, so it is set only when the weight
        // really changes and not on each move of the pointer in or out.
        if (f.bold() != (m_tag == 2)) {
            f.setBold(m_tag == 2);
            m_label->setFont(f);
        }
    }
    update();
}

// Adds a light strip 4 pixels wide on the left edge of the selected panel, over the background
// that Qt has already filled in.
void SectionButton::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    if (m_tag != 2)
        return;
    QPainter p(this);
    p.fillRect(QRect(0, 0, 4, height()), QColor(255, 255, 255, 210));
}

// Qt marks the widget as under the mouse before it delivers this event, so updateLook already sees
// the new state; the same holds for leaveEvent.
void SectionButton::enterEvent(QEnterEvent *e)
{
    QFrame::enterEvent(e);
    updateLook();
}

// Drops the pressed state as well, so the panel does not stay dark once the pointer has gone.
void SectionButton::leaveEvent(QEvent *e)
{
    QFrame::leaveEvent(e);
    m_down = false;
    updateLook();
}

// Other buttons are swallowed here: the event stays accepted, so it does not travel on to the
// parent widget.
void SectionButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Just sub-entries get the pressed look. The sections show a press by becoming selected,
    // through the pressed signal below.
    m_down = m_tag == 5;
    updateLook();
    // Selection hangs on the press and opening on the release, so a section is marked before its
    // page or window appears.
    emit pressed(this);
}

// Letting go outside the panel cancels the click, though a selection made by the press remains.
// The signal comes last, after the look is settled, because its receiver may open a window.
void SectionButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_down = false;
    updateLook();
    if (rect().contains(e->position().toPoint()))
        emit clicked();
}

// Builds the menu from top to bottom, so the order of the calls is the order on screen. The object
// names given here are the keys that section() and pageSections() use; renaming a button means
// renaming it there too.
QWidget *TMainF::buildSectionMenu()
{
    SplitMain = new QWidget(this);
    SplitMain->setObjectName(QStringLiteral("SplitMain"));
    SplitMain->setAutoFillBackground(true);
    QPalette p = SplitMain->palette();
    p.setColor(QPalette::Window, SectionButton::roleColor(SectionButton::Normal));
    SplitMain->setPalette(p);
    auto *v = new QVBoxLayout(SplitMain);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(1);
    int separators = 0;
    // Unnamed separators are numbered as they are made, pSep1, pSep2 and so on, so adding one
    // shifts the names of those after it. A separator with its own name does not advance the
    // count.
    auto separator = [&](const QString &name = QString()) {
        auto *sep = new QFrame(SplitMain);
        sep->setObjectName(name.isEmpty() ? QStringLiteral("pSep%1").arg(++separators) : name);
        sep->setFixedHeight(9);
        v->addWidget(sep);
        return sep;
    };
    // Creates a button for the menu or the goods sub-menu and gives both the same press handling.
    // What a click does is connected by the caller.
    auto add = [&](const char *name, const char *text, int tag, QWidget *parent, QVBoxLayout *layout) {
        auto *b = new SectionButton(QString::fromLatin1(name), QString::fromUtf8(text), tag, parent);
        connect(b, &SectionButton::pressed, this, [this](SectionButton *s) {
            // The search's list must not stay open over the page or the window a section opens.
            hideSearchResults();
            // Tag 1 alone leads to a selection: a tag 0 button opens its window and leaves the
            // current page marked, a tag 5 entry does the same, and a tag 2 button is selected
            // already.
            if (s->tag() == 1)
                SelectSection(s);
        });
        layout->addWidget(b);
        return b;
    };
    auto button = [&](const char *name, const char *text, int tag) { return add(name, text, tag, SplitMain, v); };

    button("pDesktop", "Рабочий стол", 1);
    button("bSplitMenuJournal", "Журнал записей", 1);
    separator();
    connect(button("pClients", "Клиенты салона", 0), &SectionButton::clicked, this, &TMainF::miClientListClick);
    connect(button("pServices", "Услуги", 0), &SectionButton::clicked, this, &TMainF::miServiceListClick);

    // With tag 1 this button is marked selected when pressed, although it opens a window and has
    // no page. SelectSection has a second loop to take that mark away again.
    SectionButton *products = button("pProducts", "Товары", 1);
    connect(products, &SectionButton::clicked, this, &TMainF::miMaterialListClick);
    auto *spoiler = new QToolButton(products);
    spoiler->setObjectName(QStringLiteral("iProductSpoiler"));
    spoiler->setAutoRaise(true);
    spoiler->setText(QStringLiteral("▸"));
    // This text also serves as the open or closed state, which iProductSpoilerClick reads; the two
    // places must use the same word.
    spoiler->setToolTip(QStringLiteral("Развернуть"));
    spoiler->setCursor(Qt::PointingHandCursor);
    spoiler->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; font-size: 14px; }"));
    products->layout()->addWidget(spoiler);
    iProductSpoiler = spoiler;
    connect(spoiler, &QToolButton::clicked, this, &TMainF::iProductSpoilerClick);

    pMenuProducts = new QFrame(SplitMain);
    pMenuProducts->setObjectName(QStringLiteral("pMenuProducts"));
    auto *sub = new QVBoxLayout(pMenuProducts);
    sub->setContentsMargins(0, 0, 0, 0);
    sub->setSpacing(1);
    pMenuProducts->installEventFilter(this); // a click between the entries opens the goods list
    auto subItem = [&](const char *name, const char *text, void (TMainF::*slot)()) {
        // Tag 5 gives the sub-entries their own indent, height and colours.
        connect(add(name, text, 5, pMenuProducts, sub), &SectionButton::clicked, this, slot);
    };
    subItem("sPanel12", "Категории", &TMainF::miMaterialCategoryListClick);
    subItem("sPanel14", "Места хранения", &TMainF::miStoreListClick);
    subItem("sPanel15", "Приход товара", &TMainF::miItemsInClick);
    subItem("sPanel16", "Списание товара", &TMainF::miItemsOutClick);
    subItem("sPanel17", "Товарные остатки", &TMainF::N72Click);
    pMenuProducts->hide();
    v->addWidget(pMenuProducts);

    connect(button("pMasters", "Сотрудники", 0), &SectionButton::clicked, this, &TMainF::miDICTMastersClick);
    connect(button("pSchedule", "График работы", 0), &SectionButton::clicked, this, &TMainF::miScheduleClick);
    separator();
    button("bSplitMenuCashbox", "Касса", 1);
    button("bSplitMenuSMS", "SMS", 1);
    button("bSplitMenuBirthdays", "Дни рождения", 1);
    button("bSplitMenuTasks", "Список задач", 1)->hide();
    separator(QStringLiteral("pSep11"))->hide();
    // Runs after the buttons are made, because section() finds them by name. The result is used
    // without a null check, so each name in pageSections() needs a button created above this loop.
    for (const auto &[name, tab] : pageSections()) {
        SectionButton *b = section(name);
        connect(b, &SectionButton::clicked, this, [this, tab = tab] { showPage(tab); });
    }
    // The first show moves "Настройки" below the stretch, to the bottom of the menu.
    connect(button("bSplitMenuSettings", "Настройки", 0), &SectionButton::clicked, this, &TMainF::N53Click);
    v->addStretch(1);
    const int width = m_ctx.settings().flag(QStringLiteral("chLeftBarCompact")) ? kMenuWidthCompact : kMenuWidthOpened;
    SplitMain->setFixedWidth(width);
    return SplitMain;
}

// Takes the state from the tooltip: "Развернуть" means the sub-menu is closed and this click opens
// it. Visibility, tooltip and arrow change together, so the next click finds the opposite state.
void TMainF::iProductSpoilerClick()
{
    const bool open = iProductSpoiler->toolTip() == QStringLiteral("Развернуть");
    pMenuProducts->setVisible(open);
    iProductSpoiler->setToolTip(open ? QStringLiteral("Свернуть") : QStringLiteral("Развернуть"));
    iProductSpoiler->setText(open ? QStringLiteral("▾") : QStringLiteral("▸"));
}

// isHidden tells whether the sub-menu itself was hidden. isVisible would also be false while the
// main window is not shown, even with the sub-menu opened.
bool TMainF::productsMenuOpen() const
{
    return pMenuProducts && !pMenuProducts->isHidden();
}

// Registers the function that openWindow runs for this handler name; the name must match the one
// used by the menu entries exactly.
void TMainF::setWindowOpener(const QString &handler, std::function<void()> open)
{
    m_ctx.openers().set(handler, std::move(open));
}

// The single path from an entry to its window. An empty right means that no check is made here,
// either because none is asked for or because the caller has already made one.
void TMainF::openWindow(const QString &handler, const QString &right)
{
    if (!right.isEmpty() && !guarded(right))
        return;
    // The signal goes out after the right is granted and before the opener runs, so listeners hear
    // of a window about to open and nothing of a refused one.
    emit windowRequested(handler);
    m_ctx.openers().open(handler);
}

// These slots tie a handler name to the right it needs. Side menu, main menu and tray call the
// same slots, so a right changed here changes for all of them.
void TMainF::miClientListClick() { openWindow(QStringLiteral("miClientListClick"), QStringLiteral("canClientsBrowse")); }
void TMainF::miServiceListClick() { openWindow(QStringLiteral("miServiceListClick"), QStringLiteral("canServicesBrowse")); }
void TMainF::miMaterialListClick() { openWindow(QStringLiteral("miMaterialListClick"), QStringLiteral("canMaterialsBrowse")); }
void TMainF::miMaterialCategoryListClick()
{
    openWindow(QStringLiteral("miMaterialCategoryListClick"), QStringLiteral("canCatMaterialsBrowse"));
}
void TMainF::miStoreListClick() { openWindow(QStringLiteral("miStoreListClick"), QStringLiteral("canOtherEditStores")); }
void TMainF::miItemsInClick() { openWindow(QStringLiteral("miItemsInClick"), QStringLiteral("canMaterialsManageIn")); }
void TMainF::miItemsOutClick() { openWindow(QStringLiteral("miItemsOutClick"), QStringLiteral("canMaterialsManageOut")); }
// Uses the same right as the goods list, so a user who can open one can open the other.
void TMainF::N72Click() { openWindow(QStringLiteral("N72Click"), QStringLiteral("canMaterialsBrowse")); }
void TMainF::miDICTMastersClick() { openWindow(QStringLiteral("miDICTMastersClick"), QStringLiteral("canMastersBrowse")); }
void TMainF::miScheduleClick() { openWindow(QStringLiteral("miScheduleClick"), QStringLiteral("canOtherEditScheduler")); }
void TMainF::N53Click() { openWindow(QStringLiteral("N53Click"), QStringLiteral("canAppChangeSettings")); }
void TMainF::miCostsClick() { openWindow(QStringLiteral("miCostsClick"), QStringLiteral("canFinancesBrowse")); }
// No right is named for this one and the next, so they open for any user.
void TMainF::N18Click() { openWindow(QStringLiteral("N18Click"), QString()); }
void TMainF::miCalendarClick() { openWindow(QStringLiteral("miCalendarClick"), QString()); }

// Searches all descendants of the window, header panels included, and gives nullptr for an unknown
// name.
SectionButton *TMainF::section(const QString &name) const
{
    return findChild<SectionButton *>(name);
}

// First resets the page sections, then anything else in the side menu that still has tag 2. A null
// argument is allowed and leaves no section selected.
void TMainF::SelectSection(SectionButton *chosen)
{
    for (const auto &[name, tab] : pageSections())
        if (SectionButton *b = section(name))
            b->setTag(1);
    // "Товары" is a section button without a page: it must not stay drawn selected either.
    for (SectionButton *b : SplitMain->findChildren<SectionButton *>())
        if (b->tag() == 2)
            b->setTag(1);
    if (chosen)
        chosen->setTag(2);
}

// Creates the action with the menu as its parent, so it lives as long as the menu and can be found
// from the window by menuAction. The returned pointer lets the caller hide or disable the entry.
QAction *TMainF::addItem(QMenu *menu, const QString &name, const QString &caption, std::function<void()> action,
                         const QKeySequence &key)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        addAction(a); // the shortcut works while the menu is closed too
    }
    // The function is copied into the connection, so callers may pass lambdas made on the spot;
    // the checked flag of triggered is dropped.
    connect(a, &QAction::triggered, this, [action] { action(); });
    return a;
}

// The lookup is limited to QAction, so a menu of the same object name is not returned.
QAction *TMainF::menuAction(const QString &name) const
{
    return findChild<QAction *>(name);
}

// Runs one of the taskbar's actions by name and tells whether there was one. "actSettings" brings
// the window up and opens the settings; an unknown name gives false and leaves the window as it
// is.
bool TMainF::runTaskbarAction(const QString &name)
{
    // The prefix limits this entry point to names that begin with "act". "N142", which ends the
    // program from the main menu, is turned away although such an action exists.
    QAction *action = name.startsWith(QLatin1String("act")) ? menuAction(name) : nullptr;
    if (!action)
        return false;
    // The window comes forward before the action runs, so that a dialog or message it opens
    // appears over a visible window.
    showNormal();
    raise();
    activateWindow();
    action->trigger();
    return true;
}

// Shows the refusal itself, so a caller just returns on false and must not add a message of its
// own.
bool TMainF::guarded(const QString &right)
{
    if (CheckAccess(m_ctx, right))
        return true;
    ShowMsg(m_ctx, RefusedAccessMessage(m_ctx), MsgWarning);
    return false;
}

// A guide the salon put into the home folder comes before the one shipped with the program.
QString TMainF::manualFile() const
{
    // The folder is the outer loop and the name the inner one, so a Manual.docx in the home folder
    // wins over a shipped Manual.chm. Within one folder the order of this list decides.
    static const char *const names[] = {"Manual.chm", "Manual.html", "Manual.pdf", "Manual.doc", "Manual.docx"};
    for (const QString &dir : {m_ctx.paths.home(), m_ctx.paths.shippedDir()}) {
        // An empty path must be skipped, because QDir takes it as the current directory and a file
        // lying there by chance would be found.
        if (dir.isEmpty())
            continue;
        for (const char *name : names) {
            const QString path = QDir(dir).filePath(QString::fromLatin1(name));
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return QString();
}

// What F1 says when the desktop has nothing to open the guide with: where the guide is, and what
// opens it.
static QString ManualNotOpenedText(const QString &path)
{
    return QStringLiteral("Не удалось открыть руководство пользователя: на компьютере нет программы, которая "
                          "открывает такие файлы (её даёт пакет xdg-utils: sudo apt install xdg-utils).\n\n"
                          "Руководство находится здесь:\n%1\n\nОткройте этот файл в браузере.")
        .arg(QDir::toNativeSeparators(path));
}

// There are two separate failures, no guide found and no program to open it, and each has its own
// message.
void TMainF::openManual()
{
    const QString path = manualFile();
    if (path.isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Файл справки не найден!"), MsgWarning);
        return;
    }
    // Opening goes through the desktop's opener (xdg-open); without one the user still learns
    // where the guide is, to open it by hand.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        ShowMsg(m_ctx, ManualNotOpenedText(path), MsgWarning);
}

// Builds the main menu and the user menu; captions are for the user, while the object names are
// what other code looks up. Rights are checked when an entry is triggered and not here, so the
// menus need no rebuilding after a change of user.
void TMainF::buildMenus()
{
    pmMain = new QMenu(this);
    pmMain->setObjectName(QStringLiteral("pmMain"));

    // A key given here is also added to the window itself by addItem, so it works without opening
    // the menu. A second entry with the same key would make the shortcut ambiguous, and Qt would
    // then trigger neither.
    addItem(pmMain, QStringLiteral("miSchedule"), QStringLiteral("График работы сотрудников"),
            [this] { miScheduleClick(); }, QKeySequence(QStringLiteral("Ctrl+Q")));
    QMenu *dicts = pmMain->addMenu(QStringLiteral("Справочники"));
    dicts->setObjectName(QStringLiteral("N21"));
    addItem(dicts, QStringLiteral("miServiceList"), QStringLiteral("Список услуг"), [this] { miServiceListClick(); });
    addItem(dicts, QStringLiteral("miServiceCategoryList"), QStringLiteral("Категории услуг"),
            [this] { openWindow(QStringLiteral("miServiceCategoryListClick"), QStringLiteral("canCatServicesBrowse")); });
    addItem(dicts, QStringLiteral("miMaterialList"), QStringLiteral("Расходные материалы/Товары"),
            [this] { miMaterialListClick(); });
    addItem(dicts, QStringLiteral("miMaterialCategoryList"), QStringLiteral("Категории товаров"),
            [this] { miMaterialCategoryListClick(); });
    addItem(dicts, QStringLiteral("miStoreList"), QStringLiteral("Места хранения"), [this] { miStoreListClick(); });
    addItem(dicts, QStringLiteral("miClientList"), QStringLiteral("Список клиентов"), [this] { miClientListClick(); });
    addItem(dicts, QStringLiteral("N83"), QStringLiteral("Категории клиентов"),
            [this] { openWindow(QStringLiteral("N83Click"), QStringLiteral("canClientsGroupBrowse")); });
    addItem(dicts, QStringLiteral("miDICTMasters"), QStringLiteral("Сотрудники салона"), [this] { miDICTMastersClick(); });
    addItem(dicts, QStringLiteral("miMasterStatusList"), QStringLiteral("Список должностей"),
            [this] { openWindow(QStringLiteral("miMasterStatusListClick"), QStringLiteral("canMastersGroupBrowse")); });
    addItem(dicts, QStringLiteral("miSalary"), QStringLiteral("Начисления зарплат"),
            [this] { openWindow(QStringLiteral("miSalaryClick"), QStringLiteral("canMastersSalaryBrowse")); });
    addItem(dicts, QStringLiteral("miDiscountList"), QStringLiteral("Накопительные скидки"), [this] {
        // The right is tested before the setting, so a user without it sees the refusal and not
        // the state of the discounts.
        if (!guarded(QStringLiteral("canOtherEditDiscounts")))
            return;
        if (!m_ctx.settings().flag(QStringLiteral("gbDiscounts"))) {
            ShowMsg(m_ctx, QStringLiteral("Накопительные скидки отключены в настройках"), MsgPlain);
            return;
        }
        // The right is empty because it was tested above; passing it again would repeat the check.
        openWindow(QStringLiteral("miDiscountListClick"), QString());
    });
    // Certificates are sold through the client card; the list stays out of reach here.
    addItem(dicts, QStringLiteral("N74"), QStringLiteral("Сертификаты"),
            [this] { openWindow(QStringLiteral("N74Click"), QString()); })
        ->setEnabled(false);
    // F1 is only the object name here. The key F1 belongs to miManual in the help menu.
    addItem(dicts, QStringLiteral("F1"), QStringLiteral("Абонементы"), [this] { openWindow(QStringLiteral("F1Click"), QString()); });
    addItem(dicts, QStringLiteral("miPaymentList"), QStringLiteral("Типы платежей"),
            [this] { openWindow(QStringLiteral("miPaymentListClick"), QStringLiteral("canOtherEditPayments")); });
    addItem(dicts, QStringLiteral("miContacts"), QStringLiteral("Телефонный справочник"),
            [this] { openWindow(QStringLiteral("miContactsClick"), QStringLiteral("canContactsBrowse")); });
    QMenu *goods = pmMain->addMenu(QStringLiteral("Товар"));
    goods->setObjectName(QStringLiteral("N6"));
    addItem(goods, QStringLiteral("miItemsIn"), QStringLiteral("Приход товара"), [this] { miItemsInClick(); });
    addItem(goods, QStringLiteral("N50"), QStringLiteral("Журнал приходов"),
            [this] { openWindow(QStringLiteral("N50Click"), QStringLiteral("canMaterialsBrowseJournal")); });
    addItem(goods, QStringLiteral("miItemsOut"), QStringLiteral("Списание товара"), [this] { miItemsOutClick(); });
    addItem(goods, QStringLiteral("N8"), QStringLiteral("Журнал списаний"),
            [this] { openWindow(QStringLiteral("N8Click"), QStringLiteral("canMaterialsBrowseJournal")); });
    addItem(goods, QStringLiteral("N72"), QStringLiteral("Товарные остатки"), [this] { N72Click(); });
    addItem(goods, QStringLiteral("N38"), QStringLiteral("История списаний расходных материалов"),
            [this] { openWindow(QStringLiteral("N38Click"), QStringLiteral("canMaterialsBrowseJournal")); });

    QMenu *reports = pmMain->addMenu(QStringLiteral("Отчеты"));
    reports->setObjectName(QStringLiteral("N22"));
    const QString reportRight = QStringLiteral("canOtherBrowseReports");
    addItem(reports, QStringLiteral("N25"), QStringLiteral("Объем выполненных работ сотрудников"),
            [this, reportRight] { openWindow(QStringLiteral("N25Click"), reportRight); });
    reports->addSeparator();
    // The statistics window opens on the pages each entry names (its own handler reads the entry).
    for (const auto &[name, caption] : {std::pair{"N60", "Посещаемость салона"}, std::pair{"N61", "Обслужено клиентов"},
                                        std::pair{"N62", "Стоимость выполненных работ"},
                                        std::pair{"N24", "Сводка за месяц"}, std::pair{"N59", "Все графики..."}}) {
        // The handler name follows from the entry's name, N60 giving N60Click, so an opener has to
        // be registered under that form. It is captured by value, since the variable ends with
        // each turn of the loop.
        const QString handler = QString::fromLatin1(name) + QStringLiteral("Click");
        addItem(reports, QString::fromLatin1(name), QString::fromUtf8(caption),
                [this, handler, reportRight] { openWindow(handler, reportRight); });
    }
    reports->addSeparator();
    // The day reports need records on the planner's day.
    for (const auto &[name, caption] : {std::pair{"N63", "Итог выполненных работ выбранного дня"},
                                        std::pair{"N65", "Оказанные услуги за день (только отчетные)"}}) {
        const QString handler = QString::fromLatin1(name) + QStringLiteral("Click");
        addItem(reports, QString::fromLatin1(name), QString::fromUtf8(caption), [this, handler, reportRight] {
            if (!guarded(reportRight))
                return;
            // The planner is looked at when the entry is chosen, so the answer fits the records
            // shown at that moment. A planner that does not exist yet counts as an empty day.
            if (!m_plannerModel || m_plannerModel->items().isEmpty()) {
                ShowMsg(m_ctx, QStringLiteral("Список записей на сегодня пуст!"), MsgPlain);
                return;
            }
            openWindow(handler, QString());
        });
    }
    addItem(reports, QStringLiteral("N42"), QStringLiteral("Потраченные средства на расходные материалы"), [] {})
        ->setVisible(false);
    addItem(reports, QStringLiteral("N41"), QStringLiteral("Эффективность мастеров"), [] {})->setVisible(false);
    QMenu *blanks = reports->addMenu(QStringLiteral("Бланки"));
    blanks->setObjectName(QStringLiteral("N67"));
    addItem(blanks, QStringLiteral("N36"), QStringLiteral("Анкета клиента"),
            [this] { openWindow(QStringLiteral("N36Click"), QString()); });
    addItem(pmMain, QStringLiteral("miCosts"), QStringLiteral("Финансы"), [this] { miCostsClick(); },
            QKeySequence(QStringLiteral("Ctrl+F")));

    QMenu *extra = pmMain->addMenu(QStringLiteral("Дополнительно"));
    extra->setObjectName(QStringLiteral("N10"));
    addItem(extra, QStringLiteral("miCalendar"), QStringLiteral("Календарь"), [this] { miCalendarClick(); });
    addItem(extra, QStringLiteral("N140"), QStringLiteral("История событий"), [this] {
        openWindow(QStringLiteral("N140Click"), QStringLiteral("canAppBrowseLogs"));
    }, QKeySequence(QStringLiteral("Ctrl+H")));
    addItem(extra, QStringLiteral("N23"), QStringLiteral("История SMS сообщений"),
            [this] { openWindow(QStringLiteral("N23Click"), QStringLiteral("canOtherSendSMS")); });
    addItem(extra, QStringLiteral("N75"), QStringLiteral("Уведомления"), [this] { pTLB_NOTIFYClick(); });
    QMenu *db = extra->addMenu(QStringLiteral("База данных"));
    db->setObjectName(QStringLiteral("N14"));
    addItem(db, QStringLiteral("N27"), QStringLiteral("Загрузить базу данных"), [this] {
        // Uses the answer remembered when the database was closed instead of asking for the right
        // again.
        if (!m_loadDBAllowed) {
            ShowMsg(m_ctx, RefusedAccessMessage(m_ctx), MsgWarning);
            return;
        }
        // Only a successful load leads to a new sign-in and an entry in the log; without a
        // database object nothing happens.
        if (m_ctx.db() && m_ctx.db()->LoadDB()) {
            Relogin();
            WriteLog(m_ctx, QStringLiteral("Загрузка базы данных"));
        }
    }, QKeySequence(QStringLiteral("Ctrl+O")));
    addItem(db, QStringLiteral("N26"), QStringLiteral("Подготовить базу данных"), [this] {
        // The right is tested first, so a refused user gets the message even when there is no
        // database object.
        if (guarded(QStringLiteral("canAppManageDB")) && m_ctx.db()) {
            m_ctx.db()->PrepareDB(true);
            WriteLog(m_ctx, QStringLiteral("Подготовка базы данных"));
        }
    });
    addItem(db, QStringLiteral("N17"), QStringLiteral("Сохранить базу данных"), [this] {
        if (guarded(QStringLiteral("canAppManageDB")) && m_ctx.db())
            m_ctx.db()->SaveDB(true);
    }, QKeySequence(QStringLiteral("Ctrl+S")));
    addItem(db, QStringLiteral("N16"), QStringLiteral("Перезагрузить базу данных"), [this] {
        // Both tests come before CloseDB, so a refused user does not lose the open database.
        if (!guarded(QStringLiteral("canAppManageDB")) || !m_ctx.db())
            return;
        m_ctx.db()->CloseDB();
        // The user has to sign in again after the reload, but only if the database could be
        // loaded.
        if (m_ctx.db()->LoadDB()) {
            Relogin();
            WriteLog(m_ctx, QStringLiteral("Перезапуск базы данных"));
        }
    });
    addItem(db, QStringLiteral("N15"), QStringLiteral("Закрыть базу данных"), [this] {
        // The right is asked while the database is still open and kept for the load entry. A
        // refusal is kept too: after it, that entry refuses as well.
        m_loadDBAllowed = CheckAccess(m_ctx, QStringLiteral("canAppManageDB"));
        if (!m_loadDBAllowed) {
            ShowMsg(m_ctx, RefusedAccessMessage(m_ctx), MsgWarning);
            return;
        }
        // The entry is written while the database is still there to take it.
        WriteLog(m_ctx, QStringLiteral("Закрытие базы данных"));
        if (m_ctx.db())
            m_ctx.db()->CloseDB();
    });
    // The backup copy itself belongs to the update and backup part, which registers it.
    addItem(db, QStringLiteral("N68"), QStringLiteral("Создать резервную копию"),
            [this] { openWindow(QStringLiteral("N68Click"), QString()); });
    addItem(db, QStringLiteral("miDBImportData"), QStringLiteral("Импорт данных..."),
            [this] { openWindow(QStringLiteral("miDBImportDataClick"), QString()); })
        ->setVisible(false); // only in developer preview
    addItem(extra, QStringLiteral("N93"), QStringLiteral("Дополнительные поля"),
            [this] { openWindow(QStringLiteral("N93Click"), QStringLiteral("canAppManageDB")); });
    addItem(extra, QStringLiteral("N28"), QStringLiteral("Сжать оперативную память"), [this] {
        TWS();
        WriteLog(m_ctx, QStringLiteral("Сжатие потребляемой памяти"));
    });

    QMenu *security = pmMain->addMenu(QStringLiteral("Безопасность"));
    security->setObjectName(QStringLiteral("N69"));
    addItem(security, QStringLiteral("N70"), QStringLiteral("Список пользователей"),
            [this] { openWindow(QStringLiteral("N70Click"), QString()); });
    QMenu *password = security->addMenu(QStringLiteral("Защита паролем"));
    password->setObjectName(QStringLiteral("N54"));
    QAction *setPw = addItem(password, QStringLiteral("miSetPassword"), QStringLiteral("Установить пароль..."),
                             [this] { openWindow(QStringLiteral("miSetPasswordClick"), QString()); });
    QAction *changePw = addItem(password, QStringLiteral("miChangePassword"), QStringLiteral("Изменить пароль..."),
                                [this] { openWindow(QStringLiteral("miChangePasswordClick"), QString()); });
    QAction *deletePw = addItem(password, QStringLiteral("miDeletePassword"), QStringLiteral("Удалить пароль..."),
                                [this] { openWindow(QStringLiteral("miDeletePasswordClick"), QString()); });
    // The order matters: setPasswordItemsVisible addresses these by index as set, change and
    // delete.
    m_passwordItems = {setPw, changePw, deletePw};
    // Must follow the line above, because the method does nothing until the list holds its three
    // entries.
    setPasswordItemsVisible(!m_ctx.settings().programPassword().isEmpty());

    addItem(pmMain, QStringLiteral("N53"), QStringLiteral("Настройки программы..."), [this] { N53Click(); },
            QKeySequence(QStringLiteral("F12")));
    QMenu *help = pmMain->addMenu(QStringLiteral("Помощь"));
    help->setObjectName(QStringLiteral("N11"));
    addItem(help, QStringLiteral("miManual"), QStringLiteral("Руководство пользователя"), [this] { openManual(); },
            QKeySequence(QStringLiteral("F1")));
    // Returns a new function for each address. The inner one keeps just the pointer, which holds
    // good because string literals are passed; a temporary string's data would be gone by the time
    // of the click.
    auto openLink = [](const char *url) { return [url] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(url))); }; };
    addItem(help, QStringLiteral("N5"), QStringLiteral("Сайт разработчика"), [] {
        QDesktopServices::openUrl(MakerServer::defaults().pageUrl(QStringLiteral("/")));
    });
    addItem(help, QStringLiteral("J1"), QStringLiteral("Официальная группа Вконтакте"), openLink("https://vk.com/velvena"));
    addItem(help, QStringLiteral("N84"), QStringLiteral("Наш Instagram"), openLink("https://www.instagram.com/velvena/"));
    addItem(help, QStringLiteral("N9"), QStringLiteral("Проверить обновления"),
            [this] { openWindow(QStringLiteral("N9Click"), QStringLiteral("canAppUpdate")); });
    addItem(help, QStringLiteral("N80"), QStringLiteral("Загрузить TeamViewer"),
            openLink("https://www.teamviewer.com/download/"));
    addItem(help, QStringLiteral("N18"), QStringLiteral("О программе"), [this] { N18Click(); });
    pmMain->addSeparator();
    addItem(pmMain, QStringLiteral("miRelogin"), QStringLiteral("Сменить пользователя"), [this] { Relogin(); });
    addItem(pmMain, QStringLiteral("N142"), QStringLiteral("Выйти из программы"), [this] { m_ctx.requestTerminate(); });

    pmUser = new QMenu(this);
    pmUser->setObjectName(QStringLiteral("pmUser"));
    addItem(pmUser, QStringLiteral("C2"), QStringLiteral("Сменить пользователя"), [this] { Relogin(); });
    // Opens the same window as N70 in the security menu, through the same handler name.
    addItem(pmUser, QStringLiteral("N77"), QStringLiteral("Управление пользователями"),
            [this] { openWindow(QStringLiteral("N70Click"), QString()); });


    buildPlannerMenus();
}

// Builds the tray menu and the quick actions, then the icon itself if the desktop has a tray. The
// quick actions come before that test, so runTaskbarAction finds them on a desktop without one.
void TMainF::buildTray()
{
    pmTray = new QMenu(this);
    pmTray->setObjectName(QStringLiteral("pmTray"));
    QAction *open = addItem(pmTray, QStringLiteral("N88"), QStringLiteral("Открыть %1...").arg(m_ctx.vars.ProgramName),
                            [this] {
                                showNormal();
                                raise();
                                activateWindow();
                            });
    pmTray->setDefaultAction(open);
    addItem(pmTray, QStringLiteral("miTraySettings"), QStringLiteral("Настройки..."), [this] { N53Click(); });
    addItem(pmTray, QStringLiteral("miTrayAbout"), QStringLiteral("О программе..."), [this] { N18Click(); });
    pmTray->addSeparator();
    addItem(pmTray, QStringLiteral("N92"), QStringLiteral("Выйти"), [this] { m_ctx.requestTerminate(); });
    // The taskbar's quick actions; on Linux the launcher's actions hand them to this window.
    const struct {
        const char *name;
        const char *text;
        std::function<void()> run;
    } taskbar[] = {
        {"actAddNewRecord", "Новая запись", [this] { miAddRecordClick(); }},
        {"actSchedule", "График работы сотрудников", [this] { miScheduleClick(); }},
        {"actSendNewSMS", "Отправить SMS", [this] {
             // Looked up on each use and not stored, so the planner's menus may be built or
             // replaced independently; if there is no such action, the click does nothing.
             if (QAction *sms = menuAction(QStringLiteral("miSendSMS")))
                 sms->trigger();
         }},
        {"actSettings", "Настройки", [this] { N53Click(); }},
    };
    // The local table ends with this method, but each action is owned by the window and its
    // connection holds a copy of the function. These actions sit in no menu and are reached by
    // name.
    for (const auto &a : taskbar) {
        auto *action = new QAction(QString::fromUtf8(a.text), this);
        action->setObjectName(QString::fromLatin1(a.name));
        connect(action, &QAction::triggered, this, a.run);
    }
    // Returning here leaves TrayIcon unset by this method, so code that uses it has to allow for a
    // desktop without a tray.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    TrayIcon = new QSystemTrayIcon(ProgramIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(m_ctx.vars.ProgramName);
    // The tray icon does not take ownership of the menu; pmTray belongs to the window and outlives
    // the icon's use of it.
    TrayIcon->setContextMenu(pmTray);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Other reasons, such as a single click, are ignored; the context menu is opened by Qt
        // itself.
        if (r == QSystemTrayIcon::DoubleClick) {
            showNormal();
            activateWindow();
        }
    });
    TrayIcon->show();
}

// Offers "set" only while there is no password, and "change" and "delete" only while there is one.
// Call it again whenever the password is set or removed, since the entries do not follow the
// setting by themselves.
void TMainF::setPasswordItemsVisible(bool passwordSet)
{
    if (m_passwordItems.size() != 3)
        return;
    m_passwordItems[0]->setVisible(!passwordSet);
    m_passwordItems[1]->setVisible(passwordSet);
    m_passwordItems[2]->setVisible(passwordSet);
}

} // namespace velvena
