// The cash box, SMS and birthday pages of the main window, beside its desktop.
#include "Desktop.h"
#include "DesktopParts.h"

#include "MainWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDataset.h"
#include "queries/BirthdayQueries.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace velvena {

namespace {

// A white card with a rounded border.
QFrame *card(QWidget *parent, const QString &name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setAttribute(Qt::WA_StyledBackground);
    // The rule names this one object, so the border is not repeated on the labels and panels
    // inside the card. Callers that add rules of their own append to this sheet, since
    // setStyleSheet() replaces it.
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid #dde3e8; border-radius: 6px; }").arg(name));
    return f;
}

// A line of a birthday card, "<caption>: <value>", the caption greyed. Plain text painted in two
// runs: as rich text each line built and laid out a text document of its own, three a card, most
// of the cost of a first screen of cards. The text stays the whole line, as the user reads it.
class CardLine : public QLabel {
public:
    // The added 1 counts the colon: for "Телефон" the first run is 8 characters long, and the
    // second begins with the space, which makes the gap between the two.
    CardLine(const QString &caption, const QString &value, QWidget *parent)
        : QLabel(parent)
        , m_captionLength(int(caption.size()) + 1)
    {
        setTextFormat(Qt::PlainText);
        setText(caption + QLatin1Char(':') + QLatin1Char(' ') + value);
    }

protected:
    // The base class's paint is not called, so the two runs here are all that is drawn. The size
    // hint still comes from the base class, which measures the same plain text.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        const QString caption = text().left(m_captionLength);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        p.setPen(QColor(0x7b, 0x8a, 0x97));
        p.drawText(r, flags, caption);
        p.setPen(palette().color(foregroundRole()));
        // The value starts where the caption ends, by the advance width of the caption in the
        // label's own font; a value too long for the rest of the line is cut off, not wrapped.
        p.drawText(r.adjusted(fontMetrics().horizontalAdvance(caption), 0, 0, 0), flags, text().mid(m_captionLength));
    }

private:
    int m_captionLength;
};

// The width of a card of today's birthdays: the longest line, "Последний визит: 31.12.2026", fits.
const int kCardWidth = 220;
// Birthday cards built at once: more than a 1920x1080 screen shows.
const int kCardsAtOnce = 24;

} // namespace

// ---------------------------------------------------------------------------------------------
// The birthday lists

void MainDesktop::CheckBirthdayList()
{
    // Reads the coming birthdays only when the clients' revision or the span of days has changed,
    // then brings the lists up to date. m_comingGeneration numbers the versions of m_comingRows: 0
    // means that nothing has been read yet, and each list keeps the number it shows in its
    // "rowsGeneration" property.
    T_DB *db = m_ctx.db();
    if (!db || !db->database().isOpen() || !lvBirthdayList)
        return;
    StartTimer();
    const QDateTime now = m_ctx.clock().now();
    const int days = m_ctx.settings().integer(QStringLiteral("eBirthdayCheckDays"));
    // Read before the rows: a write between the two makes the next check read them again.
    const std::optional<qint64> revision = ClientsRevision(*db);
    const auto [first, last] = ComingBirthdaysSpan(now, days);
    // Without a revision there is nothing to compare, so no key is made and each check reads the
    // rows. The span is part of the key because a new day moves it even when no client has
    // changed.
    const std::optional<ComingKey> key = revision ? std::optional(ComingKey{*revision, first, last}) : std::nullopt;
    if (!key || key != m_comingKey || m_comingGeneration == 0) {
        // Dropped before the read: if it fails, the next check finds no matching key and reads
        // again. The rows already shown stay, and only the line above the list tells of the
        // failure.
        m_comingKey.reset();
        auto coming = ReadComingBirthdays(*db, now, days);
        if (!coming) {
            lBirthdayLastCheckDate->setText(QStringLiteral("Не удалось прочитать дни рождения клиентов"));
            return;
        }
        // A list that says the same keeps its rows and the user's check marks; an empty one is
        // shown empty, never as the people of an earlier day.
        if (m_comingGeneration == 0 || *coming != m_comingRows) {
            m_comingRows = std::move(*coming);
            // The first read raises the number even when it brings no rows. An empty result equals
            // the empty m_comingRows, and with the number left at 0 every later check would read
            // again.
            ++m_comingGeneration;
        }
        m_comingKey = key;
    }
    lBirthdayLastCheckDate->setText(BirthdayLastCheckText(now));
    // While the list is deferred and its page hidden, the rows wait in m_comingRows. Ending the
    // deferral or sending SMS from the page fills the list later.
    if (!m_birthdayPageListDeferred || (tabBirthdays && tabBirthdays->isVisible()))
        fillComingList(lvBirthdayList, true);
    // This list has no check boxes and is filled only while its widget is shown. When it is
    // skipped, its number stays behind, so the next check made with the widget visible fills it.
    if (widgetVisible(2))
        fillComingList(lvBirthdays2, false);
    // Cards are costly to build, so a hidden page only gets the mark that they are out of date;
    // fillBirthdayCards() clears it after a successful read.
    if (tabBirthdays && tabBirthdays->isVisible())
        fillBirthdayCards();
    else
        m_cardsStale = true;
    // The flag holds until control returns to the event loop, so it covers whatever else the
    // current event does. Testing it first keeps a single timer pending however many checks run in
    // between.
    if (!m_birthdaysJustRead) {
        m_birthdaysJustRead = true;
        QTimer::singleShot(0, this, [this] { m_birthdaysJustRead = false; });
    }
    DebugLog(m_ctx, QStringLiteral("CheckBirthdayList"));
}

