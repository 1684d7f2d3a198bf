// The header's search box of the main window and the list of hits under it.
#include "MainSearch.h"
#include "MainWindow.h"
#include "ServicesWindow.h"
#include "StaffWindows.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/Messages.h"
#include "core/SettingsStore.h"
#include "core/Users.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTreeWidget>

namespace velvena {

namespace {

// MainSearch writes these on each row, and SearchResultsDblClick reads the category and tag back
// from column 0. The second image role goes on column 1.
constexpr int kRoleCategory = Qt::UserRole;
constexpr int kRoleTag = Qt::UserRole + 1;
constexpr int kRoleImage0 = Qt::UserRole + 2;
constexpr int kRoleImage1 = Qt::UserRole + 3;

// The keys and focus changes of the edit, the magnifier and the list, handed to the window.
class SearchEvents : public QObject {
public:
    // The handler decides for the objects this filter is installed on: true swallows the event,
    // false lets the object handle it as usual. The parent owns the filter, so it goes with the
    // window that the handler captures.
    SearchEvents(QObject *parent, std::function<bool(QObject *, QEvent *)> handle)
        : QObject(parent)
        , m_handle(std::move(handle))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override { return m_handle(watched, e); }

private:
    std::function<bool(QObject *, QEvent *)> m_handle;
};

// A white drawing on a transparent ground, so it shows only on a darker background. The ring has
// its centre at (7, 7) and radius 5; the handle starts at (11, 11), about 5.7 from the centre,
// inside the ring's 2-pixel stroke.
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

} // namespace

// pMainHeader must exist already, as the search panel is created inside it. The hit list is a
// child of the window instead, so it lies over the page below and takes no room in the layout. The
// event filter goes in last, because its handler uses the label, the edit and the list.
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

    SearchResults = new QTreeWidget(this);
    SearchResults->setObjectName(QStringLiteral("SearchResults"));
    SearchResults->setColumnCount(2);
    SearchResults->setColumnWidth(0, 300);
    SearchResults->setColumnWidth(1, 100);
    SearchResults->setHeaderHidden(true);
    SearchResults->setRootIsDecorated(false);
    SearchResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SearchResults->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on a hit then leaves the focus in the edit, so the edit's focus-out does not close
    // the list before the double click is complete.
    SearchResults->setFocusPolicy(Qt::NoFocus);
    SearchResults->setFrameShape(QFrame::Box);
    SearchResults->hide();

    connect(eMainSearch, &QLineEdit::textChanged, this, [this] { MainSearch(); });
    connect(SearchResults, &QTreeWidget::itemDoubleClicked, this, [this] { SearchResultsDblClick(); });

    auto *events = new SearchEvents(this, [this](QObject *watched, QEvent *e) {
        if (watched == eMainSearch) {
            if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Down
                && SearchResults->isVisible() && SearchResults->topLevelItemCount() > 0) {
                // From here the list takes the focus like an ordinary control, until
                // hideSearchResults sets NoFocus again. A fresh search leaves no current row, so
                // the first is chosen; a row chosen earlier is kept.
                SearchResults->setFocusPolicy(Qt::StrongFocus);
                SearchResults->setFocus();
                if (!SearchResults->currentItem())
                    SearchResults->setCurrentItem(SearchResults->topLevelItem(0));
            } else if (e->type() == QEvent::FocusOut) {
                // A click elsewhere closes the list; moving into the list itself does not.
                QMetaObject::invokeMethod(this, [this] {
                    // Queued, so the check runs after the focus change is complete. When no widget
                    // of the application has the focus, focusWidget() is null and the list closes
                    // too.
                    if (QApplication::focusWidget() != SearchResults && QApplication::focusWidget() != eMainSearch)
                        hideSearchResults();
                }, Qt::QueuedConnection);
            } else if (e->type() == QEvent::MouseButtonPress) {
                // The earlier hits are shown again without a new search. The length is tested
                // because a text that became too short hides the list but leaves its rows in
                // place.
                if (eMainSearch->text().size() >= kMainSearchMinLength && SearchResults->topLevelItemCount() > 0) {
                    SearchResults->show();
                    SearchResults->raise();
                }
            }
            return false;
        }
        if (watched == iMainSearch && e->type() == QEvent::MouseButtonPress) {
            eMainSearch->setFocus();
            return true;
        }
        if (watched == SearchResults) {
            if (e->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent *>(e)->key();
                // Up on the first row goes back to the edit. The focus moves before the list is
                // hidden, as Qt passes the focus of a hidden widget to the next one in the tab
                // order.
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
                hideSearchResults();
            }
        }
        return false;
    });
    eMainSearch->installEventFilter(events);
    iMainSearch->installEventFilter(events);
    SearchResults->installEventFilter(events);
}

// Also undoes the StrongFocus given by the Down key, so a list reopened by typing again leaves the
// focus in the edit when it is clicked.
void TMainF::hideSearchResults()
{
    SearchResults->hide();
    SearchResults->setFocusPolicy(Qt::NoFocus);
}

// Runs on each change of the text. The free function of the same name needs its namespace written
// out, since inside the class the plain name means this method.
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
    // A table that cannot be read leaves the list as it was: half a result would pass for all
    // there is. The failure is in errors.txt.
    const std::optional<MainSearchResult> found = velvena::MainSearch(*db, text);
    if (!found)
        return;
    const MainSearchList list = BuildMainSearchList(*found, m_ctx.settings().flag(QStringLiteral("chGroupSearchResults")));

    SearchResults->clear();
    for (const MainSearchItem &entry : list.items) {
        auto *item = new QTreeWidgetItem(SearchResults, {entry.text0, entry.text1});
        item->setData(0, kRoleCategory, entry.category);
        item->setData(0, kRoleTag, entry.tag);
        item->setData(0, kRoleImage0, entry.image0);
        item->setData(1, kRoleImage1, entry.image1);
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
    // The list is placed in window coordinates, so the edit's lower left corner is mapped to the
    // window. Under an edit 30 pixels high the list starts 31 below the edit's top.
    const QPoint below = eMainSearch->mapTo(this, QPoint(0, eMainSearch->height() + 1));
    SearchResults->setGeometry(below.x(), below.y(), list.width, list.height);
    if (list.show) {
        SearchResults->show();
        SearchResults->raise();
    }
}

// Opens the current hit, for a double click or Enter. Category and tag are copied first and the
// row is not used again; the list closes even when the entry opens nothing or guarded refuses.
void TMainF::SearchResultsDblClick()
{
    QTreeWidgetItem *item = SearchResults->currentItem();
    if (!item)
        return;
    const int category = item->data(0, kRoleCategory).toInt();
    const int tag = item->data(0, kRoleTag).toInt();
    hideSearchResults();
    // An entry with tag 0 has nothing to open. The range test must come before category is cast
    // and used as an index into handlers.
    if (category < 0 || category >= kMainSearchCategories || tag == 0)
        return;
    const auto which = MainSearchCategory(category);
    if (!guarded(MainSearchOpenRight(which)))
        return;
    // Indexed by the category's number, so the order must follow MainSearchCategory. A new
    // category needs its name here and a case in the switch below.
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
    // The callback may not be set, and calling an empty std::function throws.
    if (open && *open)
        (*open)(tag);
}

} // namespace velvena
