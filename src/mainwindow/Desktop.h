#pragma once

#include "DesktopLogic.h"
#include "queries/BirthdayQueries.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <vector>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;

namespace velvena {

class AppContext;
class NewsDownloader;
class TMainF;
struct DesktopLayout;

// The four pages of the main window that are not the journal or the tasks: the desktop with its
// eight widgets in three columns, the cash box page, the SMS page and the birthday page. The main
// window owns it and hands it the pages to fill; what the pages open they open through the main
// window's registered openers, so no window of another part of the program is known here.
class MainDesktop : public QObject {
    Q_OBJECT
public:
    MainDesktop(TMainF &main, AppContext &ctx);
    ~MainDesktop() override;

    void buildDesktopPage(QWidget *page, QVBoxLayout *layout);
    void buildCashboxPage(QWidget *page, QVBoxLayout *layout);
    void buildSmsPage(QWidget *page, QVBoxLayout *layout);
    void buildBirthdayPage(QWidget *page, QVBoxLayout *layout);

    // Fills the visible widgets, in the order the desktop is read: information, birthdays,
    // bonuses, finances, client statistics, table rows, note, news; then the inner sizes.
    void tabDesktopShow();
    // The inner panels of the bonuses and client statistics widgets follow the widgets' width.
    void UpdateWidgetSizes();
    // The cash box page's tiles follow the page's width.
    void tabCashboxShow();
    // Refills the birthday page's list, its cards of today's birthdays and the birthday widget.
    void CheckBirthdayList();
    // At start-up the birthday page's list, on a page not shown yet, may wait: a check then
    // leaves it to the page's first show or to the end of the deferral, whichever is first.
    void setBirthdayPageListDeferred(bool deferred);
    bool birthdayPageListPending() const;
    // "Проверить дни рождения": the check of today's birthdays, then the lists.
    void birthdayCheckClick();
    // The SMS page's labels.
    void showSmsPanel(const QString &useService, const QString &balance, const QString &sender,
                      const QString &totalSell);
    void showSmsSendCount(const QString &text);

    // ---- The layout ----
    // The layout as the widgets stand now (columns shown and their widths, each widget's column,
    // place and visibility), as widgets.ini keeps it.
    DesktopLayout currentLayout() const;
    void applyLayout(const DesktopLayout &layout);
    // Shows or hides a widget as its check item in the widget menu does.
    void setWidgetVisible(int tag, bool visible);
    bool widgetVisible(int tag) const;
    // Shows or hides a column as "Колонки" does ("pWidgetsLeft", "pWidgetsCenter", "pWidgetsRight").
    void setColumnVisible(const QString &panel, bool visible);
    // Moves the widget into a column; its place there follows its height on the page.
    void moveWidget(const QString &box, const QString &panel);
    // The widget the column menu acts on (the last one the mouse went over).
    void setCurrentWidget(const QString &box);
    QString currentWidget() const;
    // "Настроить виджеты": the widgets' tool bars shown or hidden.
    void setConfigureMode(bool on);
    QMenu *widgetsMenu() const { return pmWidgets; }
    QMenu *widgetColumnMenu() const { return pmWidgetColumn; }
    NewsDownloader *news() const { return m_news; }

    // Saves the note as leaving the memo does.
    void saveNote();

signals:
    // The news file on disk was read into the widget again.
    void newsShown();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct WidgetView {
        const DesktopWidgetDef *def = nullptr;
        QGroupBox *box = nullptr;
        QWidget *toolBar = nullptr;
        bool visible = true;
    };
    struct ColumnView {
        QString key;   // "ColumnLeft"
        QString panel; // "pWidgetsLeft"
        QWidget *widget = nullptr;
        QVBoxLayout *layout = nullptr;
        int width = -1;
        bool visible = true;
        QAction *showItem = nullptr;  // miWidgetColLeft
        QAction *moveItem = nullptr;  // miWidgetColumnLeft
    };

    QGroupBox *makeWidget(const DesktopWidgetDef &def, QWidget *columnWidget);
    void buildWidgetContents(WidgetView &w);
    void buildWidgetMenus(QToolButton *button);
    void placeWidgets(const std::vector<std::pair<QString, QString>> &order);
    WidgetView *view(const QString &box);
    const WidgetView *view(const QString &box) const;
    WidgetView *viewByTag(int tag);
    ColumnView *column(const QString &panel);
    ColumnView *columnOf(const QGroupBox *box);
    void layoutChanged();
    void rememberWidths();
    void applyColumnSizes();
    void scheduleFill();

    void fillInfo();
    void fillBonuses();
    void fillClientsStat();
    void fillTableRecords();
    void loadNote();
    void fillNews(bool download);
    void showNewsFile();

