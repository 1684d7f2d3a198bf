#pragma once

#include "PlannerModel.h"
#include "PlannerPrint.h"
#include "PlannerStyle.h"
#include "PlannerText.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QDate>
#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPrinter;

class QTextDocument;

namespace velvena {

class Clock;

// What an item's picture shows: every field that paintItem draws, the size and pixel ratio it
// was drawn for, and where a hatching pattern starts. The widget's font and the planner style are
// not in it: the pictures are thrown away when either changes.
struct PlannerItemPictureKey {
    int width = 0;
    int height = 0;
    qreal ratio = 1;
    QRgb colours[6] = {};
    quint8 validColours = 0; // bit i: colours[i] is a colour, not "none"
    bool selected = false;
    bool background = false;
    bool captionDivider = false;
    bool captionBold = false;
    int brush = 0;
    int captionFontSize = 0;
    int phaseX = 0;
    int phaseY = 0;
    QString caption;
    QString attachment;
    QStringList text;
    bool operator==(const PlannerItemPictureKey &) const = default;
};
size_t qHash(const PlannerItemPictureKey &key, size_t seed = 0) noexcept;

// The day planner on screen: a header of staff captions, the time rows between two time
// sidebars, the items of the model, and optional column footers. It keeps no data of its own:
// the model holds the columns, items and selection, and every drag ends in the model's change
// function. With other row labels and no time line it shows the month schedule as well.
class PlannerView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The model is not taken over; it must outlive the view.
    explicit PlannerView(PlannerModel *model, QWidget *parent = nullptr);
    ~PlannerView() override;

    PlannerModel *model() const { return m_model; }

    // The sidebar text of a row (relative to the display start); by default its time of day.
    using RowLabelFunction = std::function<QString(int row)>;
    void setRowLabelFunction(RowLabelFunction f);
    // Pictures that item texts refer to as <img src="idx:N">; none by default.
    using ImageFunction = std::function<QPixmap(const QString &name)>;
    void setImageFunction(ImageFunction f);
    bool hasImageFunction() const { return bool(m_images); }
    // The colours it draws with (cbPlannerStyle); "Office 2016 (White)" until told otherwise.
    void setPlannerStyle(const PlannerStyle &style);
    const PlannerStyle &plannerStyle() const { return m_style; }

    // The day shown, for the current-time line: it is drawn only on today's planner.
    void setDate(const QDate &day);
    QDate date() const { return m_date; }
    // Where "now" comes from; the view does not take it over. Null: the system clock.
    void setClock(const Clock *clock);
    void setCurrentTimeLineVisible(bool on);

    // Drag and resize need the right to edit records; without it items stay where they are.
    void setEditable(bool on);
    bool isEditable() const { return m_editable; }
    void setFooterVisible(bool on);
    bool isFooterVisible() const { return m_footerVisible; }
    // Columns keep at least this width and scroll sideways beyond it; below 0 (the default) the
    // widest staff name decides, within readable bounds.
    void setMinimumColumnWidth(int pixels);
    int minimumColumnWidth() const;
    // Overlapping visits stand side by side in lanes of at least this width: a column widens
    // with the lanes it holds. Below 0 (the default) the width a client's name and a phone
    // line need in the planner's font; 0 lets the lanes share the column.
    void setMinimumLaneWidth(int pixels);
    int minimumLaneWidth() const;
    void setRowHeight(int pixels);
    int rowHeight() const { return m_rowHeight; }

    // Where things are now, in viewport coordinates.
    PlannerLayout layout() const;
    // The clickable phone of an item drawn in `itemRect`; empty when it has none or no room.
    QRect attachmentRect(const PlannerItem &item, const QRect &itemRect) const;

    // How the day goes onto paper whose printable area is `portrait` upright and `landscape`
    // turned (96 dpi pixels): pages across for the columns at their screen width, pages down for
    // the rows, in the orientation that needs fewer pages (`preferLandscape` decides a tie).
    PlannerPrintPlan printPlan(QSize portrait, QSize landscape, bool preferLandscape = false) const;
    // Where things are on one page of the plan: its columns, its rows from the top of the page's
    // planner, the time sidebars on both sides.
    PlannerLayout printLayout(const PlannerPrintPlan &plan, int page) const;
    // What an item drawn in `itemRect` shows of its text.
    PlannerTextLayout itemText(const PlannerItem &item, const QRect &itemRect) const;
    // The tool tip of an item drawn in `itemRect`: its hint, and its whole text when cut.
    QString itemToolTip(const PlannerItem &item, const QRect &itemRect) const;