void MainDesktop::fillComingList(QTreeWidget *list, bool checkable)
{
    // A new list has no such property, which reads as 0 and so differs from every generation from
    // 1 up. Returning before clear() when the numbers agree is what keeps the user's check marks
    // and the current row.
    if (list->property("rowsGeneration").toInt() == m_comingGeneration)
        return;
    list->setUpdatesEnabled(false);
    list->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(int(m_comingRows.size()));
    // Each row made with all its texts at once: a few thousand rows at the start of the
    // program, on the page it opens with.
    for (const ComingBirthday &c : m_comingRows) {
        const QDate &b = c.person.birthday;
        const QLatin1Char zero('0');
        // Day and month are padded to two digits and the year to four: 5 March 1990 becomes
        // "05.03.1990".
        const QString born = QStringLiteral("%1.%2.%3")
                                 .arg(b.day(), 2, 10, zero)
                                 .arg(b.month(), 2, 10, zero)
                                 .arg(b.year(), 4, 10, zero);
        // Other methods read these columns by number: 3 is the phone used for SMS, and 4 the
        // client's id, which birthdayRowActivated() turns back into a number. Moving a column
        // means changing them too.
        auto *item = new QTreeWidgetItem(QStringList{c.person.name, born, QString::number(AgeOnAnniversary(b, c.anniversary)),
                                                     c.person.phone, QString::number(c.person.id)});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // Setting a state is what gives the row its check box. Each new generation starts with
        // everyone checked, so marks the user took off last only as long as the rows do.
        if (checkable)
            item->setCheckState(0, Qt::Checked);
        items << item;
    }
    // Added in one call, the rows cost the view one insertion instead of thousands; from here the
    // list owns the items.
    list->addTopLevelItems(items);
    list->setProperty("rowsGeneration", m_comingGeneration);
    list->setUpdatesEnabled(true);
}

void MainDesktop::setBirthdayPageListDeferred(bool deferred)
{
    // Ending the deferral fills the list at once from the rows already read. Before the first
    // successful check there are none, and CheckBirthdayList() fills the list itself when it has
    // them.
    m_birthdayPageListDeferred = deferred;
    if (!deferred && m_comingGeneration > 0)
        fillComingList(lvBirthdayList, true);
}

bool MainDesktop::birthdayPageListPending() const
{
    // True when rows have been read but the page's list still shows an older generation, or
    // nothing at all. The generation is tested first, so a program that has read nothing has
    // nothing pending.
    return m_comingGeneration > 0 && lvBirthdayList->property("rowsGeneration").toInt() != m_comingGeneration;
}

void MainDesktop::birthdayCheckClick()
{
    // The hook is optional and runs before the check, which follows whether or not a hook is set.
    if (m_main.onBirthdayCheck)
        m_main.onBirthdayCheck();
    CheckBirthdayList();
}

void MainDesktop::birthdayRowActivated(QTreeWidgetItem *item)
{
    // The item may be null, as the context menu passes the list's current item, which need not
    // exist. The client card is also not opened while the CLIENTS dataset is missing or closed.
    T_DB *db = m_ctx.db();
    if (!item || !db || !m_main.onShowClientCard)
        return;
    SqlDataset *clients = db->dataset(QStringLiteral("CLIENTS"));
    if (!clients || !clients->isOpen())
        return;
    m_main.onShowClientCard(item->text(4).toInt());
}

void MainDesktop::sendSmsToChecked()
{
    // The list may still be deferred and show old rows or none. Filling it first makes the marks
    // collected below belong to the latest rows; if it is up to date, the call changes nothing.
    if (m_comingGeneration > 0)
        fillComingList(lvBirthdayList, true);
    QList<std::pair<bool, QString>> rows;
    for (int i = 0; i < lvBirthdayList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lvBirthdayList->topLevelItem(i);
        rows.append({item->checkState(0) == Qt::Checked, item->text(3)});
    }
    // The phones come back one a line and are split again below. The test for empty has to come
    // before the split, because splitting an empty string gives a list of one empty phone, not an
    // empty list.
    const QString phones = CheckedPhones(rows);
    if (phones.isEmpty() || !m_main.onShowSMSSendForm)
        return;
    m_main.onShowSMSSendForm(phones.split(QLatin1Char('\n')), m_ctx.settings().text(QStringLiteral("mSMSBirthday")));
}

void MainDesktop::sendSmsToSelected()
{
    // Has to come before currentItem(): filling deletes the old items, and a pointer taken earlier
    // would dangle. If the rows are replaced here, there may be no current row left, and then
    // nothing is sent.
    if (m_comingGeneration > 0)
        fillComingList(lvBirthdayList, true);
    QTreeWidgetItem *item = lvBirthdayList->currentItem();
    if (!item || !m_main.onShowSMSSendForm)
        return;
    m_main.onShowSMSSendForm({item->text(3)}, m_ctx.settings().text(QStringLiteral("mSMSBirthday")));
}

