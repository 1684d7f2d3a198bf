// The header's search box of the main window and the list of hits under it.
#include "MainSearch.h"
#include "MainWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/Messages.h"
#include "core/SettingsStore.h"
#include "core/Users.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QIcon>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTreeWidget>

namespace velvena {

namespace {

// Category and tag are both kept on column 0, so opening a hit reads them from the same place
// whichever column was clicked. Only the second picture's index sits on column 1.
constexpr int kRoleCategory = Qt::UserRole;
constexpr int kRoleTag = Qt::UserRole + 1;
constexpr int kRoleImage0 = Qt::UserRole + 2;
constexpr int kRoleImage1 = Qt::UserRole + 3;

// The keys and focus changes of the edit, the magnifier and the list, handed to the window.
class SearchEvents : public QObject {
public:
    // The parent owns the filter and deletes it along with itself; buildSearch passes the window,
    // which is also what the handler captures.
    SearchEvents(QObject *parent, std::function<bool(QObject *, QEvent *)> handle)
        : QObject(parent)
        , m_handle(std::move(handle))
    {
    }

protected:
    // The handler's answer goes straight back to Qt: true swallows the event before the watched
    // widget sees it, false lets the widget handle it as usual.
    bool eventFilter(QObject *watched, QEvent *e) override { return m_handle(watched, e); }

private:
    std::function<bool(QObject *, QEvent *)> m_handle;
};

// The ring spans 2 to 12 in both directions and the handle runs on from (11, 11) to (16, 16),
// which leaves room for the two pixel pen inside the 18 pixel square. The strokes are white, so
// they show only on a darker header.
QPixmap magnifierPixmap()
{
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(QRectF(2, 2, 10, 10));
    p.drawLine(QPointF(11, 11), QPointF(16, 16));
    return pm;
}

// The pictures of the hits, by their index in the shared small image list: a person for
// clients (by gender) and staff, scissors for services, a box for goods, a card for contacts and
// a handset beside a phone number. An unknown index has none.
QIcon searchIcon(int index)
{
    // Each known picture is drawn once and then shared by all later searches. Indexes without a
    // picture are not stored and simply run through the switch again. There is no lock, so this
    // belongs to the GUI thread alone.
    static QHash<int, QIcon> cache;
    if (index < 0)
        return {};
    if (const auto it = cache.constFind(index); it != cache.constEnd())
        return *it;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    auto person = [&p](const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(5, 1, 6, 6));
        // Chord angles count in sixteenths of a degree, so 0 to 180 * 16 is the upper half of the
        // ellipse. With its centre at y = 14 the shoulders reach from 8 to 14, just under the
        // head, which ends at 7.
        p.drawChord(QRectF(2, 8, 12, 12), 0, 180 * 16);
    };
    switch (index) {
    case 101: // a woman
        person(QColor(0xd0, 0x4f, 0x8a));
        break;
    case 102: // a man
        person(QColor(0x2f, 0x6f, 0xba));
        break;
    case 20: // a staff member
        person(QColor(0x2e, 0x8b, 0x6e));
        break;
    case 12: { // a service
        p.setPen(QPen(QColor(0x7a, 0x4f, 0xa8), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 10, 4.5, 4.5));
        p.drawEllipse(QRectF(10, 10, 4.5, 4.5));
        p.drawLine(QPointF(5, 10.5), QPointF(12.5, 1.5));
        p.drawLine(QPointF(11, 10.5), QPointF(3.5, 1.5));
        break;
    }
    case 46: // goods
        p.setPen(QPen(QColor(0x8a, 0x5a, 0x2b), 1.2));
        p.setBrush(QColor(0xd9, 0xa8, 0x6c));
        p.drawRect(QRectF(2.5, 5.5, 11, 9));
        p.drawLine(QPointF(2.5, 8.5), QPointF(13.5, 8.5));
        p.drawLine(QPointF(8, 5.5), QPointF(8, 8.5));
        break;
    case 93: // a contact
        p.setPen(QPen(QColor(0x42, 0x61, 0x75), 1.2));
        p.setBrush(QColor(0xe8, 0xee, 0xf3));
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x42, 0x61, 0x75));
        p.drawEllipse(QRectF(3.5, 5, 4, 4));
        p.drawRect(QRectF(9, 5.5, 4, 1.2));
        p.drawRect(QRectF(9, 8.5, 4, 1.2));
        break;
    case 29: // a phone
        p.setPen(QPen(QColor(0x3c, 0x3c, 0x3c), 1.2));
        p.setBrush(QColor(0x5f, 0x9e, 0x4f));
        p.drawRoundedRect(QRectF(4.5, 1.5, 7, 13), 1.5, 1.5);
        p.setBrush(QColor(0xf4, 0xf8, 0xf2));
        p.drawRect(QRectF(5.8, 3.2, 4.4, 7.5));
        break;
    default:
        p.end();
        return {};
    }
    // Painting ends before the icon takes the pixmap, because copying a pixmap with an active
    // painter forces a deep copy.
    p.end();
    return *cache.insert(index, QIcon(pm));
}

} // namespace