    // Draws the day over the pages of its print plan, turning the paper to the plan's
    // orientation; each page has the header text above and the footer text and page number below.
    void print(QPrinter *printer, const QString &headerText = QString(), const QString &footerText = QString());

public slots:
    void scrollToMinute(int minute);

signals:
    // The user changed the cell selection (mouse or keyboard).
    void cellsSelected(int column, int startMinute, int endMinute);
    // A double-click on free cells: the selection under the pointer.
    void freeCellsDoubleClicked(int column, int startMinute, int endMinute);
    void freeCellsPressed(const QPoint &globalPos);
    void freeCellsContextMenuRequested(int column, int startMinute, int endMinute, const QPoint &globalPos);
    void itemSelected(int dbTag);
    void itemDoubleClicked(int dbTag);
    void itemContextMenuRequested(int dbTag, const QPoint &globalPos);
    void attachmentClicked(int dbTag, const QString &phone);
    // A column's header was dragged onto another column's header (model column numbers): the
    // owner stores the new order and refills.
    void columnMoved(int fromColumn, int toColumn);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;

private:
    void modelChanged();
    // One item looks different in the same place: only its rectangle is drawn again.
    void itemLookChanged(int index);
    void updateScrollBars();
    int footerHeight() const;
    // The planner as the layout places it, as far as it meets `area` (layout coordinates):
    // what lies wholly outside is not drawn at all. Printing leaves out the selection and the
    // time line.
    void paintPlanner(QPainter &p, const PlannerLayout &l, bool printing, const QRect &area) const;
    void paintItem(QPainter &p, const PlannerItem &item, const QRect &r, bool printing) const;
    QString rowLabel(int row) const;
    const PlannerItem *itemAt(QPoint pos, QRect *rect = nullptr) const;
    void selectFromKeyboard(int column, int anchorRow, int focusRow);
    void ensureRowVisible(int row);
    void ensureColumnVisible(int modelColumn);
    void emitSelection();

    PlannerModel *m_model;
    RowLabelFunction m_rowLabel;
    ImageFunction m_images;
    PlannerStyle m_style = PlannerStyleAt(kDefaultPlannerStyle);
    const Clock *m_clock = nullptr;
    QDate m_date;
    bool m_timeLine = true;
    bool m_editable = true;
    bool m_footerVisible = false;
    int m_rowHeight = 22;
    int m_minColumnWidth = -1;
    int m_minLaneWidth = -1;
    mutable QFont m_laneFont;
    mutable int m_laneWidth = -1;
    // Where an item's text goes: the body under the caption band, the text laid out into it, and
    // the clickable phone (in the text, or the link below it when the text does not show it).
    struct ItemBody {
        QRect body;
        int lineHeight = 0;
        PlannerTextLayout text;
        QRect phoneLink;    // the link below the text
        QRect phoneInText;  // the phone where the text shows it
    };
    ItemBody itemBody(const PlannerItem &item, const QRect &r) const;
    // The width the captions last asked for, and what it was measured for.
    mutable std::optional<QStringList> m_widthCaptions;
    mutable QFont m_widthFont;
    mutable int m_widthForCaptions = 0;
    // Laid-out texts of items and footers, by width, font and text.
    QTextDocument &textDocument(const QString &html, const QFont &font, int width,
                                Qt::Alignment alignment = Qt::Alignment()) const;
    static constexpr qsizetype kKeptDocuments = 2000;
    mutable QHash<QString, std::shared_ptr<QTextDocument>> m_documents;
    // Items drawn once, by their look and size, for the current font and style.
    void paintItemCached(QPainter &p, const PlannerItem &item, const QRect &r) const;
    static constexpr qsizetype kKeptPictures = 1500;
    mutable QHash<PlannerItemPictureKey, QPixmap> m_itemPictures;
    // Where the item being drawn into a picture is on screen; the screen's origin otherwise.
    mutable QPoint m_pictureOrigin;
    void fillHatched(QPainter &p, const QRect &r, const QBrush &hatch) const;

    // The mouse between press and release.
    enum class Press { None, Cells, Item, Header };
    Press m_press = Press::None;
    QPoint m_pressPos;
    int m_pressItem = 0;
    int m_pressRow = -1;
    int m_pressColumn = -1;
    bool m_keepSelection = false;
    PlannerModel::Action m_pressAction = PlannerModel::Action::None;
    bool m_dragging = false;
    // The cell selection as rows, for extending it.
    int m_anchorRow = -1;
    int m_focusRow = -1;
    int m_selColumn = -1;
};

} // namespace velvena