void MainDesktop::fillBirthdayCards()
{
    // Replaces the cards with those of the people whose birthday is today, building only the first
    // screenful. m_cardPeople holds everyone, and m_cardsBuilt says how many of them, counted from
    // the front, have a card; the rest are added as the list is scrolled.
    T_DB *db = m_ctx.db();
    if (!db || !CardListDBBirthdays)
        return;
    const auto today = ReadClientsBirthdayOn(*db, m_ctx.clock().now().date());
    // A failed read leaves both the cards and the stale mark as they were.
    if (!today)
        return;
    m_cardsStale = false;
    const QDate day = m_ctx.clock().now().date();
    // The same people on the same day keep their cards, and with them the scroll position. The day
    // is compared as well, so that two days without birthdays are still told apart.
    if (m_cardsDay == day && *today == m_cardPeople)
        return;
    m_cardsDay = day;
    // Deleted at once and not with deleteLater(), since cardsToFill() and flowCards() below look
    // for child frames and would still find the old cards. Only direct children are taken: a
    // QLabel is a QFrame too, and a deeper search would also return the labels inside the cards,
    // already deleted along with them.
    for (QFrame *old : CardListDBBirthdays->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    // Has to stand before the move on the next line, which takes the people out of `today`.
    m_noCards->setVisible(today->empty());
    m_cardPeople = std::move(*today);
    m_cardsBuilt = 0;
    // Shown for the first time, the page has not been laid out yet: its list's height, laid out
    // now, says how many cards fill it, where a guess built some and the next pass more.
    if (tabBirthdays && tabBirthdays->isVisible()) {
        // From the page down to the list: each layout places the next one's widget.
        QList<QWidget *> chain;
        // The loop stops at the parent of the page, so the page itself is the last one prepended
        // and thus the first laid out.
        for (QWidget *w = m_cardsViewport; w && w != tabBirthdays->parentWidget(); w = w->parentWidget())
            chain.prepend(w);
        for (QWidget *w : std::as_const(chain))
            if (w->layout())
                w->layout()->activate();
    }
    appendBirthdayCards(1); // its height says how many make a screen
    // The count takes in the card just built, hence the minus one. cardsToFill() never gives less
    // than 2, and appendBirthdayCards() clips whatever goes past the end of the list.
    appendBirthdayCards(cardsToFill() - 1);
}

int MainDesktop::cardsToFill() const
{
    // Works out how many cards fill the visible part of the list: cards in a row times rows, but
    // no more than kCardsAtOnce. It measures the first card, so one has to exist for a real
    // answer; the list's parent is the scroll area's viewport.
    const QWidget *viewport = CardListDBBirthdays ? CardListDBBirthdays->parentWidget() : nullptr;
    const QFrame *first = CardListDBBirthdays ? CardListDBBirthdays->findChild<QFrame *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    // Not laid out yet: as many as a large screen shows.
    if (!viewport || !first || viewport->height() < 50)
        return kCardsAtOnce;
    // buildBirthdayPage() sets one spacing for both directions; if they differed, spacing() would
    // return -1 and spoil the sums below.
    const int spacing = static_cast<QGridLayout *>(CardListDBBirthdays->layout())->spacing();
    const int perRow = std::max(1, (viewport->width() - 12) / (kCardWidth + spacing));
    // The card's height at its own width: a long name wraps to as many lines as it is laid out
    // with, where the size hint guessed a width of its own.
    const int cardHeight = first->hasHeightForWidth() ? first->heightForWidth(kCardWidth) : first->sizeHint().height();
    // The two extra rows are the one cut off at the bottom and one beyond it, so that there is
    // something to scroll to. With a viewport of 700 by 600, cards 120 high and a spacing of 10,
    // there are 688 / 230 = 2 cards in a row and 600 / 130 + 2 = 6 rows, so 12 cards.
    const int rows = viewport->height() / (std::max(cardHeight, 20) + spacing) + 2;
    return std::min(perRow * rows, kCardsAtOnce);
}

void MainDesktop::appendBirthdayCards(int count)
{
    if (!CardListDBBirthdays)
        return;
    // A negative count is raised to 0 before the conversion, which would otherwise turn it into a
    // huge number. A count past the end is clipped: with 30 people, 24 cards built and 12 more
    // asked for, `end` is 30.
    const size_t end = std::min(m_cardPeople.size(), m_cardsBuilt + size_t(std::max(count, 0)));
    for (; m_cardsBuilt < end; ++m_cardsBuilt) {
        const BirthdayPerson &p = m_cardPeople[m_cardsBuilt];
        // The look comes from the list's one style sheet: a sheet of each card's own made every
        // card and label parse and match its rules apart, most of a first open's time.
        auto *c = new QFrame(CardListDBBirthdays);
        c->setObjectName(QStringLiteral("card%1").arg(p.id));
        c->setProperty("birthdayCard", true);
        c->setAttribute(Qt::WA_StyledBackground);
        c->setProperty("clientId", p.id);
        c->setToolTip(QStringLiteral("Двойной щелчок открывает карточку клиента"));
        // cardsToFill() and flowCards() divide the list's width by this same constant, so a card
        // of any other width would break their count of cards in a row.
        c->setFixedWidth(kCardWidth);
        auto *v = new QVBoxLayout(c);
        v->setContentsMargins(12, 10, 12, 10);
        v->setSpacing(3);
        auto *title = new QLabel(c);
        title->setTextFormat(Qt::PlainText); // a name is never markup
        title->setText(p.name);
        title->setObjectName(QStringLiteral("cardTitle"));
        // A long name makes the card taller, not wider, which is why cardsToFill() asks for the
        // height at the card's width.
        title->setWordWrap(true);
        v->addWidget(title);
        auto row = [&](const QString &caption, const QString &value) { v->addWidget(new CardLine(caption, value, c)); };
        row(QStringLiteral("День рождения"), p.birthday.toString(QStringLiteral("dd.MM.yyyy")));
        row(QStringLiteral("Телефон"), p.phone);
        // An invalid date and any date up to 1 January 1900 both count as no visit, and the card
        // then says "не было".
        const bool visited = p.lastVisit.isValid() && p.lastVisit > QDate(1900, 1, 1);
        row(QStringLiteral("Последний визит"),
            visited ? p.lastVisit.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("не было"));
        auto *link = new QLabel(QStringLiteral("<p align=\"center\"><b><a href=\"SEND_SMS\">Поздравить в SMS</a></b></p>"), c);
        link->setObjectName(QStringLiteral("lSendSMS%1").arg(p.id));
        // The phone is copied into the handler. `p` refers to an element of m_cardPeople, which
        // the next fill replaces, while the link may be clicked at any time the card lives.
        connect(link, &QLabel::linkActivated, this, [this, phone = p.phone](const QString &target) {
            if (target == QLatin1String("SEND_SMS") && m_main.onShowSMSSendForm)
                m_main.onShowSMSSendForm({phone}, m_ctx.settings().text(QStringLiteral("mSMSBirthday")));
        });
        v->addWidget(link);
        c->installEventFilter(this);
    }
    // The new cards have no cell in the grid until this call.
    flowCards();
}

void MainDesktop::flowCards()
{
    // Puts the cards into the grid row by row, in the order they were made, which is the order of
    // m_cardPeople. It can be called at any time: when nothing has changed it returns without
    // touching the layout.
    if (!CardListDBBirthdays)
        return;
    auto *grid = static_cast<QGridLayout *>(CardListDBBirthdays->layout());
    const QList<QFrame *> cards = CardListDBBirthdays->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly);
    QWidget *viewport = CardListDBBirthdays->parentWidget();
    const int width = viewport ? viewport->width() : CardListDBBirthdays->width();
    // As many cards a row as the group is wide.
    const int perRow = std::max(1, (width - 12) / (kCardWidth + grid->horizontalSpacing()));
    // A new width shows as another number of cards in a row, and newly added cards as a grid
    // holding fewer items than there are cards. Either one calls for placing them all again.
    if (CardListDBBirthdays->property("perRow").toInt() == perRow && grid->count() == cards.size())
        return;
    CardListDBBirthdays->setProperty("perRow", perRow);
    // Frees the old cells only; the cards remain children of the list and are placed anew below.
    for (QFrame *c : cards)
        grid->removeWidget(c);
    int n = 0;
    for (QFrame *c : cards) {
        // With 3 cards in a row, the sixth (n = 5) goes to row 1, column 2.
        grid->addWidget(c, n / perRow, n % perRow);
        ++n;
    }
}