    void birthdayRowActivated(QTreeWidgetItem *item);
    void sendSmsToChecked();
    void sendSmsToSelected();
    // The coming birthdays read last into one of the two lists, unless it holds them already.
    void fillComingList(QTreeWidget *list, bool checkable);
    // Today's birthdays as cards, read when the birthday page is shown: a check while the page is
    // hidden (every show of the desktop) only marks them for reading.
    void fillBirthdayCards();
    // Builds the next `count` cards of today's birthdays. A large client base has hundreds of
    // birthdays a day: the cards are built a screenful at a time, the next ones as the list is
    // scrolled to its end, so that a start-up never waits for cards nobody has looked at.
    void appendBirthdayCards(int count);
    // Cards that fill the list as it is shown now, and a row more.
    int cardsToFill() const;
    // Lays the cards of today's birthdays out in as many columns as fit.
    void flowCards();

    TMainF &m_main;
    AppContext &m_ctx;
    std::vector<WidgetView> m_widgets;
    std::array<ColumnView, 3> m_columns;
    QString m_current;
    bool m_configure = false;
    bool m_newsRequested = false;
    // The birthday lists were just read, and nothing has run since that could change them: the
    // start-up's check followed at once by the desktop's first show reads them once.
    bool m_birthdaysJustRead = false;
    bool m_applying = false;
    NewsDownloader *m_news = nullptr;
    QTimer *m_fillTimer = nullptr;

    QWidget *tabDesktop = nullptr;
    QScrollArea *sbWidgets = nullptr;
    QSplitter *m_splitter = nullptr;
    QMenu *pmWidgets = nullptr;
    QMenu *pmWidgetColumn = nullptr;
    QAction *N90 = nullptr;
    QLabel *lAppProduct = nullptr;
    QLabel *lTodayBonusSell = nullptr;
    QLabel *lTodayBonusUsed = nullptr;
    QFrame *pTodayBonusesSell = nullptr;
    QFrame *pTodayBonusesUsed = nullptr;
    QWidget *pBonusesRow = nullptr;
    std::array<QFrame *, 4> m_statPanels{}; // sPanel29, sPanel3, sPanel30, sPanel31
    QWidget *pStatGrid = nullptr;
    QLabel *lWidgetClientsStatFemales = nullptr;
    QLabel *lWidgetClientsStatFemalesPercent = nullptr;
    QLabel *lWidgetClientsStatMiddlePrice = nullptr;
    QLabel *lWidgetClientsStatMiddlePriceNonDiscount = nullptr;
    QLabel *lWidgetClientsStatMiddleAge = nullptr;
    QLabel *lWidgetClientsStatMiddleDiscount = nullptr;
    QLabel *lWidgetClientsStatUnknown = nullptr;
    QLabel *lWidgetClientsStatMiddleAgeDesc = nullptr;
    QLabel *lWidgetTableRecordsClients = nullptr;
    QLabel *lWidgetTableRecordsServices = nullptr;
    QLabel *lWidgetTableRecordsProducts = nullptr;
    QLabel *lWidgetTableRecordsMasters = nullptr;
    QLabel *lWidgetTableRecordsContacts = nullptr;
    QLabel *lWidgetTableRecordsRecords = nullptr;
    QPlainTextEdit *mWidgetNote = nullptr;
    QLabel *lWidgetNews = nullptr;
    QTreeWidget *lvBirthdays2 = nullptr;

    // The cash box page.
    QWidget *tabCashbox = nullptr;
    QWidget *m_tileArea = nullptr;
    std::array<QFrame *, 6> m_tiles{};
    std::array<std::pair<QFrame *, QFrame *>, 6> m_halves{};

    // The SMS page.
    QLabel *lSMSBalance = nullptr;
    QLabel *lSMSSender = nullptr;
    QLabel *lSMSSendCount = nullptr;
    QLabel *lSMSTotalSell = nullptr;
    QLabel *lSMSUseService = nullptr;

    // The birthday page.
    QWidget *tabBirthdays = nullptr;
    bool m_cardsStale = false; // a check ran while the page was hidden
    bool m_birthdayPageListDeferred = false;
    QLabel *lBirthdayLastCheckDate = nullptr;
    QTreeWidget *lvBirthdayList = nullptr;
    QMenu *pmBirthdayList = nullptr;
    QWidget *CardListDBBirthdays = nullptr;
    QWidget *m_cardsViewport = nullptr;
    QLabel *m_noCards = nullptr;
    // The coming birthdays as last read, and a number that changes whenever they do: a list
    // whose rows were made for the current number keeps them, and the user's check marks.
    std::vector<ComingBirthday> m_comingRows;
    int m_comingGeneration = 0;
    // What those rows were read for: the clients' revision and the span of days. The same three
    // again, the rows are still right and are not read again.
    struct ComingKey {
        qint64 revision = -1;
        QDate first, last;
        bool operator==(const ComingKey &) const = default;
    };
    std::optional<ComingKey> m_comingKey;
    std::vector<BirthdayPerson> m_cardPeople; // today's birthdays, in card order
    QDate m_cardsDay;                         // the day they are today's birthdays of
    size_t m_cardsBuilt = 0;
    std::function<void()> m_moreCards; // builds the next cards when the list shows its end
};

} // namespace velvena
