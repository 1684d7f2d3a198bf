/*
 * Draws a planner of columns and time rows in a scroll area, turns mouse and keyboard input into
 * selections, drags and signals, and prints the same picture page by page. The model holds the
 * items, the cell selection and the drag in progress; the view asks it for changes and repaints
 * when its signals come back. Geometry comes from a PlannerLayout built from the model, the
 * viewport and the scroll bars, and painting and hit testing both go through it, so what is drawn
 * is where it is clicked. A mouse gesture is chosen at the press, kept in m_press, followed by the
 * moves and finished by the release. Two stores, of item pictures and of laid-out rich text, keep
 * repaints cheap and have to be emptied when something outside their keys changes.
 */
#include "PlannerView.h"

#include "core/Clock.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

namespace velvena {

namespace {

// Height the footers take from the grid while they are shown; footerHeight() gives 0 when they are
// hidden, and the layout then has no footer to draw.
constexpr int kFooterHeight = 36;
// A printed page's header text above the planner and its footer text below.
constexpr int kPrintTextBand = 26;
// Fonts are sized in pixels of a 96 dpi screen so that the printed page, scaled to the
// printer's resolution, comes out like the screen.
constexpr int kBasePx = 12;
constexpr int kSmallPx = 11;

// Adding half the divisor rounds to the nearest pixel: 10 points give (960 + 36) / 72 = 13, 8
// points give 804 / 72 = 11. The floor of 6 also covers a size of 0 or less, which QFont would
// refuse as a pixel size.
int pointsToPixels(int points) { return std::max(6, (points * 96 + 36) / 72); }

// Takes the family and the other traits from `base`, but sets weight both ways: a bold base font
// comes out regular unless `bold` is asked for.
QFont pixelFont(const QFont &base, int px, bool bold = false)
{
    QFont f = base;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Stands in for an item without a valid colour. paintItem and paintItemCached both fall back to
// it, and must agree, since the cached picture is filled with this colour before the item is drawn
// on it.
const QColor kDefaultItemColour(0xED, 0xF4, 0xFB);
const QColor kTimeLine(0xE0, 0x2E, 0x2E);
const QColor kLink(0x1A, 0x56, 0xB8);
// Side of a picture in an item's text. A picture moves the text on by this plus one pixel, both
// where itemBody measures and where paintItem draws; different steps would put the phone's click
// area beside the phone.
constexpr int kPictureSize = 12;


// Wraps the minute into one day first. The remainder is taken twice because % keeps the sign in
// C++: with 1440 minutes a day, -30 becomes 1410 and reads "23:30", and 1500 becomes 60 and reads
// "1:00". Hours are not padded, minutes are.
QString timeText(int minute)
{
    minute = ((minute % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
    return QStringLiteral("%1:%2").arg(minute / 60).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

// Planner texts are plain lines or HTML (with pictures); either way one HTML text.
QString itemHtml(const QStringList &lines)
{
    QStringList out;
    // The choice is made line by line, so plain and marked-up lines can stand in one text. A plain
    // "A < B" is escaped and shows as typed, while a line with tags passes unchanged.
    for (const QString &line : lines)
        out.append(Qt::mightBeRichText(line) ? line : line.toHtmlEscaped());
    return out.join(QStringLiteral("<br>"));
}

// Fills from top to bottom. Without a valid second colour, or with two equal ones, the fill is
// flat, so callers may pass an unset colour.
void fillGradient(QPainter &p, const QRect &r, const QColor &from, const QColor &to)
{
    if (!to.isValid() || to == from) {
        p.fillRect(r, from);
        return;
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(r, g);
}

} // namespace

// The view keeps the pointer and reads the model at each layout and paint, so a model must be
// given and must live as long as the view is in use. The assert checks for null in debug builds.
PlannerView::PlannerView(PlannerModel *model, QWidget *parent) : QAbstractScrollArea(parent), m_model(model)
{
    Q_ASSERT(model);
    setObjectName(QStringLiteral("Planner1"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Moves are delivered without a button held, which the hover cursor in mouseMoveEvent depends
    // on.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before a paint, so paintPlanner has to cover the whole area
    // it is asked for; its first fill does that.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_model, &PlannerModel::changed, this, &PlannerView::modelChanged);
    connect(m_model, &PlannerModel::itemLookChanged, this, &PlannerView::itemLookChanged);
    // When the selection is emptied, the view's own anchor, focus and column go with it. Otherwise
    // a later Shift-press or Shift-arrow would extend from a cell that is no longer selected.
    connect(m_model, &PlannerModel::selectionChanged, this, [this] {
        if (m_model->selection().isEmpty()) {
            m_anchorRow = m_focusRow = -1;
            m_selColumn = -1;
        }
        viewport()->update();
    });
    updateScrollBars();
    // The current-time line moves on by itself.
    auto *tick = new QTimer(this);
    // Half a minute is fine enough for the line to move smoothly: with rows of 10 minutes and 20
    // pixels it is one pixel. The tick merely asks for a repaint; the time itself is read in
    // paintPlanner.
    tick->setInterval(30 * 1000);
    connect(tick, &QTimer::timeout, this, [this] {
        if (m_timeLine)
            viewport()->update();
    });
    tick->start();
}

PlannerView::~PlannerView() = default;

// An empty function brings back the time labels. While one is set, rows are not taken for times:
// paintPlanner leaves out the stronger hour lines and the bold full-hour labels.
void PlannerView::setRowLabelFunction(RowLabelFunction f)
{
    m_rowLabel = std::move(f);
    viewport()->update();
}

// The function receives the picture name of a text run, such as "idx:2". It may be empty or return
// a null pixmap; the picture's place in the line then stays blank.
void PlannerView::setImageFunction(ImageFunction f)
{
    m_images = std::move(f);
    m_itemPictures.clear();
    viewport()->update();
}

// The pictures hold the style's colours for a selected item, and their key does not include the
// style, so they are dropped. The laid-out texts can stay: their colour is given at drawing time.
void PlannerView::setPlannerStyle(const PlannerStyle &style)
{
    m_style = style;
    m_itemPictures.clear();
    viewport()->update();
}

// The day decides whether the current-time line is drawn. An invalid date does not hold it back,
// so the line then shows whatever the day is.
void PlannerView::setDate(const QDate &day)
{
    m_date = day;
    viewport()->update();
}

// The pointer is kept, not copied, and is read at paint time, so the clock must outlive its use
// here. Null means the system clock.
void PlannerView::setClock(const Clock *clock)
{
    m_clock = clock;
    viewport()->update();
}

void PlannerView::setCurrentTimeLineVisible(bool on)
{
    m_timeLine = on;
    viewport()->update();
}

// Switching editing off during a drag cancels the model's action and forgets the press, so moving
// on with the button still held cannot take the drag up again. Selecting cells, clicking items and
// dragging column headers do not depend on this flag.
void PlannerView::setEditable(bool on)
{
    m_editable = on;
    if (!on && m_dragging) {
        m_model->cancelAction();
        m_dragging = false;
        m_press = Press::None;
    }
}

// The footers take their height from the grid, so the vertical scroll range changes along with the
// look.
void PlannerView::setFooterVisible(bool on)
{
    m_footerVisible = on;
    updateScrollBars();
    viewport()->update();
}

// The minimum of 8 also keeps the divisions by the row height valid. The scroll position stays in
// pixels, so the time at the top shifts: a value of 240 is row 10 at 24 pixels a row, but row 20
// at 12.
void PlannerView::setRowHeight(int pixels)
{
    m_rowHeight = std::max(8, pixels);
    updateScrollBars();
    viewport()->update();
}

int PlannerView::footerHeight() const { return m_footerVisible ? kFooterHeight : 0; }

// A width set by the caller wins, 0 included; a negative value means measure. The measured width
// is the widest caption plus 16, kept within 110 and 170: a caption of 80 pixels gives 110, one of
// 130 gives 146, one of 200 gives 170.
int PlannerView::minimumColumnWidth() const
{
    if (m_minColumnWidth >= 0)
        return m_minColumnWidth;
    // Wide enough for a staff name in the header and a visit's first line; a longer name is
    // cut short rather than making every column wide. Measured again only when the captions or
    // the font change: every change of an item lays the view out again.
    QStringList captions;
    for (int c : m_model->visibleColumns())
        captions << m_model->columns()[c].caption;
    if (m_widthCaptions.has_value() && *m_widthCaptions == captions && m_widthFont == font())
        return m_widthForCaptions;
    // This has to be the font paintPlanner uses for the header captions, or the measured width
    // would not fit them. The header leaves 8 pixels free around a caption, so the 16 added below
    // are enough.
    const QFontMetrics fm(pixelFont(font(), kBasePx + 1, true));
    int widest = 0;
    for (const QString &caption : std::as_const(captions))
        widest = std::max(widest, fm.horizontalAdvance(caption));
    m_widthCaptions = std::move(captions);
    m_widthFont = font();
    m_widthForCaptions = std::clamp(widest + 16, 110, 170);
    return m_widthForCaptions;
}

// A negative value goes back to the width measured from the captions.
void PlannerView::setMinimumColumnWidth(int pixels)
{
    m_minColumnWidth = pixels;
    updateScrollBars();
    viewport()->update();
}

// A negative value goes back to the width measured from the sample texts in minimumLaneWidth.
void PlannerView::setMinimumLaneWidth(int pixels)
{
    m_minLaneWidth = pixels;
    updateScrollBars();
    viewport()->update();
}

int PlannerView::minimumLaneWidth() const
{
    if (m_minLaneWidth >= 0)
        return m_minLaneWidth;
    // A lane holds a client's name in the caption band and the first line of the default text
    // (the phone and the price): about the least width a column keeps for a staff name.
    if (m_laneFont != font() || m_laneWidth < 0) {
        // The sample texts are fixed, so the font alone decides when to measure again; a negative
        // m_laneWidth means not measured yet. The added pixels cover the side margins paintItem
        // and itemBody keep: 7 in the caption band and 8 around the text.
        const QFontMetrics caption(pixelFont(font(), pointsToPixels(10)));
        const QFontMetrics small(pixelFont(font(), kSmallPx));
        const int name = caption.horizontalAdvance(QStringLiteral("Кузнецова Анаст")) + 8;
        const int line = small.horizontalAdvance(QStringLiteral("79585938282 13100 р.")) + 12;
        m_laneWidth = std::clamp(std::max(name, line), 110, 170);
        m_laneFont = font();
    }
    return m_laneWidth;
}

// Built anew at each call, so it reflects the scroll bars and the model as they are now. A layout
// held in a local variable does not follow a later scroll or model change; ask again after one.
PlannerLayout PlannerView::layout() const
{
    return PlannerLayout::of(*m_model, viewport()->size(), m_rowHeight, verticalScrollBar()->value(), footerHeight(),
                             horizontalScrollBar()->value(), minimumColumnWidth(), minimumLaneWidth());
}

// Both page sizes are in pixels of 96 dpi, as print() converts them. The layout made here for the
// portrait page also supplies the sidebar, header and footer sizes for the landscape one.
PlannerPrintPlan PlannerView::printPlan(QSize portrait, QSize landscape, bool preferLandscape) const
{
    // A page repeats the time sidebars, the staff header, the footers and the two text lines;
    // the columns and rows share what is left. A column keeps the width the screen gives it at
    // the least (its lanes at the screen's lane width), so the pages go across as well as down.
    const PlannerLayout l = PlannerLayout::of(*m_model, portrait, m_rowHeight, 0, footerHeight(), 0,
                                              minimumColumnWidth(), minimumLaneWidth(), true);
    // What a page leaves for rows and columns, not below 0. A page of 700 x 1000 with sidebars of
    // 50, a header of 30 and a footer of 36 leaves 600 x 882.
    const auto room = [&l](QSize page) {
        return QSize(std::max(0, page.width() - 2 * l.sidebarWidth),
                     std::max(0, page.height() - 2 * kPrintTextBand - l.headerHeight - l.footerHeight));
    };
    PlannerPrintDemand d;
    d.needs = ColumnWidths(0, l.columnLanes, l.minColumnWidth, l.minLaneWidth);
    d.filled.resize(l.columns.size());
    for (const PlannerItem &item : m_model->items()) {
        // An item's position is a model column, while `filled` follows the order of the columns on
        // show, hence the lookup. Items of columns not on show are left out of the plan.
        const int at = int(l.columns.indexOf(item.position));
        if (at < 0)
            continue;
        // The end minute is exclusive, so the last minute filled is one before it; an item without
        // length still counts as one minute. With 30-minute rows from midnight, 10:00 to 11:00
        // ends at minute 659 and gives the rows 20 up to, but not including, 22.
        const int last = std::max(item.endMinute, item.startMinute + 1) - 1;
        d.filled[at].append({m_model->rowOfMinute(item.startMinute), m_model->rowOfMinute(last) + 1});
    }
    d.rows = m_model->rowCount();
    d.rowHeight = m_rowHeight;
    d.portrait = room(portrait);
    d.landscape = room(landscape);
    d.preferLandscape = preferLandscape;
    return PlanPlannerPrint(d);
}

// Makes the layout of one printed page by taking that of the whole planner and replacing its size,
// scroll position and columns. paintPlanner can then draw the page as if it were a screen scrolled
// to that place.
PlannerLayout PlannerView::printLayout(const PlannerPrintPlan &plan, int page) const
{
    const PlannerPrintPage p = plan.pages.value(page);
    PlannerLayout l = PlannerLayout::of(*m_model, QSize(), plan.rowHeight, 0, footerHeight(), 0, minimumColumnWidth(),
                                        minimumLaneWidth(), true);
    l.width = plan.grid.width() + 2 * l.sidebarWidth;
    l.height = l.headerHeight + p.rows * l.rowHeight + l.footerHeight;
    // The page's first row is brought to the top of the grid by scrolling: first row 20 at a
    // height of 18 gives 360.
    l.scrollY = p.firstRow * l.rowHeight;
    QList<int> columns, lanes;
    // The page's columns are indexes into the full list of shown columns, not model columns. They
    // are translated into new lists before l.columns is replaced, because the translation reads
    // the old list.
    for (int i : p.columns) {
        columns.append(l.columns.value(i, -1));
        lanes.append(l.columnLanes.value(i, 1));
    }
    l.columns = columns;
    l.columnLanes = lanes;
    // Has to come last: the columns are placed from the width, columns and lanes set above.
    l.placeColumns();
    return l;
}

// Columns, lanes and times may all be different, so the ranges are worked out again and the whole
// viewport is repainted. The item pictures are kept: they are found by look and size, so unchanged
// items are reused even after a refill.
void PlannerView::modelChanged()
{
    updateScrollBars();
    viewport()->update();
}

void PlannerView::itemLookChanged(int index)
{
    if (index < 0 || index >= int(m_model->items().size()))
        return;
    // The scroll ranges stay as they are: nothing moved. The item is clipped to the grid when
    // drawn, so nothing outside the grid needs drawing either.
    const PlannerLayout l = layout();
    const QRect grid(l.gridLeft(), l.gridTop(), std::max(0, l.gridRight() - l.gridLeft()),
                     std::max(0, l.gridBottom() - l.gridTop()));
    // The lane is needed as well as the item, since items side by side share a column. An item
    // scrolled out of the grid leaves an empty rectangle and causes no repaint.
    const QRect r = l.itemRect(m_model->items()[index], m_model->laneOf(index)).intersected(grid);
    if (!r.isEmpty())
        viewport()->update(r);
}

void PlannerView::changeEvent(QEvent *event)
{
    // The item pictures were drawn with the old font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The font is not part of a picture's key, so old pictures would still be found after the
        // change. Laid-out texts carry the font in their key and need no clearing.
        m_itemPictures.clear();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}

// Sets the ranges from the content that does not fit: 48 rows of 24 pixels in a grid of 600 give 0
// to 552. When everything fits the range is 0 and the bar hides. A bar that appears or hides
// resizes the viewport, which can bring a second call through resizeEvent.
void PlannerView::updateScrollBars()
{
    const PlannerLayout l = layout();
    const int visible = std::max(0, l.gridBottom() - l.gridTop());
    verticalScrollBar()->setRange(0, std::max(0, l.contentHeight() - visible));
    verticalScrollBar()->setPageStep(std::max(1, visible));
    verticalScrollBar()->setSingleStep(m_rowHeight);
    const int across = std::max(0, l.gridRight() - l.gridLeft());
    horizontalScrollBar()->setRange(0, l.maxScrollX());
    horizontalScrollBar()->setPageStep(std::max(1, across));
    horizontalScrollBar()->setSingleStep(std::max(1, int(l.columnWidth())));
}

void PlannerView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// The viewport is repainted rather than its pixels moved, because the header and footers stay in
// place while the rows move under them.
void PlannerView::scrollContentsBy(int, int) { viewport()->update(); }

void PlannerView::scrollToMinute(int minute)
{
    const PlannerLayout l = layout();
    // yOfMinute gives a place on the viewport; taking off the grid's top and adding the scroll
    // offset makes it a scroll value. With the grid at 30, a scroll of 240 and the minute at y
    // 150, the new value is 360. The scroll bar keeps it within its range.
    verticalScrollBar()->setValue(l.yOfMinute(minute) - l.gridTop() + l.scrollY);
}

QString PlannerView::rowLabel(int row) const
{
    if (m_rowLabel)
        return m_rowLabel(row);
    return timeText(m_model->minuteOfRow(row));
}

// ---- Painting ----

PlannerView::ItemBody PlannerView::itemBody(const PlannerItem &item, const QRect &r) const
{
    // Works out where an item's text and phone go. Painting, the click area and the tool tip all
    // read the result, so a change of spacing belongs here and not in one of them.
    ItemBody b;
    // Background items get the empty result, so an attachment on one is not offered for clicking.
    if (item.background || r.isEmpty())
        return b;
    const QFontMetrics caption(pixelFont(font(), pointsToPixels(item.captionFontSize), item.captionBold));
    const QFont smallFont = pixelFont(font(), kSmallPx);
    const QFontMetrics small(smallFont);
    // The band height must match the one in paintItem. The -1 is there because a QRect's bottom is
    // its last pixel, not the one after it.
    const int bandBottom = r.top() + std::min(r.height(), caption.height() + 4) - 1;
    // Where the text already shows the phone, that is where it is clicked: no second copy below.
    if (!item.attachment.isEmpty() && !PlannerTextShowsPhone(item.text, item.attachment)) {
        // The link needs room for the caption band, itself and 2 spare pixels: with a caption font
        // 16 high and text 14 high, the item must be 38 high. A width of 14 or less would hold the
        // handset mark and no digits, so no link is made.
        const int h = small.height() + 2;
        const int w = std::min(small.horizontalAdvance(item.attachment) + 14, r.width() - 6);
        if (r.height() >= caption.height() + 4 + h + 2 && w > 14)
            b.phoneLink = QRect(r.left() + 3, r.bottom() - h - 1, w, h);
    }
    const int bodyBottom = b.phoneLink.isEmpty() ? r.bottom() - 2 : b.phoneLink.top() - 1;
    // For an item at 0 with a height of 60, a band of 20 and no link below, the body starts at 22
    // and is 35 high, which gives two lines of 14. In a very short item the height can turn
    // negative; maxLines is then 0 and nothing is laid out.
    b.body = QRect(r.left() + 4, bandBottom + 3, r.width() - 8, bodyBottom - bandBottom - 3);
    const bool pictured = std::any_of(item.text.cbegin(), item.text.cend(),
                                      [](const QString &line) { return line.contains(QLatin1String("<img")); });
    // One height serves all the lines of the item, raised to 13 when its text has a picture so
    // that pictures in neighbouring lines do not touch.
    b.lineHeight = std::max(small.height(), pictured ? kPictureSize + 1 : 0);
    const int maxLines = b.body.height() > 0 && b.body.width() > 4 ? b.body.height() / b.lineHeight : 0;
    b.text = LayoutPlannerText(item.text, item.attachment, smallFont, std::max(0, b.body.width()), maxLines,
                               kPictureSize);
    // Finds the phone by adding up the widths of the runs before it. Fonts and steps must stay the
    // same as in paintItem's loop, or the click area drifts away from the drawn number.
    if (b.text.phoneLine >= 0) {
        int x = 0;
        for (const PlannerTextRun &run : b.text.lines[b.text.phoneLine]) {
            const int w = run.picture.isEmpty() ? QFontMetrics(PlannerRunFont(smallFont, run)).horizontalAdvance(run.text)
                                                : kPictureSize + 1;
            if (run.link) {
                b.phoneInText = QRect(b.body.left() + x, b.body.top() + b.text.phoneLine * b.lineHeight, w,
                                      b.lineHeight);
                break;
            }
            x += w;
        }
    }
    return b;
}

// The link at the bottom is taken first, then the phone within the text. When neither fits, the
// rectangle is empty and contains no point, so callers can test it without asking first.
QRect PlannerView::attachmentRect(const PlannerItem &item, const QRect &r) const
{
    if (item.attachment.isEmpty())
        return QRect();
    const ItemBody b = itemBody(item, r);
    return b.phoneLink.isEmpty() ? b.phoneInText : b.phoneLink;
}

PlannerTextLayout PlannerView::itemText(const PlannerItem &item, const QRect &r) const
{
    return itemBody(item, r).text;
}

// The rectangle is needed because it decides whether the text was cut: the same item may show its
// whole text in a wide column and need the longer tip in a narrow one.
QString PlannerView::itemToolTip(const PlannerItem &item, const QRect &r) const
{
    if (item.background)
        return item.hint;
    return PlannerItemToolTip(item.hint, item.text, itemBody(item, r).text.cut);
}

// Draws one item into `r`, in the painter's own coordinates: the viewport, a printed page, or a
// picture with its corner at 0,0. The border comes last so that nothing covers it. What is read
// here from the item must also be in PlannerItemPictureKey; a new field that changes the look but
// not the key would leave the old picture on screen.
void PlannerView::paintItem(QPainter &p, const PlannerItem &item, const QRect &r, bool printing) const
{
    const QColor colour = item.color.isValid() ? item.color : kDefaultItemColour;
    const QColor colourTo = item.colorTo.isValid() ? item.colorTo : colour;
    // A tag of 0 stands for no selection, so items with tag 0 must not match when nothing is
    // selected.
    const bool selected = !printing && item.dbTag != 0 && item.dbTag == m_model->selectedItem();
    const QFont small = pixelFont(font(), kSmallPx);

    if (item.background) {
        fillGradient(p, r, colour, colourTo);
        if (item.brush != Qt::SolidPattern && item.brush != Qt::NoBrush)
            fillHatched(p, r, QBrush(colour.darker(130), item.brush));
        p.setPen(selected ? m_style.selectedBorder : colour.darker(125));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        QFont f = small;
        f.setItalic(true);
        p.setFont(f);
        p.setPen(QColor(0x6B, 0x72, 0x7C));
        // Caption and text form one rich-text document here, without a caption band. The width has
        // a floor of 10 so that a very narrow item still gives the document a positive width.
        QTextDocument &doc = textDocument(
            QStringLiteral("<b>%1</b><br>%2").arg(item.caption.toHtmlEscaped(), itemHtml(item.text)), f,
            std::max(10, r.width() - 8));
        p.save();
        p.translate(r.left() + 4, r.top() + 3);
        QAbstractTextDocumentLayout::PaintContext ctx;
        // The document takes its text colour from this palette, not from the painter's pen.
        ctx.palette.setColor(QPalette::Text, QColor(0x6B, 0x72, 0x7C));
        ctx.clip = QRectF(0, 0, r.width() - 8, r.height() - 6);
        // The clip is in the shifted coordinates and is intersected with the one in force, so the
        // text keeps to the item and the item to the grid.
        p.setClipRect(ctx.clip, Qt::IntersectClip);
        doc.documentLayout()->draw(&p, ctx);
        p.restore();
        return;
    }

    fillGradient(p, r, colour, colourTo);
    if (item.brush != Qt::SolidPattern && item.brush != Qt::NoBrush)
        fillHatched(p, r, QBrush(colour.darker(140), item.brush));

    // Caption band.
    const QFont captionFont = pixelFont(font(), pointsToPixels(item.captionFontSize), item.captionBold);
    const QFontMetrics cfm(captionFont);
    const QRect band(r.left(), r.top(), r.width(), std::min(r.height(), cfm.height() + 4));
    QColor cap = item.captionColor.isValid() ? item.captionColor : colour.darker(107);
    QColor capTo = item.captionColorTo.isValid() ? item.captionColorTo : cap;
    // Selection gives both ends of the band the same colour, which makes it flat, and replaces the
    // item's own caption colours.
    if (selected) {
        cap = capTo = item.selectedCaptionColor.isValid() ? item.selectedCaptionColor : m_style.selectedCaption;
    }
    fillGradient(p, band, cap, capTo);
    const QColor border = item.border.isValid() ? item.border : kDefaultBorderColour;
    // When the band fills the whole item, the divider would fall on the bottom border, so it is
    // left out.
    if (item.captionDivider && band.height() < r.height()) {
        p.setPen(border.darker(110));
        p.drawLine(band.bottomLeft(), band.bottomRight());
    }
    p.setFont(captionFont);
    p.setPen(QColor(0x20, 0x24, 0x2A));
    const QRect capText = band.adjusted(4, 0, -3, 0);
    p.drawText(capText, Qt::AlignLeft | Qt::AlignVCenter,
               cfm.elidedText(item.caption, Qt::ElideRight, std::max(0, capText.width())));

    // Text lines, one shown line to each, then the phone at the bottom when the text does not
    // show it.
    const ItemBody b = itemBody(item, r);
    const QRect &phone = b.phoneLink;
    if (!b.text.lines.isEmpty()) {
        p.save();
        p.setClipRect(b.body, Qt::IntersectClip);
        const QColor ink(0x26, 0x2B, 0x33);
        for (int i = 0; i < int(b.text.lines.size()); ++i) {
            int x = b.body.left();
            const int y = b.body.top() + i * b.lineHeight;
            for (const PlannerTextRun &run : b.text.lines[i]) {
                // A picture that cannot be had still takes its width, which keeps the rest of the
                // line where itemBody measured it.
                if (!run.picture.isEmpty()) {
                    const QPixmap pix = m_images ? m_images(run.picture) : QPixmap();
                    if (!pix.isNull())
                        p.drawPixmap(QRect(x, y + (b.lineHeight - kPictureSize) / 2, kPictureSize, kPictureSize), pix);
                    x += kPictureSize + 1;
                    continue;
                }
                const QFont f = PlannerRunFont(small, run);
                const int w = QFontMetrics(f).horizontalAdvance(run.text);
                p.setFont(f);
                p.setPen(run.link ? kLink : ink);
                // The rectangle is 2 pixels wider than the advance because drawText clips to it
                // and slanted letters can reach past their advance; the next run still starts at
                // the advance itself.
                p.drawText(QRect(x, y, w + 2, b.lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           run.text);
                x += w;
            }
        }
        p.restore();
    }
    if (!phone.isEmpty()) {
        // A small handset mark, then the number as a link.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kLink);
        const QRectF mark(phone.left() + 1, phone.center().y() - 4, 8, 8);
        p.drawRoundedRect(mark, 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(mark.left() + 2.5, mark.top() + 2, 3, 4));
        p.restore();
        QFont f = small;
        f.setUnderline(true);
        p.setFont(f);
        p.setPen(kLink);
        // The first 12 pixels belong to the handset mark; with 2 to spare they make up the 14
        // itemBody adds to the number's width. A number that had to be narrowed to the item is
        // shortened with an ellipsis.
        const QRect text = phone.adjusted(12, 0, 0, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(item.attachment, Qt::ElideRight, text.width()));
    }

    p.setBrush(Qt::NoBrush);
    if (selected) {
        // A pen of 2 pixels reaches one pixel to either side of its line, so the frame is set in
        // by one to stay inside the item. The thin border needs the right and bottom alone pulled
        // in, since drawRect draws its far edges one pixel past the size.
        p.setPen(QPen(m_style.selectedBorder, 2));
        p.drawRect(r.adjusted(1, 1, -1, -1));
    } else {
        p.setPen(border);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

// One routine serves screen and print; `l` says where things go, and `printing` leaves out the
// selection, the current-time line and the cached pictures. The order is the layering: rows,
// selected cells, separators, items, time line, then header and footers. Those last two cover what
// sticks out of the grid, such as the time tag when the line is near an edge.
void PlannerView::paintPlanner(QPainter &p, const PlannerLayout &l, bool printing, const QRect &area) const
{
    // A paint event mostly asks for a small part (one changed item, a tool tip's trace): text is
    // what a paint costs, so nothing is laid out or drawn that lies wholly outside `area`; the
    // painter's clip keeps what is drawn exactly as a full paint would have it.
    const PlannerModel &m = *m_model;
    const QFont small = pixelFont(font(), kSmallPx);
    const int gridTop = l.gridTop();
    const int gridBottom = l.gridBottom();
    const int rightBar = l.gridRight();

    p.fillRect(QRect(0, 0, l.width, l.height).intersected(area), m_style.inactiveRow);

    // Rows and the time sidebars; text drawn into a rectangle stays inside it.
    p.save();
    p.setClipRect(QRect(0, gridTop, l.width, std::max(0, gridBottom - gridTop)));
    const auto rowAt = [&l, gridTop](int y) { // may lie outside the rows
        // Rounds down for places above the rows too, where plain division would round towards 0.
        // With rows of 24 an offset of -1 gives row -1, not 0, so a repaint of the header alone
        // ends before row 0 and draws no rows.
        const int offset = y - gridTop + l.scrollY;
        return offset >= 0 ? offset / l.rowHeight : -((-offset + l.rowHeight - 1) / l.rowHeight);
    };
    // The first row may start above the grid: a scroll of 250 with rows of 24 begins with row 10,
    // drawn 10 pixels too high and cut by the clip.
    const int firstRow = std::max({0, l.scrollY / l.rowHeight, rowAt(area.top())});
    const int lastRow = std::min({l.rows - 1, (l.scrollY + gridBottom - gridTop) / l.rowHeight, rowAt(area.bottom())});
    // The left labels end short of the grid, the right ones start past it.
    const bool leftLabels = area.left() < l.sidebarWidth;
    const bool rightLabels = area.right() >= rightBar;
    for (int r = firstRow; r <= lastRow; ++r) {
        const int y = gridTop + r * l.rowHeight - l.scrollY;
        const int minute = m.minuteOfRow(r);
        const bool active = minute >= m.activeStartMinute() && minute < m.activeEndMinute();
        const QRect row(l.gridLeft(), y, rightBar - l.gridLeft(), l.rowHeight);
        p.fillRect(row, active ? m_style.activeRow : m_style.inactiveRow);
        p.fillRect(QRect(0, y, l.sidebarWidth, l.rowHeight), active ? m_style.sidebar : m_style.sidebarInactive);
        p.fillRect(QRect(rightBar, y, l.width - rightBar, l.rowHeight), active ? m_style.sidebar : m_style.sidebarInactive);
        // The stronger line is the lower edge of a row that ends on the hour: with 30-minute rows,
        // 9:30 is minute 570, and 570 + 30 divides by 60.
        const bool hourEnds = !m_rowLabel && (minute + l.unit) % 60 == 0;
        p.setPen(hourEnds ? m_style.hourLine : m_style.rowLine);
        // One-pixel lines, cut to `area` beforehand: the clip would leave the same pixels, at
        // the cost of clipping every row's three lines of a small repaint.
        const auto rowLine = [&](int left, int right) {
            left = std::max(left, area.left());
            right = std::min(right, area.right());
            if (left <= right)
                p.drawLine(left, row.bottom(), right, row.bottom());
        };
        rowLine(l.gridLeft(), rightBar - 1);
        rowLine(0, l.sidebarWidth - 1);
        rowLine(rightBar, l.width - 1);

        if (!leftLabels && !rightLabels)
            continue;
        const bool fullHour = !m_rowLabel && minute % 60 == 0;
        p.setFont(fullHour ? pixelFont(font(), kBasePx, true) : small);
        p.setPen(fullHour ? m_style.hourText : m_style.sidebarText);
        const QString label = rowLabel(r);
        if (leftLabels)
            p.drawText(QRect(0, y, l.sidebarWidth - 6, l.rowHeight), Qt::AlignRight | Qt::AlignVCenter, label);
        if (rightLabels)
            p.drawText(QRect(rightBar + 6, y, l.width - rightBar - 6, l.rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       label);
    }

    // Everything of the columns stays between the two time sidebars when they scroll sideways.
    const QRect columnsArea(l.gridLeft(), 0, std::max(0, rightBar + 1 - l.gridLeft()), l.height);
    // setClipRect replaces the clip set above, so the grid's height is intersected in again. The
    // area is one pixel wider than the grid to let the separator at its right edge through.
    p.setClipRect(columnsArea.intersected(QRect(0, gridTop, l.width, std::max(0, gridBottom - gridTop))));

    // The selected cells.
    const PlannerModel::Selection sel = m.selection();
    if (!printing && !sel.isEmpty()) {
        const QRect col = l.columnRect(sel.column);
        // A selection in a column that is not on show has an empty rectangle and is not drawn. Its
        // top and bottom may lie outside the grid; the clip cuts them.
        if (!col.isEmpty()) {
            const int top = l.yOfMinute(sel.startMinute);
            const int bottom = l.yOfMinute(sel.endMinute);
            p.fillRect(QRect(col.left() + 1, top, col.width() - 1, bottom - top), m_style.selection);
        }
    }

    // Column separators.
    p.setPen(m_style.frame);
    for (int c : l.columns) {
        const QRect col = l.columnRect(c);
        p.drawLine(col.left(), gridTop, col.left(), gridBottom);
    }
    p.drawLine(rightBar, gridTop, rightBar, gridBottom);

    // Items: background ones first, under everything else.
    p.setClipRect(QRect(l.gridLeft(), gridTop, std::max(0, rightBar - l.gridLeft()), std::max(0, gridBottom - gridTop)));
    // Items and lanes run in parallel: lanes[i] belongs to items[i]. The lanes are fetched once
    // for the loop below.
    const QList<PlannerItem> &items = m.items();
    const QList<Lane> lanes = m.lanes();
    // The columns that reach into `area`: the items of the others are passed over unmeasured (a
    // saved visit repaints one item of a day of hundreds).
    QList<bool> columnInArea(m.columns().size(), false);
    for (int c : l.columns) {
        const QRect col = l.columnRect(c);
        // The check keeps out the -1 that printLayout puts in for a column it cannot find.
        if (c >= 0 && c < columnInArea.size())
            columnInArea[c] = col.left() <= area.right() && col.right() + 1 >= area.left();
    }
    // Two passes over the same list, so a background item lies under the others wherever it stands
    // in the list.
    for (bool background : {true, false})
        for (int i = 0; i < int(items.size()); ++i) {
            if (items[i].background != background || !columnInArea.value(items[i].position))
                continue;
            const QRect r = l.itemRect(items[i], lanes[i]);
            if (r.isEmpty() || r.bottom() < gridTop || r.top() > gridBottom || !r.intersects(area))
                continue;
            // Print is drawn directly: a cached picture has the screen's resolution and would look
            // coarse on paper.
            if (printing)
                paintItem(p, items[i], r, true);
            else
                paintItemCached(p, items[i], r);
        }
    p.restore();

    // The current time, on today's planner.
    if (!printing && m_timeLine) {
        static const Clock systemClock;
        const QDateTime now = (m_clock ? m_clock : &systemClock)->now();
        const int minute = now.time().hour() * 60 + now.time().minute();
        if ((!m_date.isValid() || m_date == now.date()) && minute >= m.firstMinute() && minute < m.endMinute()) {
            // Seconds count, so the line also moves within a minute. With the first minute at 480
            // and 24 pixels to 30 minutes, 9:15:00 is minute 555 and lies 75 * 24 / 30 = 60 pixels
            // below the grid's top, less the scroll.
            const int y = gridTop - l.scrollY
                          + int((minute - l.firstMinute + now.time().second() / 60.0) * l.rowHeight / l.unit);
            if (y >= gridTop && y < gridBottom) {
                p.save();
                p.setPen(QPen(kTimeLine, 2));
                p.drawLine(l.gridLeft(), y, rightBar, y);
                const QString t = timeText(minute);
                p.setFont(pixelFont(font(), kSmallPx, true));
                // The tag is 16 pixels high and centred on the line, once in either sidebar. Its
                // text is drawn just where the repaint reaches, like the row labels.
                const QRect tag(1, y - 8, l.sidebarWidth - 2, 16);
                p.fillRect(tag, kTimeLine);
                p.fillRect(QRect(rightBar + 1, y - 8, l.width - rightBar - 2, 16), kTimeLine);
                p.setPen(Qt::white);
                const QRect rightTag(rightBar + 1, y - 8, l.width - rightBar - 2, 16);
                if (tag.intersects(area))
                    p.drawText(tag, Qt::AlignCenter, t);
                if (rightTag.intersects(area))
                    p.drawText(rightTag, Qt::AlignCenter, t);
                p.restore();
            }
        }
    }

    // Header with the staff captions.
    const QRect header(0, 0, l.width, l.headerHeight);
    if (header.intersects(area)) {
        fillGradient(p, header, m_style.headerTop, m_style.headerBottom);
        p.setPen(m_style.frame);
        p.drawLine(0, header.bottom(), l.width, header.bottom());
        p.save();
        // Keeps captions of columns scrolled partly out of view from running over the corners
        // above the sidebars.
        p.setClipRect(QRect(l.gridLeft(), 0, std::max(0, rightBar - l.gridLeft()), l.headerHeight));
        for (int c : l.columns) {
            const QRect col = l.columnRect(c);
            const QRect cap(col.left(), 0, col.width(), l.headerHeight);
            if (!cap.intersects(area))
                continue;
            p.setPen(m_style.frame);
            p.drawLine(cap.left(), 4, cap.left(), cap.bottom() - 4);
            const PlannerColumn &column = m.columns()[c];
            QFont f = pixelFont(font(), kBasePx + 1, true);
            // A column without a schedule is told apart by its slanted caption.
            f.setItalic(!column.scheduled);
            p.setFont(f);
            p.setPen(m_style.headerText);
            p.drawText(cap.adjusted(4, 0, -4, 0), Qt::AlignCenter,
                       QFontMetrics(f).elidedText(column.caption, Qt::ElideRight, cap.width() - 8));
        }
        p.restore();
        p.setPen(m_style.frame);
        p.drawLine(rightBar, 4, rightBar, header.bottom() - 4);
    }

    // Footers.
    if (l.footerHeight > 0 && QRect(0, gridBottom, l.width, l.footerHeight).intersects(area)) {
        const QRect footer(0, gridBottom, l.width, l.footerHeight);
        fillGradient(p, footer, m_style.headerBottom, m_style.headerTop);
        p.setPen(m_style.frame);
        p.drawLine(0, gridBottom, l.width, gridBottom);
        p.save();
        p.setClipRect(QRect(l.gridLeft(), gridBottom, std::max(0, rightBar - l.gridLeft()), l.footerHeight));
        for (int c : l.columns) {
            const QRect col = l.columnRect(c);
            if (!QRect(col.left(), gridBottom, col.width(), l.footerHeight).intersects(area))
                continue;
            p.drawLine(col.left(), gridBottom + 4, col.left(), footer.bottom() - 4);
            const QString html = m.columns()[c].footer;
            if (html.isEmpty())
                continue;
            QTextDocument &doc = textDocument(html, small, col.width() - 6, Qt::AlignHCenter);
            p.save();
            const int h = int(doc.size().height());
            // Centres the text in the footer but starts it at least 2 pixels down: in a footer of
            // 36, a text 20 high starts at 8 and one 40 high starts at 2, its end cut by the clip
            // below.
            p.translate(col.left() + 3, gridBottom + std::max(2, (l.footerHeight - h) / 2));
            // In the header's text colour: a dark style has a dark footer too.
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.palette.setColor(QPalette::Text, m_style.headerText);
            ctx.clip = QRectF(0, 0, col.width() - 6, l.footerHeight - 4);
            p.setClipRect(ctx.clip, Qt::IntersectClip);
            doc.documentLayout()->draw(&p, ctx);
            p.restore();
        }
        p.restore();
    }
}

void PlannerView::fillHatched(QPainter &p, const QRect &r, const QBrush &hatch) const
{
    // In a picture of an item the hatching keeps the phase it has where the item is on screen.
    const QPointF origin = p.brushOrigin();
    // m_pictureOrigin is 0,0 except while a picture is being drawn. For an item at x 103 the brush
    // starts at -103 in the picture, so its first pixel gets the part of the pattern that falls on
    // 103 on screen. The old origin is put back for whatever is drawn next.
    p.setBrushOrigin(origin - m_pictureOrigin);
    p.fillRect(r, hatch);
    p.setBrushOrigin(origin);
}

// Found by QHash for the picture store. Keys that compare equal must hash equal, so hash nothing
// here that the comparison ignores. A field missing here costs collisions, while one missing from
// the comparison would bring up another item's picture.
size_t qHash(const PlannerItemPictureKey &k, size_t seed) noexcept
{
    seed = qHashRange(std::begin(k.colours), std::end(k.colours), seed);
    return qHashMulti(seed, k.caption, k.attachment, k.text, k.width, k.height, k.ratio, k.validColours, k.selected,
                      k.background, k.captionDivider, k.captionBold, k.brush, k.captionFontSize, k.phaseX, k.phaseY);
}

void PlannerView::paintItemCached(QPainter &p, const PlannerItem &item, const QRect &r) const
{
    // A planner paints the same items over and over (every scroll, every window that uncovers
    // it, every refill of the day), and an item's text is most of what a paint costs: each item
    // is drawn once into a picture for its look and size, and the picture is put on the screen
    // after that. A translucent item and one with pictures in its text are drawn each time,
    // kept inside their rectangle as a picture would be.
    const QColor colour = item.color.isValid() ? item.color : kDefaultItemColour;
    const bool pictured = std::any_of(item.text.cbegin(), item.text.cend(),
                                      [](const QString &line) { return line.contains(QLatin1String("<img")); });
    // A stored picture is opaque and would hide the rows beneath a translucent item. Images in the
    // text come from m_images, whose answers are not part of the key.
    if (colour.alpha() != 255 || (item.colorTo.isValid() && item.colorTo.alpha() != 255) || pictured) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        paintItem(p, item, r, false);
        p.restore();
        return;
    }
    const bool patterned = item.brush != Qt::SolidPattern && item.brush != Qt::NoBrush;
    PlannerItemPictureKey key;
    key.width = r.width();
    key.height = r.height();
    key.ratio = viewport()->devicePixelRatioF();
    const QColor *colours[] = {&item.color, &item.colorTo, &item.border, &item.captionColor, &item.captionColorTo,
                               &item.selectedCaptionColor};
    // The bits tell an unset colour from one that is set to the same value as an empty slot. With
    // just color and border valid, bits 0 and 2 are set and validColours is 5.
    for (int i = 0; i < 6; ++i)
        if (colours[i]->isValid()) {
            key.colours[i] = colours[i]->rgba();
            key.validColours |= quint8(1u << i);
        }
    // Must be the same test as in paintItem, or the picture of the selected look would be stored
    // under the plain one.
    key.selected = item.dbTag != 0 && item.dbTag == m_model->selectedItem();
    key.background = item.background;
    key.captionDivider = item.captionDivider;
    key.captionBold = item.captionBold;
    key.brush = int(item.brush);
    key.captionFontSize = item.captionFontSize;
    // A hatched item keeps the hatching in step with the screen's, as where it is drawn.
    if (patterned) {
        // Qt's hatch patterns repeat after 8 pixels, so the position within 8 is enough: items at
        // x 3 and x 11 share a picture. Other items leave the phase alone and share one wherever
        // they stand.
        key.phaseX = r.x() % 8;
        key.phaseY = r.y() % 8;
    }
    key.caption = item.caption;
    key.attachment = item.attachment;
    key.text = item.text;
    auto it = m_itemPictures.constFind(key);
    if (it == m_itemPictures.constEnd()) {
        // A full store is emptied at once rather than by age; the items on show are drawn again as
        // they are painted.
        if (m_itemPictures.size() >= kKeptPictures)
            m_itemPictures.clear();
        // The picture is sized in device pixels and then told its ratio, so painting goes on in
        // logical ones: an item of 100 x 40 at a ratio of 1.5 gets 150 x 60 pixels and stays
        // sharp.
        QPixmap picture(r.size() * key.ratio);
        picture.setDevicePixelRatio(key.ratio);
        picture.fill(colour); // opaque: the text is smoothed as on the screen
        {
            QPainter ip(&picture);
            ip.setFont(p.font());
            // Set for this one drawing and reset right after it, since fillHatched would otherwise
            // shift the hatching of items drawn directly. The block ends the painter before the
            // picture is stored.
            m_pictureOrigin = r.topLeft();
            paintItem(ip, item, QRect(QPoint(0, 0), r.size()), false);
            m_pictureOrigin = QPoint();
        }
        it = m_itemPictures.insert(key, picture);
    }
    p.drawPixmap(r.topLeft(), *it);
}

// The returned document belongs to the store, which a later call may empty, so use it before
// asking for another. The key names what shapes the layout: width, alignment, font and text.
// Colours are not in it and must come from the caller's paint context.
QTextDocument &PlannerView::textDocument(const QString &html, const QFont &font, int width,
                                        Qt::Alignment alignment) const
{
    // Laying out rich text is most of what a paint costs; a planner shows the same texts paint
    // after paint (and after a refill of the same day), so each text is laid out once for its
    // font and width. The store is emptied when it grows past a few days' worth.
    const QString key = QString::number(width) + QLatin1Char('/') + QString::number(int(alignment)) + QLatin1Char('/')
        + font.key() + QLatin1Char('/') + html;
    auto it = m_documents.find(key);
    if (it == m_documents.end()) {
        if (m_documents.size() >= kKeptDocuments)
            m_documents.clear();
        auto doc = std::make_shared<QTextDocument>();
        // A QTextDocument has a margin of its own by default; without it, the offsets and widths
        // the callers work out hold exactly.
        doc->setDocumentMargin(0);
        doc->setDefaultFont(font);
        if (alignment != Qt::Alignment())
            doc->setDefaultTextOption(QTextOption(alignment));
        doc->setTextWidth(width);
        doc->setHtml(html);
        it = m_documents.insert(key, std::move(doc));
    }
    return **it;
}

void PlannerView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    paintPlanner(p, layout(), false, event->rect());
}

// ---- Mouse ----

const PlannerItem *PlannerView::itemAt(QPoint pos, QRect *rect) const
{
    const PlannerLayout l = layout();
    const int i = PlannerItemAt(*m_model, l, pos);
    // On a miss `rect` is left as the caller had it, so read it after checking the returned
    // pointer.
    if (i < 0)
        return nullptr;
    const PlannerItem &item = m_model->items()[i];
    if (rect)
        *rect = l.itemRect(item, m_model->lanes()[i]);
    return &item;
}

// Called when a selection is complete: at the release of the mouse, after a key, or when a context
// menu moves it. The rows passed during a mouse drag are not reported.
void PlannerView::emitSelection()
{
    const PlannerModel::Selection s = m_model->selection();
    if (!s.isEmpty())
        emit cellsSelected(s.column, s.startMinute, s.endMinute);
}

// Decides what the press begins, in this order: an item, a column header, free cells. Moves and
// the release act on m_press, so a branch that leaves it at None starts no gesture.
void PlannerView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    const PlannerLayout l = layout();
    QRect r;
    const PlannerItem *item = itemAt(pos, &r);
    m_press = Press::None;
    m_dragging = false;

    if (item) {
        const int tag = item->dbTag;
        // Done for whichever button was pressed, so a right press selects the item before its menu
        // opens.
        m_model->selectItem(tag);
        emit itemSelected(tag);
        if (event->button() != Qt::LeftButton)
            return;
        // Tested before the drag is set up: a press on the phone sends its signal and leaves
        // m_press at None, so the item cannot be dragged by it.
        if (attachmentRect(*item, r).contains(pos)) {
            emit attachmentClicked(tag, item->attachment);
            return;
        }
        m_press = Press::Item;
        m_pressPos = pos;
        m_pressItem = tag;
        // When editing is off the press is still recorded but has no action, and mouseMoveEvent
        // then leaves the item where it is.
        m_pressAction = m_editable ? PlannerLayout::actionAt(r, pos) : PlannerModel::Action::None;
        return;
    }

    const int col = l.columnAtX(pos.x());
    const int row = l.rowAtY(pos.y());
    // A column is taken by its header to be dragged to another place.
    if (col >= 0 && pos.y() >= 0 && pos.y() < l.headerHeight && event->button() == Qt::LeftButton) {
        m_press = Press::Header;
        m_pressPos = pos;
        m_pressColumn = col;
        return;
    }
    if (col < 0 || row < 0)
        return;
    // Item and cells are not selected together: 0 clears the item before the cells are looked at.
    m_model->selectItem(0);
    if (event->button() == Qt::LeftButton)
        emit freeCellsPressed(event->globalPosition().toPoint());
    const bool inside = m_model->selection().contains(col, m_model->minuteOfRow(row));
    // Shift extends from the anchor within the anchor's column: anchor row 4 and a press on row 9
    // select 4 to 9. In another column, or without an anchor, the press starts anew.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier) && m_selColumn == col
        && m_anchorRow >= 0) {
        m_focusRow = row;
        m_model->selectCells(col, m_anchorRow, row);
        m_keepSelection = false;
    } else if (!inside) {
        m_selColumn = col;
        m_anchorRow = m_focusRow = row;
        m_model->selectCells(col, row, row);
        m_keepSelection = false;
    } else {
        // A press inside the selection keeps it, so that a double-click there takes the whole range.
        m_keepSelection = true;
    }
    if (event->button() == Qt::LeftButton) {
        m_press = Press::Cells;
        m_pressPos = pos;
        m_pressRow = row;
        m_pressColumn = col;
    }
}

void PlannerView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const PlannerLayout l = layout();
    if (m_press == Press::Header) {
        // A header counts as dragged once the pointer has gone the system's drag distance, so a
        // slightly shaky click does not move a column.
        if (!m_dragging && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
            m_dragging = true;
        if (m_dragging)
            viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (m_press == Press::Item) {
        if (m_pressAction == PlannerModel::Action::None)
            return;
        // The action begins from the place of the press, not the current one, so the distance
        // covered before the drag was recognised is not lost. If the model declines, m_dragging
        // stays false and the next move asks again.
        if (!m_dragging && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
            m_dragging = m_model->beginAction(m_pressItem, m_pressAction, l.minuteAtY(m_pressPos.y()),
                                              l.columnAtX(m_pressPos.x()));
        if (m_dragging)
            m_model->dragTo(l.minuteAtY(pos.y()), l.columnAtX(pos.x()));
        return;
    }
    if (m_press == Press::Cells) {
        // Rows above or below the grid count as its first or last row.
        int row = l.rowAtY(std::clamp(pos.y(), l.gridTop(), l.gridBottom() - 1));
        if (row < 0)
            row = pos.y() < l.gridTop() + l.rowHeight ? 0 : l.rows - 1;
        row = std::clamp(row, 0, std::max(0, l.rows - 1));
        // The selection was kept in case a double-click follows. Moving within the pressed row
        // does not give that up yet.
        if (m_keepSelection) {
            if (row == m_pressRow)
                return;
            // The pointer left the pressed row: a new selection starts there.
            m_keepSelection = false;
            m_selColumn = m_pressColumn;
            m_anchorRow = m_pressRow;
        }
        // The model is asked when the row changes, not for each pixel. The column stays the
        // pressed one, so moving sideways does not widen the selection.
        if (row != m_focusRow) {
            m_focusRow = row;
            m_model->selectCells(m_selColumn, m_anchorRow, row);
        }
        return;
    }
    // Hover: show what a press would do.
    QRect r;
    const PlannerItem *item = itemAt(pos, &r);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (item) {
        // The same order as in mousePressEvent, the phone before the drag, so the cursor promises
        // what a press will do.
        if (attachmentRect(*item, r).contains(pos))
            shape = Qt::PointingHandCursor;
        else if (m_editable) {
            const PlannerModel::Action a = PlannerLayout::actionAt(r, pos);
            shape = a == PlannerModel::Action::Move ? Qt::SizeAllCursor
                    : a == PlannerModel::Action::None ? Qt::ArrowCursor
                                                      : Qt::SizeVerCursor;
        }
    }
    viewport()->setCursor(shape);
}

void PlannerView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The gesture is taken out of m_press first, so a handler of the signals below finds the view
    // with no press under way.
    const Press press = m_press;
    m_press = Press::None;
    if (press == Press::Header) {
        viewport()->setCursor(Qt::ArrowCursor);
        const int target = layout().columnAtX(event->position().toPoint().x());
        // Released beside the columns or over its own header, the column stays put. The view does
        // not reorder anything itself; the receiver of columnMoved does that.
        const bool moved = m_dragging && target >= 0 && target != m_pressColumn;
        m_dragging = false;
        if (moved)
            emit columnMoved(m_pressColumn, target);
        return;
    }
    if (press == Press::Item && m_dragging) {
        m_dragging = false;
        // Sent when a drag really began; a plain click on an item has nothing to commit.
        m_model->commitAction();
    } else if (press == Press::Cells) {
        emitSelection();
    }
    m_dragging = false;
}

void PlannerView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_model->cancelAction();
        m_dragging = false;
    }
    // Qt sends another release after a double-click. With the press cleared, that release reports
    // nothing.
    m_press = Press::None;
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (const PlannerItem *item = itemAt(pos)) {
        const int tag = item->dbTag;
        m_model->selectItem(tag);
        emit itemDoubleClicked(tag);
        return;
    }
    const PlannerLayout l = layout();
    const int col = l.columnAtX(pos.x());
    const int row = l.rowAtY(pos.y());
    if (col < 0 || row < 0)
        return;
    // The press before the double-click keeps a selection it falls into, so double-clicking inside
    // 10:00 to 12:00 reports the two hours, and outside it the one cell hit.
    if (!m_model->selection().contains(col, m_model->minuteOfRow(row))) {
        m_selColumn = col;
        m_anchorRow = m_focusRow = row;
        m_model->selectCells(col, row, row);
    }
    const PlannerModel::Selection s = m_model->selection();
    emit freeCellsDoubleClicked(s.column, s.startMinute, s.endMinute);
}

void PlannerView::contextMenuEvent(QContextMenuEvent *event)
{
    const QPoint pos = event->pos();
    if (const PlannerItem *item = itemAt(pos)) {
        const int tag = item->dbTag;
        m_model->selectItem(tag);
        emit itemSelected(tag);
        emit itemContextMenuRequested(tag, event->globalPos());
        return;
    }
    const PlannerLayout l = layout();
    int col = l.columnAtX(pos.x());
    int row = l.rowAtY(pos.y());
    // A menu opened from the keyboard has no pointer position to go by, so the start of the
    // selection stands in for it.
    if (event->reason() == QContextMenuEvent::Keyboard && !m_model->selection().isEmpty()) {
        col = m_model->selection().column;
        row = m_model->rowOfMinute(m_model->selection().startMinute);
    }
    if (col < 0 || row < 0)
        return;
    // A selection under the pointer is kept, so the menu is for the whole range; elsewhere it
    // moves to the cell first, and listeners hear of that before the menu is requested.
    if (!m_model->selection().contains(col, m_model->minuteOfRow(row))) {
        m_selColumn = col;
        m_anchorRow = m_focusRow = row;
        m_model->selectCells(col, row, row);
        emitSelection();
    }
    const PlannerModel::Selection s = m_model->selection();
    emit freeCellsContextMenuRequested(s.column, s.startMinute, s.endMinute, event->globalPos());
}

// ---- Keyboard ----

void PlannerView::ensureRowVisible(int row)
{
    const PlannerLayout l = layout();
    // Works in content pixels and scrolls by as little as will do. Row 30 at 24 pixels spans 720
    // to 744; with 600 visible and a scroll of 100 the view ends at 700, so the new value is 744 -
    // 600 = 144.
    const int top = row * m_rowHeight;
    const int visible = l.gridBottom() - l.gridTop();
    if (top < l.scrollY)
        verticalScrollBar()->setValue(top);
    else if (top + m_rowHeight > l.scrollY + visible)
        verticalScrollBar()->setValue(top + m_rowHeight - visible);
}

void PlannerView::ensureColumnVisible(int modelColumn)
{
    const PlannerLayout l = layout();
    const QRect col = l.columnRect(modelColumn);
    // A column that is not on show has no place to scroll to.
    if (col.isEmpty())
        return;
    // Scrolls by just the part that sticks out: a column starting 30 pixels left of the grid
    // lowers the value by 30. On the right, +1 turns the last pixel into the edge after it.
    if (col.left() < l.gridLeft())
        horizontalScrollBar()->setValue(l.scrollX - (l.gridLeft() - col.left()));
    else if (col.right() >= l.gridRight())
        horizontalScrollBar()->setValue(l.scrollX + (col.right() + 1 - l.gridRight()));
}

// Needs at least one row, which keyPressEvent makes sure of. The rows may overshoot, as after Page
// Down near the end of the day, and are brought back into range here. The selected item is cleared
// first, so that Return afterwards acts on the cells.
void PlannerView::selectFromKeyboard(int column, int anchorRow, int focusRow)
{
    const int last = m_model->rowCount() - 1;
    anchorRow = std::clamp(anchorRow, 0, last);
    focusRow = std::clamp(focusRow, 0, last);
    m_selColumn = column;
    m_anchorRow = anchorRow;
    m_focusRow = focusRow;
    m_model->selectItem(0);
    m_model->selectCells(column, anchorRow, focusRow);
    ensureRowVisible(focusRow);
    ensureColumnVisible(column);
    emitSelection();
}

// Nothing of the planner, its frame included, shows the focus: the focus coming or going repaints
// nothing (Qt would repaint the whole widget, and under it every parent's background around the
// frame, at every close of a visit window opened from the planner).
void PlannerView::focusInEvent(QFocusEvent *) {}

void PlannerView::focusOutEvent(QFocusEvent *) {}

void PlannerView::keyPressEvent(QKeyEvent *event)
{
    // Escape is taken here just to drop a drag; at other times it goes on to the base class below.
    if (event->key() == Qt::Key_Escape && m_dragging) {
        m_model->cancelAction();
        m_dragging = false;
        m_press = Press::None;
        return;
    }
    const QList<int> columns = m_model->visibleColumns();
    const int rows = m_model->rowCount();
    const PlannerLayout l = layout();
    const int page = std::max(1, (l.gridBottom() - l.gridTop()) / m_rowHeight);
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    int col = m_selColumn;
    int focus = m_focusRow;
    int anchor = m_anchorRow;
    // True when there is no cell to move from, also when the selection's column is no longer among
    // those on show. The keys then start from the first shown column and the top visible row.
    const bool none = m_model->selection().isEmpty() || col < 0 || focus < 0 || !columns.contains(col);
    if (none && !columns.isEmpty()) {
        col = columns.first();
        focus = anchor = std::clamp(l.scrollY / m_rowHeight, 0, std::max(0, rows - 1));
    }
    switch (event->key()) {
    case Qt::Key_Up:
        // With nothing selected, the first arrow key shows the starting cell instead of moving
        // away from it.
        focus -= none ? 0 : 1;
        break;
    case Qt::Key_Down:
        focus += none ? 0 : 1;
        break;
    case Qt::Key_PageUp:
        // Scrolling along with the focus keeps the cell at about the same height in the view;
        // selectFromKeyboard then corrects both ends of the range.
        verticalScrollBar()->setValue(verticalScrollBar()->value() - verticalScrollBar()->pageStep());
        focus -= page;
        break;
    case Qt::Key_PageDown:
        verticalScrollBar()->setValue(verticalScrollBar()->value() + verticalScrollBar()->pageStep());
        focus += page;
        break;
    case Qt::Key_Home:
        focus = 0;
        break;
    case Qt::Key_End:
        focus = rows - 1;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Steps through the columns in the order they are shown, since the neighbour on screen
        // need not be the next one in the model. At either end the column stays.
        const int i = int(columns.indexOf(col)) + (event->key() == Qt::Key_Left ? -1 : 1);
        if (!none && i >= 0 && i < columns.size())
            col = columns[i];
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A selected item comes before the cells, and the key then does the same as a
        // double-click.
        if (m_model->selectedItem() != 0)
            emit itemDoubleClicked(m_model->selectedItem());
        else if (!m_model->selection().isEmpty()) {
            const PlannerModel::Selection s = m_model->selection();
            emit freeCellsDoubleClicked(s.column, s.startMinute, s.endMinute);
        }
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (columns.isEmpty() || rows <= 0)
        return;
    // A range lies within one column, so moving sideways collapses it to one cell even with Shift
    // held.
    if (!extend || event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        anchor = focus;
    selectFromKeyboard(col, anchor, focus);
}

bool PlannerView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QRect r;
        const PlannerItem *item = itemAt(help->pos(), &r);
        const QString tip = item ? itemToolTip(*item, r) : QString();
        // Without a text the old tip is hidden; otherwise the last item's tip would linger over
        // free cells.
        if (!tip.isEmpty())
            QToolTip::showText(help->globalPos(), tip, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- Printing ----

void PlannerView::print(QPrinter *printer, const QString &headerText, const QString &footerText)
{
    if (!printer)
        return;
    // Everything is laid out in pixels of 96 dpi and enlarged by the painter: at 300 dpi the scale
    // is 3.125, and a printable width of 2400 counts as 768.
    const double scale = printer->resolution() / 96.0;
    const auto printable = [printer, scale](QPageLayout::Orientation o) {
        // Works on a copy of the page layout, so both orientations can be measured without
        // changing the printer.
        QPageLayout page = printer->pageLayout();
        page.setOrientation(o);
        const QRect r = page.paintRectPixels(printer->resolution());
        return QSize(int(r.width() / scale), int(r.height() / scale));
    };
    const PlannerPrintPlan plan = printPlan(printable(QPageLayout::Portrait), printable(QPageLayout::Landscape),
                                            printer->pageLayout().orientation() == QPageLayout::Landscape);
    // Set before the painter begins, so that the first page already has the chosen orientation.
    printer->setPageOrientation(plan.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);

    QPainter p;
    if (!p.begin(printer))
        return;
    const QSize page = printable(plan.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const int w = page.width();
    const int h = page.height();
    const QFont headerFont = pixelFont(font(), kBasePx + 2, true);
    const QFont footerFont = pixelFont(font(), kSmallPx);
    const int pages = int(plan.pages.size());

    for (int i = 0; i < pages; ++i) {
        // Beginning the painter opens the first page, so a new one is asked for between pages,
        // which avoids a blank sheet at the end.
        if (i > 0)
            printer->newPage();
        const PlannerLayout pl = printLayout(plan, i);
        // Saved and restored for each page; otherwise the scale would multiply from page to page.
        p.save();
        p.scale(scale, scale);
        p.setFont(headerFont);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, w, kPrintTextBand - 6), Qt::AlignLeft | Qt::AlignVCenter, headerText);

        p.save();
        // The planner starts below the header text, and from here on 0,0 is its own corner, as
        // paintPlanner expects.
        p.translate(0, kPrintTextBand);
        p.setClipRect(QRect(0, 0, pl.width, pl.height));
        paintPlanner(p, pl, true, QRect(0, 0, pl.width, pl.height));
        // The clip is lifted so that it does not cut the frame, which is drawn one pixel short to
        // stay on the planner's edge.
        p.setClipping(false);
        p.setPen(m_style.frame);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(0, 0, pl.width - 1, pl.height - 1));
        p.restore();

        p.setFont(footerFont);
        p.setPen(Qt::black);
        // The last 20 pixels of the page: at a height of 1000 the line runs from 980. printPlan
        // keeps 26 free at the top and the bottom, which leaves a gap of 6 between text and
        // planner.
        const QRect foot(0, h - kPrintTextBand + 6, w, kPrintTextBand - 6);
        p.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, footerText);
        p.drawText(foot, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 / %2").arg(i + 1).arg(pages));
        p.restore();
    }
    p.end();
}

} // namespace velvena