// ---------------------------------------------------------------------------------------------
// The cash box page

void MainDesktop::buildCashboxPage(QWidget *page, QVBoxLayout *v)
{
    // Builds six tiles from the table below, each with a title, a main figure and two small panels
    // at its foot. The tiles and panels stand in no layout, so they have no proper place until
    // tabCashboxShow() sets it. m_tiles and m_halves share the index of the table.
    tabCashbox = page;
    page->setAttribute(Qt::WA_StyledBackground);
    // The rule matches by object name, so it takes effect only on a page named "tabCashbox".
    page->setStyleSheet(QStringLiteral("QWidget#tabCashbox { %1 }").arg(QString::fromLatin1(kPageStyle)));
    v->setContentsMargins(14, 8, 14, 14);
    auto *note = new QLabel(QStringLiteral("Итоги дня, выбранного в журнале записей"), page);
    note->setStyleSheet(QStringLiteral("color: #7b8a97; padding: 0 4px 6px 4px;"));
    v->addWidget(note);

    m_tileArea = new QWidget(page);
    m_tileArea->setObjectName(QStringLiteral("pCashTiles"));
    // Two rows of 150 with a gap of 15 make 315 pixels. tabCashboxShow() uses the same height and
    // gap, so the numbers have to change together. Without a layout inside, this minimum is what
    // keeps the area from being squeezed to nothing.
    m_tileArea->setMinimumHeight(2 * 150 + 15);
    struct Half {
        const char *panel;
        const char *caption;
        const char *value;      // a label written by the planner fill, or null for a fixed figure
        const char *dynamic;    // the difference to the day before, or null
        const char *fixed;
    };
    // Of `figure` and `fixedFigure` exactly one is set: the first names a label to be written
    // later, the second is a text that stays. `a` is the left panel and `b` the right one.
    struct Tile {
        const char *name;
        const char *title;
        const char *accent;
        const char *figure;
        const char *figureDynamic;
        const char *fixedFigure;
        Half a, b;
    };
    // The order decides the place: entries 0 to 2 make the upper row and 3 to 5 the lower, each
    // under the entry three before it.
    const Tile tiles[6] = {
        {"pCashTodayPlus", "Получено", "#2e8b57", "lStatDayMoneySellTotal", nullptr, nullptr,
         {"sPanel18", "Наличными", "lStatDayMoneySellNal", nullptr, nullptr},
         {"sPanel19", "Безналичными", "lStatDayMoneySellBeznal", nullptr, nullptr}},
        {"pCashTodayMinus", "Потрачено", "#c0392b", nullptr, nullptr, "0 р",
         {"sPanel21", "Наличными", nullptr, nullptr, "0"},
         {"sPanel22", "Безналичными", nullptr, nullptr, "0"}},
        {"pCashTodayTotal", "ИТОГО", "#2d6a9f", "lStatDayMoneySellTotalTotal", nullptr, nullptr,
         {"sPanel24", "Наличными", "lStatDayMoneySellNalTotal", nullptr, nullptr},
         {"sPanel25", "Безналичными", "lStatDayMoneySellBezNalTotal", nullptr, nullptr}},
        {"pCashTodayCert", "Оплачено сертификатами", "#8e6bb8", "lStatDayMoneySellPodCert", nullptr, nullptr,
         {"sPanel6", "На сумму", "lStatDayMoneySellPodCertPrice", nullptr, nullptr},
         {"sPanel7", "Количество", "lStatDayMoneySellPodCertCount", nullptr, nullptr}},
        {"pCashTodayRecords", "Оказано услуг на сумму", "#d68910", "lStatDayMoneyNow", "lStatDayMoneyNowDynamic", nullptr,
         {"sPanel10", "Записей", "lStatDayRecordCount", "lStatDayRecordCountDynamic", nullptr},
         {"sPanel11", "К концу дня", "lStatDayMoneyEndDay", "lStatDayMoneyEndDayDynamic", nullptr}},
        {"pCashTodayProducts", "Продано товаров", "#16a085", "lStatDayMoneySell", nullptr, nullptr,
         {"sPanel27", "Заказов", nullptr, nullptr, "0"},
         {"sPanel28", "Динамика", "lStatDayMoneySellDynamic", nullptr, nullptr}},
    };
    for (int i = 0; i < 6; ++i) {
        const Tile &t = tiles[i];
        QFrame *tile = card(m_tileArea, QString::fromLatin1(t.name));
        // The card's own rules are kept and this one added after them. Both select the same object
        // equally strongly, so the later one wins for the top edge, while the other three sides
        // keep the thin grey border.
        tile->setStyleSheet(tile->styleSheet()
                            + QStringLiteral("QFrame#%1 { border-top: 4px solid %2; }").arg(QString::fromLatin1(t.name),
                                                                                           QString::fromLatin1(t.accent)));
        auto *tv = new QVBoxLayout(tile);
        tv->setContentsMargins(14, 10, 14, 10);
        tv->setSpacing(2);
        auto *title = new QLabel(QString::fromUtf8(t.title), tile);
        title->setStyleSheet(QStringLiteral("color: #5d6d7a; font-weight: bold; border: none;"));
        tv->addWidget(title);
        auto *figureRow = new QHBoxLayout;
        QLabel *figure = t.figure ? figureLabel(tile, t.figure, 24, QString())
                                  : figureLabel(tile, "", 24, QString::fromUtf8(t.fixedFigure));
        figure->setStyleSheet(figure->styleSheet() + QStringLiteral("border: none;"));
        figureRow->addWidget(figure);
        if (t.figureDynamic) {
            QLabel *d = namedLabel(tile, t.figureDynamic);
            d->setToolTip(QStringLiteral("По сравнению с предыдущим днем"));
            d->setStyleSheet(QStringLiteral("border: none; font-weight: bold;"));
            figureRow->addWidget(d);
        }
        figureRow->addStretch(1);
        tv->addLayout(figureRow);
        // Pushes the bottom panel to the foot of the tile, whatever the height of the figure above
        // it.
        tv->addStretch(1);
        auto *bottom = new QWidget(tile);
        bottom->setObjectName(QString::fromLatin1(t.name) + QStringLiteral("Bottom"));
        // Room for a caption and two lines: every tile alike, so that the panels stand level.
        bottom->setFixedHeight(58);
        // Builds one small panel and returns it without a position, as `bottom` has no layout; a
        // difference label is added only where the table names one.
        auto half = [&](const Half &h) {
            QFrame *p = innerPanel(bottom, h.panel);
            auto *hv = new QVBoxLayout(p);
            hv->setContentsMargins(8, 3, 8, 3);
            hv->setSpacing(0);
            hv->addWidget(captionLabel(p, QString::fromUtf8(h.caption)));
            QLabel *value = h.value ? namedLabel(p, h.value) : namedLabel(p, "", QString::fromUtf8(h.fixed));
            value->setStyleSheet(QStringLiteral("font-weight: bold; color: #2b3b47; background: transparent;"));
            hv->addWidget(value);
            if (h.dynamic) {
                // The difference to the day before has a line of its own: beside a day's figure
                // of millions it does not fit half a tile of a 1366-pixel screen.
                QLabel *d = namedLabel(p, h.dynamic);
                d->setToolTip(QStringLiteral("По сравнению с предыдущим днем"));
                d->setStyleSheet(QStringLiteral("background: transparent; font-weight: bold;"));
                hv->addWidget(d);
            }
            hv->addStretch(1);
            return p;
        };
        // Braced values are evaluated left to right, so `first` is the left panel and `second` the
        // right.
        m_halves[size_t(i)] = {half(t.a), half(t.b)};
        // The panels' rectangles touch in the middle, and a margin of 4 pixels on each inner edge
        // makes a visible gap of 8. The rule is appended, so the look that innerPanel() gave
        // stays.
        for (auto [p, side] : {std::pair{m_halves[size_t(i)].first, "right"}, std::pair{m_halves[size_t(i)].second, "left"}})
            p->setStyleSheet(p->styleSheet()
                             + QStringLiteral("QFrame#%1 { margin-%2: 4px; }").arg(p->objectName(), QString::fromLatin1(side)));
        tv->addWidget(bottom);
        m_tiles[size_t(i)] = tile;
    }
    v->addWidget(m_tileArea);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    struct Button {
        const char *name;
        const char *caption;
    };
    // Each name serves twice, as the object name and as the start of the handler name: "sButton10"
    // asks for "sButton10Click".
    for (const Button &b : {Button{"sButton10", "Доходы"}, Button{"sButton11", "Расходы"},
                            Button{"sButton12", "Перемещения"}, Button{"sButton13", "Счета"},
                            Button{"sButton14", "Сводка за день"}}) {
        auto *button = new QPushButton(QString::fromUtf8(b.caption), page);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setMinimumWidth(130);
        button->setMinimumHeight(32);
        button->setCursor(Qt::PointingHandCursor);
        // Each opens the finances window on its page, after the finances right.
        connect(button, &QPushButton::clicked, &m_main, [this, handler = QString::fromLatin1(b.name) + QStringLiteral("Click")] {
            m_main.openWindow(handler, QStringLiteral("canFinancesBrowse"));
        });
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    v->addSpacing(12);
    v->addLayout(buttons);
    v->addStretch(1);
    page->installEventFilter(this);
    m_tileArea->installEventFilter(this);
}

void MainDesktop::tabCashboxShow()
{
    // Places the tiles by the width the area has now, so it has to run again when that width
    // changes. For an area 1000 wide, trunc(970 / 3 - 10) gives tiles of 313 pixels, with left
    // edges at 0, 328 and 656.
    if (!m_tileArea)
        return;
    const int w = CashboxTileWidth(m_tileArea->width());
    const int height = 150;
    for (int i = 0; i < 6; ++i) {
        const int col = i % 3;
        const int row = i / 3;
        // Each tile of the lower row takes the left and width of the tile above it.
        m_tiles[size_t(i)]->setGeometry(col * (w + 15), row * (height + 15), w, height);
        // The bottom panel is sized by the tile's own layout, and the halves take the width it has
        // at this moment.
        QWidget *bottom = m_halves[size_t(i)].first->parentWidget();
        // Each half takes half the bottom panel; the gap between them is drawn inside them.
        const int half = bottom->width() / 2;
        // The lower row copies the panels of the tile above, so that their edges line up. This
        // relies on the loop's order: entry i - 3 has been placed before entry i asks for it. With
        // an odd width, 285 say, each half is 142 and one pixel is left free on the right.
        if (row == 0) {
            m_halves[size_t(i)].first->setGeometry(0, 0, half, bottom->height());
            m_halves[size_t(i)].second->setGeometry(half, 0, half, bottom->height());
        } else {
            m_halves[size_t(i)].first->setGeometry(m_halves[size_t(i - 3)].first->geometry());
            m_halves[size_t(i)].second->setGeometry(m_halves[size_t(i - 3)].second->geometry());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The SMS page

void MainDesktop::buildSmsPage(QWidget *page, QVBoxLayout *v)
{
    // Lays out the page with opening texts only. The figures come later through showSmsPanel() and
    // showSmsSendCount(), which write to the labels kept in the members here.
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("QWidget#tabSMS { %1 }").arg(QString::fromLatin1(kPageStyle)));
    v->setContentsMargins(14, 8, 14, 14);
    QFrame *panel = card(page, QStringLiteral("pSMSInfo"));
    panel->setMaximumWidth(720);
    auto *pv = new QVBoxLayout(panel);
    pv->setContentsMargins(18, 14, 18, 16);
    pv->setSpacing(10);
    lSMSUseService = namedLabel(panel, "lSMSUseService", QStringLiteral("Используется <b></b>"));
    lSMSUseService->setStyleSheet(QStringLiteral("color: #426175; font-size: 14px; border: none;"));
    pv->addWidget(lSMSUseService);
    auto *g = new QGridLayout;
    g->setHorizontalSpacing(24);
    g->setVerticalSpacing(10);
    const std::pair<const char *, const char *> rows[] = {{"Баланс", "lSMSBalance"},
                                                          {"Отправитель", "lSMSSender"},
                                                          {"Отправлено SMS сегодня", "lSMSSendCount"},
                                                          {"Потрачено сегодня", "lSMSTotalSell"}};
    // Runs parallel to `rows`: entry i is the member that receives the label named in row i. A row
    // added or moved in one has to be added or moved in the other, and the loop's bound of 4 has
    // to match both.
    QLabel **labels[] = {&lSMSBalance, &lSMSSender, &lSMSSendCount, &lSMSTotalSell};
    for (int i = 0; i < 4; ++i) {
        auto *caption = new QLabel(QString::fromUtf8(rows[i].first), panel);
        caption->setStyleSheet(QStringLiteral("color: #5d6d7a; border: none;"));
        g->addWidget(caption, i, 0);
        *labels[i] = namedLabel(panel, rows[i].second);
        (*labels[i])->setStyleSheet(QStringLiteral("font-size: 14px; color: #2b3b47; border: none;"));
        (*labels[i])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(*labels[i], i, 1);
    }
    // Shown until the first figures arrive; the sender has no opening text and stays blank until
    // then.
    lSMSBalance->setText(QStringLiteral("<b>—</b>"));
    lSMSSendCount->setText(QStringLiteral("<b>0</b>"));
    lSMSTotalSell->setText(QStringLiteral("<b>0</b> руб."));
    g->setColumnStretch(0, 1);
    pv->addLayout(g);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *send = new QPushButton(QStringLiteral("Отправить SMS..."), panel);
    send->setObjectName(QStringLiteral("sButton1"));
    auto *history = new QPushButton(QStringLiteral("История SMS сообщений"), panel);
    history->setObjectName(QStringLiteral("sButton2"));
    auto *settings = new QPushButton(QStringLiteral("Настройки SMS"), panel);
    settings->setObjectName(QStringLiteral("sButton3"));
    settings->setToolTip(QStringLiteral("Открыть настройки SMS"));
    auto *refresh = new QPushButton(QStringLiteral("Обновить"), panel);
    refresh->setObjectName(QStringLiteral("sButton4"));
    refresh->setToolTip(QStringLiteral("Обновить информацию"));
    for (QPushButton *b : {send, history, settings, refresh}) {
        b->setMinimumHeight(32);
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    pv->addSpacing(6);
    pv->addLayout(buttons);
    v->addWidget(panel);
    v->addStretch(1);
    // As the main menu's items do.
    connect(send, &QPushButton::clicked, this, [this] {
        // Runs the menu item's own action, so the button and the menu share one path. If there is
        // no such item, the click does nothing.
        if (QAction *a = m_main.menuAction(QStringLiteral("miSendSMS")))
            a->trigger();
    });
    connect(history, &QPushButton::clicked, this, [this] {
        if (QAction *a = m_main.menuAction(QStringLiteral("N23")))
            a->trigger();
    });
    connect(settings, &QPushButton::clicked, this,
            [this] { m_main.openWindow(QStringLiteral("sButton3Click"), QStringLiteral("canAppChangeSettings")); });
    connect(refresh, &QPushButton::clicked, &m_main, &TMainF::RefreshSMSPanel);
}

void MainDesktop::showSmsPanel(const QString &useService, const QString &balance, const QString &sender,
                               const QString &totalSell)
{
    lSMSUseService->setText(useService);
    lSMSBalance->setText(balance);
    // The sender is plain text going into a label that can read markup, so it is escaped and a "<"
    // in it shows as typed. The other three texts are set as given and may carry tags, as their
    // opening texts do.
    lSMSSender->setText(sender.toHtmlEscaped());
    lSMSTotalSell->setText(totalSell);
}

void MainDesktop::showSmsSendCount(const QString &text)
{
    // Kept apart from showSmsPanel(), so the count can change without the other figures being at
    // hand.
    lSMSSendCount->setText(text);
}

// ---------------------------------------------------------------------------------------------
// The birthday page

void MainDesktop::buildBirthdayPage(QWidget *page, QVBoxLayout *v)
{
    // Builds the coming birthdays on the left and today's cards on the right, both without rows.
    // CheckBirthdayList() and fillBirthdayCards() fill them and rely on the members set here.
    tabBirthdays = page;
    page->installEventFilter(this);
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("QWidget#tabBirthdays { %1 }").arg(QString::fromLatin1(kPageStyle)));
    v->setContentsMargins(14, 8, 14, 14);
    auto *top = new QHBoxLayout;
    lBirthdayLastCheckDate = namedLabel(page, "lBirthdayLastCheckDate", QStringLiteral("Проверка ещё не проводилась"));
    lBirthdayLastCheckDate->setStyleSheet(QStringLiteral("color: #7b8a97;"));
    top->addWidget(lBirthdayLastCheckDate);
    top->addStretch(1);
    auto *check = new QPushButton(QStringLiteral("Проверить дни рождения"), page);
    check->setObjectName(QStringLiteral("sButton5"));
    auto *settings = new QPushButton(QStringLiteral("Настройки"), page);
    settings->setObjectName(QStringLiteral("sButton9"));
    settings->setToolTip(QStringLiteral("Открыть настройки"));
    for (QPushButton *b : {check, settings}) {
        b->setMinimumHeight(30);
        b->setCursor(Qt::PointingHandCursor);
        top->addWidget(b);
    }
    v->addLayout(top);

    auto *body = new QHBoxLayout;
    body->setSpacing(12);
    auto *listBox = new QGroupBox(QStringLiteral(" Ближайшие дни рождения "), page);
    listBox->setObjectName(QStringLiteral("gbBirthdayList"));
    auto *lv = new QVBoxLayout(listBox);
    lvBirthdayList = birthdayList(listBox, "lvBirthdayList", QStringLiteral("День рождения"));
    lvBirthdayList->setContextMenuPolicy(Qt::CustomContextMenu);
    lv->addWidget(lvBirthdayList, 1);
    auto *listButtons = new QHBoxLayout;
    auto *all = new QPushButton(QStringLiteral("Выбрать все"), listBox);
    all->setObjectName(QStringLiteral("sButton6"));
    auto *none = new QPushButton(QStringLiteral("Снять все"), listBox);
    none->setObjectName(QStringLiteral("sButton7"));
    auto *sendAll = new QPushButton(QStringLiteral("Отправить SMS всем выбранным клиентам"), listBox);
    sendAll->setObjectName(QStringLiteral("sButton8"));
    listButtons->addWidget(all);
    listButtons->addWidget(none);
    listButtons->addStretch(1);
    listButtons->addWidget(sendAll);
    lv->addLayout(listButtons);
    body->addWidget(listBox, 1);

    auto *todayBox = new QGroupBox(QStringLiteral(" Сегодня День рождения празднуют "), page);
    todayBox->setObjectName(QStringLiteral("gbBirthdayToday"));
    auto *tv = new QVBoxLayout(todayBox);
    auto *scroll = new QScrollArea(todayBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    CardListDBBirthdays = new QWidget;
    CardListDBBirthdays->setObjectName(QStringLiteral("CardListDBBirthdays"));
    // One sheet for all cards, matched by the "birthdayCard" property. appendBirthdayCards() has
    // to set that property before a card is first shown, since a property changed later does not
    // make the style match its rules again.
    CardListDBBirthdays->setStyleSheet(QStringLiteral(
        "QFrame[birthdayCard=\"true\"] { background: white; border: 1px solid #dde3e8; border-radius: 6px; }"
        " QFrame[birthdayCard=\"true\"] QLabel { border: none; background: transparent; }"
        " QLabel#cardTitle { font-weight: bold; color: #426175; }"));
    auto *grid = new QGridLayout(CardListDBBirthdays);
    grid->setSpacing(10);
    // Keeps a few cards together in the corner; without it the grid would spread them over the
    // whole list.
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_noCards = new QLabel(QStringLiteral("Сегодня дней рождения нет"), todayBox);
    m_noCards->setStyleSheet(QStringLiteral("color: #7b8a97;"));
    m_noCards->setAlignment(Qt::AlignCenter);
    // The list was made without a parent; this call hands it to the scroll area and makes the
    // viewport its parent. cardsToFill() and flowCards() count on that when they take the list's
    // parent for the visible area.
    scroll->setWidget(CardListDBBirthdays);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->installEventFilter(this);
    m_cardsViewport = scroll->viewport();
    // The next cards come when the list is scrolled to its end.
    QScrollBar *cardsBar = scroll->verticalScrollBar();
    auto more = [this, cardsBar] {
        // Scrolled to the end, or the cards built so far do not even fill the list shown.
        // Before the first layout the bar has no range and stands at its end; and cards just
        // made are shown (and counted by the list's layout) only once the event loop comes
        // round: their number against what fills the list says whether more are wanted.
        const int toFill = cardsToFill();
        const bool unfilled = int(m_cardsBuilt) < toFill;
        // A bar without a range also stands at its maximum, so the range is tested first. The last
        // 20 pixels already count as the end, and the next cards are added just before the user
        // reaches it.
        const bool atEnd = cardsBar->maximum() > 0 && cardsBar->value() >= cardsBar->maximum() - 20;
        // At the end a whole further screen is added, otherwise only what is missing. With 30
        // people and 12 cards to a screen, 1 card built leads to 11 more, and reaching the end
        // then brings 24 and at last 30. A hidden list adds nothing.
        if (m_cardsBuilt < m_cardPeople.size() && m_cardsViewport->isVisible() && (atEnd || unfilled))
            appendBirthdayCards(atEnd ? toFill : toFill - int(m_cardsBuilt));
    };
    connect(cardsBar, &QScrollBar::valueChanged, this, more);
    // The range changes while the list is being laid out. Queued, the new cards are added once
    // that pass is over and not in the middle of it.
    connect(cardsBar, &QScrollBar::rangeChanged, this, more, Qt::QueuedConnection);
    m_moreCards = more;
    tv->addWidget(m_noCards);
    tv->addWidget(scroll, 1);
    body->addWidget(todayBox, 1);
    v->addLayout(body, 1);

    pmBirthdayList = new QMenu(page);
    pmBirthdayList->setObjectName(QStringLiteral("pmBirthdayList"));
    QAction *open = pmBirthdayList->addAction(QStringLiteral("Открыть карточку клиента"));
    open->setObjectName(QStringLiteral("N49"));
    // The default item is the one that a double click on a row performs as well; both end in
    // birthdayRowActivated().
    pmBirthdayList->setDefaultAction(open);
    QAction *sms = pmBirthdayList->addAction(QStringLiteral("Отправить SMS..."));
    sms->setObjectName(QStringLiteral("N52"));
    connect(open, &QAction::triggered, this, [this] { birthdayRowActivated(lvBirthdayList->currentItem()); });
    connect(sms, &QAction::triggered, this, &MainDesktop::sendSmsToSelected);
    connect(lvBirthdayList, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // No menu opens over the empty part of the list. The position is given in the viewport's
        // coordinates, so it is mapped to the screen from the viewport and not from the list,
        // whose header would shift it.
        if (lvBirthdayList->itemAt(p))
            pmBirthdayList->popup(lvBirthdayList->viewport()->mapToGlobal(p));
    });
    connect(lvBirthdayList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { birthdayRowActivated(item); });
    connect(check, &QPushButton::clicked, this, &MainDesktop::birthdayCheckClick);
    connect(settings, &QPushButton::clicked, this,
            [this] { m_main.openWindow(QStringLiteral("sButton9Click"), QStringLiteral("canAppChangeSettings")); });
    // Changes only the rows now in the list; rows filled in later by a new generation start
    // checked again, even after "Снять все".
    auto checkAll = [this](Qt::CheckState state) {
        for (int i = 0; i < lvBirthdayList->topLevelItemCount(); ++i)
            lvBirthdayList->topLevelItem(i)->setCheckState(0, state);
    };
    connect(all, &QPushButton::clicked, this, [checkAll] { checkAll(Qt::Checked); });
    connect(none, &QPushButton::clicked, this, [checkAll] { checkAll(Qt::Unchecked); });
    connect(sendAll, &QPushButton::clicked, this, &MainDesktop::sendSmsToChecked);
}

} // namespace velvena