// pMainHeader must exist before this runs. The event filter goes on last, since its handler tells
// the three widgets apart by their pointers.
void TMainF::buildSearch(QHBoxLayout *header)
{
    pSearch = new QFrame(pMainHeader);
    pSearch->setObjectName(QStringLiteral("pSearch"));
    auto *h = new QHBoxLayout(pSearch);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    iMainSearch = new QLabel(pSearch);
    iMainSearch->setObjectName(QStringLiteral("iMainSearch"));
    iMainSearch->setPixmap(magnifierPixmap());
    iMainSearch->setCursor(Qt::PointingHandCursor);
    h->addWidget(iMainSearch);
    eMainSearch = new QLineEdit(pSearch);
    eMainSearch->setObjectName(QStringLiteral("eMainSearch"));
    // The hint is only a placeholder: a hint written into the text would itself be searched.
    eMainSearch->setPlaceholderText(QStringLiteral("Поиск..."));
    eMainSearch->setClearButtonEnabled(true);
    eMainSearch->setFixedWidth(280);
    eMainSearch->setStyleSheet(QStringLiteral("QLineEdit { border-radius: 4px; padding: 4px 8px; }"));
    h->addWidget(eMainSearch);
    header->addWidget(pSearch);

    // The list is a child of the window and sits in no layout, so it can drop over whatever lies
    // below the header. MainSearch therefore has to give it its place and size each time.
    SearchResults = new QTreeWidget(this);
    SearchResults->setObjectName(QStringLiteral("SearchResults"));
    SearchResults->setColumnCount(2);
    // A phone with its picture needs more than a hundred pixels: the name gives up what the
    // phone needs, and the list keeps its width.
    SearchResults->setColumnWidth(0, 275);
    SearchResults->setColumnWidth(1, 125);
    SearchResults->setHeaderHidden(true);
    SearchResults->setRootIsDecorated(false);
    SearchResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SearchResults->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without a focus policy a click on a hit leaves the keyboard in the edit. Otherwise the first
    // click of a double click would already move the focus. The Down key lifts this and
    // hideSearchResults puts it back.
    SearchResults->setFocusPolicy(Qt::NoFocus);
    SearchResults->setFrameShape(QFrame::Box);
    SearchResults->hide();

    // This fires on every change of the text, the clear button included, so each keystroke runs a
    // search and clearing the edit closes the list.
    connect(eMainSearch, &QLineEdit::textChanged, this, [this] { MainSearch(); });
    connect(SearchResults, &QTreeWidget::itemDoubleClicked, this, [this] { SearchResultsDblClick(); });

    auto *events = new SearchEvents(this, [this](QObject *watched, QEvent *e) {
        // Escape closes the list, from the edit as from the list.
        if ((watched == eMainSearch || watched == SearchResults) && e->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape && SearchResults->isVisible()) {
            // The focus moves before the list is hidden; hiding a widget that has the focus would
            // let Qt pass it on to some other widget.
            if (watched == SearchResults)
                eMainSearch->setFocus();
            hideSearchResults();
            return true;
        }
        if (watched == eMainSearch) {
            if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Down
                && SearchResults->isVisible() && SearchResults->topLevelItemCount() > 0) {
                SearchResults->setFocusPolicy(Qt::StrongFocus);
                SearchResults->setFocus();
                // MainSearch leaves no current item, so the first Down after a search lands on the
                // top row. A later one returns to the row chosen before.
                if (!SearchResults->currentItem())
                    SearchResults->setCurrentItem(SearchResults->topLevelItem(0));
            } else if (e->type() == QEvent::FocusOut) {
                // A click elsewhere closes the list; moving into the list itself does not.
                QMetaObject::invokeMethod(this, [this] {
                    // The check waits in the event queue until the focus change is over and
                    // focusWidget() gives the new holder. A null result is neither of the two
                    // widgets, so it closes the list too.
                    if (QApplication::focusWidget() != SearchResults && QApplication::focusWidget() != eMainSearch)
                        hideSearchResults();
                }, Qt::QueuedConnection);
            } else if (e->type() == QEvent::MouseButtonPress) {
                // A click reopens the last list without searching again. The length has to be
                // tested as well as the count: a text that became too short only hides the list,
                // and its old rows are still there.
                if (eMainSearch->text().size() >= kMainSearchMinLength && SearchResults->topLevelItemCount() > 0) {
                    SearchResults->show();
                    SearchResults->raise();
                }
            }
            // The edit still needs these events for typing and for placing the cursor, so none of
            // them is swallowed here.
            return false;
        }
        if (watched == iMainSearch && e->type() == QEvent::MouseButtonPress) {
            eMainSearch->setFocus();
            return true;
        }
        if (watched == SearchResults) {
            if (e->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent *>(e)->key();
                // Up on the top row leads back to the edit, the counterpart of Down there.
                // Swallowing the key keeps the tree from handling it as well.
                if (key == Qt::Key_Up && SearchResults->currentItem() == SearchResults->topLevelItem(0)) {
                    eMainSearch->setFocus();
                    hideSearchResults();
                    return true;
                }
                if ((key == Qt::Key_Return || key == Qt::Key_Enter) && SearchResults->currentItem()) {
                    SearchResults->setFocusPolicy(Qt::NoFocus);
                    SearchResultsDblClick();
                    return true;
                }
            } else if (e->type() == QEvent::FocusOut) {
                // The list closes at once when it loses the focus, even to the edit, with no
                // delayed check like the one above.
                hideSearchResults();
            }
        }
        return false;
    });
    eMainSearch->installEventFilter(events);
    iMainSearch->installEventFilter(events);
    SearchResults->installEventFilter(events);
}

// The rows stay in place, which is what lets a click in the edit show them again. The null test
// allows a call before buildSearch has made the list.
void TMainF::hideSearchResults()
{
    if (!SearchResults)
        return;
    SearchResults->hide();
    SearchResults->setFocusPolicy(Qt::NoFocus);
}

void TMainF::MainSearch()
{
    const QString text = eMainSearch->text();
    if (text.size() < kMainSearchMinLength) {
        hideSearchResults();
        return;
    }
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    // A table that cannot be read gives no list at all (half a result would pass for all there
    // is), and no empty one either, which would say that nothing matches: the list says why.
    const std::optional<MainSearchResult> found = velvena::MainSearch(*db, text);
    if (!found) {
        SearchResults->clear();
        auto *item = new QTreeWidgetItem(SearchResults, {db->database().connectionLost()
                                                             ? QStringLiteral("Нет связи с сервером базы данных: поиск недоступен")
                                                             : QStringLiteral("Поиск не удался: подробности в файле errors.txt")});
        // Category -1 and tag 0 mark a row that opens nothing: SearchResultsDblClick closes the
        // list and stops at its range check.
        item->setData(0, kRoleCategory, -1);
        item->setData(0, kRoleTag, 0);
        item->setFlags(Qt::ItemIsEnabled);
        item->setForeground(0, QColor(0x9c, 0x2f, 0x2f));
        item->setToolTip(0, ReadFailureText(db));
        item->setFirstColumnSpanned(true);
        // The list's position is in window coordinates, so the edit's lower left corner, one pixel
        // further down, is mapped to the window first.
        const QPoint below = eMainSearch->mapTo(this, QPoint(0, eMainSearch->height() + 1));
        SearchResults->setGeometry(below.x(), below.y(), 420, SearchResults->sizeHintForRow(0) + 6);
        SearchResults->show();
        SearchResults->raise();
        return;
    }
    const MainSearchList list = BuildMainSearchList(*found, m_ctx.settings().flag(QStringLiteral("chGroupSearchResults")));

    SearchResults->clear();
    for (const MainSearchItem &entry : list.items) {
        auto *item = new QTreeWidgetItem(SearchResults, {entry.text0, entry.text1});
        item->setData(0, kRoleCategory, entry.category);
        item->setData(0, kRoleTag, entry.tag);
        item->setData(0, kRoleImage0, entry.image0);
        item->setData(1, kRoleImage1, entry.image1);
        item->setIcon(0, searchIcon(entry.image0));
        item->setIcon(1, searchIcon(entry.image1));
        // A heading can still be selected, so the arrow keys pass over it like any other row; only
        // its look and its narrower flags set it apart.
        if (entry.isCategory) {
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
            item->setFont(1, f);
            item->setForeground(0, QColor(0x60, 0x60, 0x60));
            item->setForeground(1, QColor(0x60, 0x60, 0x60));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
    }
    const QPoint below = eMainSearch->mapTo(this, QPoint(0, eMainSearch->height() + 1));
    SearchResults->setGeometry(below.x(), below.y(), list.width, list.height);
    // A new search is read from its first hit, not from where the last one was scrolled to.
    SearchResults->setCurrentItem(nullptr);
    SearchResults->scrollToTop();
    if (list.show) {
        SearchResults->show();
        // Widgets created after the list lie above it, so showing it alone could leave it covered.
        SearchResults->raise();
    }
}

void TMainF::SearchResultsDblClick()
{
    QTreeWidgetItem *item = SearchResults->currentItem();
    if (!item)
        return;
    const int category = item->data(0, kRoleCategory).toInt();
    const int tag = item->data(0, kRoleTag).toInt();
    hideSearchResults();
    // The range is checked before the cast and before category is used as an index below. This
    // also stops the row that reports a failed read, with its -1, and any row whose tag is 0.
    if (category < 0 || category >= kMainSearchCategories || tag == 0)
        return;
    const auto which = MainSearchCategory(category);
    // The user's right for this category is checked before anything is announced or opened.
    if (!guarded(MainSearchOpenRight(which)))
        return;
    // The names stand in the numeric order of MainSearchCategory, so category 0 gives
    // "TClientsF.tbEditClick" and category 1 "ShowMasterEdit". A new category needs an entry here
    // and a case in the switch.
    static const char *const handlers[kMainSearchCategories] = {
        "TClientsF.tbEditClick", "ShowMasterEdit", "TServiceF.tbEditClick", "TMaterialsF.tbEditClick",
        "TContactsF.tbEditClick"};
    emit windowRequested(QString::fromLatin1(handlers[category]));
    const std::function<void(int)> *open = nullptr;
    switch (which) {
    case MainSearchCategory::Client:
        open = &onShowClientCard;
        break;
    case MainSearchCategory::Staff:
        open = &onShowMasterEdit;
        break;
    case MainSearchCategory::Service:
        open = &onShowServiceEdit;
        break;
    case MainSearchCategory::Goods:
        open = &onShowMaterialEdit;
        break;
    case MainSearchCategory::Contact:
        open = &onShowContactEdit;
        break;
    }
    // The signal above goes out even when no callback is set. Calling an empty std::function would
    // throw, hence the second test.
    if (open && *open)
        (*open)(tag);
}

} // namespace velvena
