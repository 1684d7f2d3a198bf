#include "widgets/DocumentPages.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace velvena {

namespace {

constexpr double kDpi = 96.0;
constexpr double kMarginMm = 12.0;
constexpr double kFootMm = 7.0;
constexpr int kGap = 12; // between sheets on screen, in screen pixels
// The background layout works in slices of about this long, so that the window keeps answering.
constexpr qint64 kSliceNs = 8'000'000;
// and moves on by this many characters at a time within a slice (a table is laid out whole).
constexpr int kSliceChars = 600;
// Between slices, and between the first paint and the first slice, the window is left alone for
// this long: a slice may be a whole long table (tens of ms), and what the user does while
// looking at the first page goes first.
constexpr int kSliceGapMs = 30;
// A report's first part is cut after this much HTML or more: about a page of a plain table.
constexpr qsizetype kFirstPartChars = 8000;

double mm(double millimetres)
{
    return millimetres / 25.4 * kDpi;
}

QSizeF a4(QPageLayout::Orientation orientation)
{
    const QSizeF portrait(mm(210), mm(297));
    return orientation == QPageLayout::Landscape ? portrait.transposed() : portrait;
}

// Layouts measure fonts on this device, so that a document has the same pages on any screen.
QPaintDevice *layoutDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(kDpi / 0.0254));
        image.setDotsPerMeterY(qRound(kDpi / 0.0254));
        return image;
    }();
    return &device;
}

QPageLayout::Orientation orientationOf(const QTextDocument &document)
{
    const QSizeF size = document.pageSize();
    return size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// `part`, in the page's own pixels, limits the drawing to what is on screen: the layout then
// leaves out the blocks and table rows outside it (a table's cells are costly to draw).
void drawPage(QPainter &p, QTextDocument &document, int page, const QRectF &part = QRectF())
{
    const QSizeF size = document.pageSize();
    p.save();
    p.translate(0, -page * size.height());
    QAbstractTextDocumentLayout::PaintContext context;
    QRectF clip(0, 0, size.width(), size.height());
    if (part.isValid())
        clip = clip.intersected(part);
    context.clip = clip.translated(0, page * size.height());
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&p, context);
    p.restore();
    p.save();
    QFont font = document.defaultFont();
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, size.height(), size.width(), mm(kFootMm)), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(page + 1));
    p.restore();
}

// Where the closing lines' page break was put, as the document's property: the kind of place
// and its position, so that a new page size can take it back before looking again.
constexpr const char *kClosingBreak = "velvenaClosingBreak";
enum class BreakAt { Block = 1, Table = 2 };

void setBreak(QTextDocument &document, BreakAt kind, int position, bool on)
{
    const auto policy = on ? QTextFormat::PageBreak_AlwaysBefore : QTextFormat::PageBreak_Auto;
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    if (kind == BreakAt::Table) {
        if (QTextTable *table = cursor.currentTable()) {
            QTextTableFormat format = table->format();
            format.setPageBreakPolicy(policy);
            table->setFormat(format);
        }
        return;
    }
    QTextBlockFormat format = cursor.blockFormat();
    format.setPageBreakPolicy(policy);
    cursor.setBlockFormat(format);
}

// True when the document's last page holds nothing but what follows its last table.
bool closingLinesAlone(QTextDocument &document, QTextTable *last)
{
    const int pages = document.pageCount();
    const double height = document.pageSize().height();
    if (pages < 2 || height <= 0)
        return false;
    return document.documentLayout()->frameBoundingRect(last).bottom() <= (pages - 1) * height;
}

} // namespace

void KeepClosingLinesWithContent(QTextDocument &document)
{
    // A break put for another page size goes first: the pages may fall otherwise now.
    const QVariantList was = document.property(kClosingBreak).toList();
    if (was.size() == 2) {
        setBreak(document, BreakAt(was[0].toInt()), was[1].toInt(), false);
        document.setProperty(kClosingBreak, QVariant());
    }
    // The last table at the body's own level, and the block right above it.
    QTextTable *last = nullptr;
    QTextBlock above;
    QTextBlock previous;
    for (QTextFrame::iterator it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (auto *table = qobject_cast<QTextTable *>(it.currentFrame())) {
            last = table;
            above = previous;
            previous = QTextBlock();
        } else if (it.currentBlock().isValid()) {
            previous = it.currentBlock();
        }
    }
    if (!last || !closingLinesAlone(document, last))
        return;
    // The closing lines take the last table over with them, with its heading, when that fits a
    // page; a table longer than a page gives them its last rows instead.
    std::vector<std::pair<BreakAt, int>> places;
    if (above.isValid() && above.blockFormat().headingLevel() > 0)
        places.emplace_back(BreakAt::Block, above.position());
    places.emplace_back(BreakAt::Table, last->firstPosition());
    if (last->rows() > 1)
        places.emplace_back(BreakAt::Block, last->cellAt(std::max(1, last->rows() - 3), 0).firstPosition());
    for (const auto &[kind, position] : places) {
        setBreak(document, kind, position, true);
        if (!closingLinesAlone(document, last)) {
            document.setProperty(kClosingBreak, QVariantList{int(kind), position});
            return;
        }
        setBreak(document, kind, position, false);
    }
}

QSizeF DocumentPageSize(QPageLayout::Orientation orientation)
{
    const QSizeF sheet = a4(orientation);
    return {sheet.width() - 2 * mm(kMarginMm), sheet.height() - 2 * mm(kMarginMm) - mm(kFootMm)};
}

QPageLayout DocumentPageLayout(const QTextDocument &document)
{
    return QPageLayout(QPageSize(QPageSize::A4), orientationOf(document),
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

std::shared_ptr<QTextDocument> NewPagedDocument(QPageLayout::Orientation orientation)
{
    auto document = std::make_shared<QTextDocument>();
    document->documentLayout()->setPaintDevice(layoutDevice());
    document->setPageSize(DocumentPageSize(orientation));
    return document;
}

bool PrintDocumentPages(QTextDocument &document, QPrinter &printer)
{
    KeepClosingLinesWithContent(document);
    printer.setPageLayout(DocumentPageLayout(document));
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const int pages = document.pageCount();
    int first = 1, last = pages;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(pages, printer.toPage() > 0 ? printer.toPage() : pages);
    }
    const double scale = printer.resolution() / kDpi;
    p.scale(scale, scale);
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer.newPage();
        drawPage(p, document, page - 1);
    }
    return p.end();
}

qsizetype FirstPagesCut(const QString &html, qsizetype minChars)
{
    static const QRegularExpression tagRx(QStringLiteral("<(/?)([A-Za-z][A-Za-z0-9]*)[^>]*?(/?)>"));
    static const QSet<QString> empty{QStringLiteral("br"),   QStringLiteral("hr"),    QStringLiteral("img"),
                                     QStringLiteral("meta"), QStringLiteral("link"),  QStringLiteral("input"),
                                     QStringLiteral("col"),  QStringLiteral("base"),  QStringLiteral("area"),
                                     QStringLiteral("wbr"),  QStringLiteral("source"), QStringLiteral("param")};
    const qsizetype body = html.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
    if (body < 0)
        return -1;
    qsizetype pos = html.indexOf(QLatin1Char('>'), body);
    if (pos < 0)
        return -1;
    ++pos;
    QStringList open; // the elements open inside the body, innermost last
    while (pos < html.size()) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), pos);
        if (lt < 0)
            return -1;
        if (QStringView(html).mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QStringLiteral("-->"), lt + 4);
            if (end < 0)
                return -1;
            pos = end + 3;
            continue;
        }
        // A tag ends at its first '>'. The match is given only that much: given the whole text,
        // every match checks all of it first (a long report's cut took some 50 ms).
        const qsizetype gt = html.indexOf(QLatin1Char('>'), lt);
        if (gt < 0)
            return -1;
        const QRegularExpressionMatch m = tagRx.match(QStringView(html).mid(lt, gt + 1 - lt), 0,
                                                      QRegularExpression::NormalMatch,
                                                      QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch()) {
            pos = lt + 1;
            continue;
        }
        pos = lt + m.capturedEnd();
        const QString name = m.captured(2).toLower();
        if (m.captured(1).isEmpty()) {
            if (name == QLatin1String("script") || name == QLatin1String("style"))
                return -1;
            if (m.captured(3).isEmpty() && !empty.contains(name))
                open << name;
            continue;
        }
        if (name == QLatin1String("body") || name == QLatin1String("html"))
            return -1;
        // Only a document that closes what it opens is cut: elements whose end the parser
        // guesses (<p>, <td> left open) could end elsewhere than a cut would end them.
        if (open.isEmpty() || open.constLast() != name)
            return -1;
        open.removeLast();
        if (open.isEmpty() && pos >= minChars)
            return pos;
    }
    return -1;
}

// ---- DocumentPreview ----

DocumentPreview::DocumentPreview(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    viewport()->setPalette(pal);
    viewport()->setBackgroundRole(QPalette::Window);
    verticalScrollBar()->setSingleStep(40);
    m_layoutTimer = new QTimer(this);
    m_layoutTimer->setSingleShot(true);
    m_layoutTimer->setInterval(kSliceGapMs);
    connect(m_layoutTimer, &QTimer::timeout, this, &DocumentPreview::layoutStep);
}

DocumentPreview::~DocumentPreview()
{
    if (m_document) {
        m_document->documentLayout()->disconnect(this);
        m_document->documentLayout()->removeEventFilter(this);
    }
}

void DocumentPreview::setDocument(std::shared_ptr<QTextDocument> document)
{
    m_pendingHtml.clear();
    m_parsed.reset();
    attach(std::move(document));
    verticalScrollBar()->setValue(0);
    applyFit();
    updateScrollBars();
    viewport()->update();
    emit pagesChanged();
}

void DocumentPreview::setHtml(const QString &html)
{
    // The first page from the HTML's first part when that part lays it out as the whole would;
    // the whole follows in the background (or when asked for).
    qsizetype minimum = kFirstPartChars;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const qsizetype cut = FirstPagesCut(html, minimum);
        // A part that is most of the whole would only be read twice.
        if (cut < 0 || cut > html.size() * 3 / 4)
            break;
        std::shared_ptr<QTextDocument> first = NewPagedDocument();
        first->setHtml(html.left(cut));
        // Only a part that runs past its first page has all of that page.
        const QRectF last = first->documentLayout()->blockBoundingRect(first->lastBlock());
        if (last.bottom() > first->pageSize().height()) {
            setDocument(std::move(first));
            m_pendingHtml = html;
            return;
        }
        minimum = cut * 2;
    }
    std::shared_ptr<QTextDocument> whole = NewPagedDocument();
    whole->setHtml(html);
    setDocument(std::move(whole));
}

std::shared_ptr<QTextDocument> DocumentPreview::wholeDocument()
{
    while (!m_pendingHtml.isEmpty())
        readWhole();
    return m_document;
}

void DocumentPreview::readWhole()
{
    if (m_pendingHtml.isEmpty())
        return;
    if (!m_parsed) {
        // Read without a page size, so that nothing is laid out yet: a step of its own.
        m_parsed = std::make_shared<QTextDocument>();
        m_parsed->setHtml(m_pendingHtml);
        return;
    }
    std::shared_ptr<QTextDocument> whole = std::move(m_parsed);
    whole->documentLayout()->setPaintDevice(layoutDevice());
    whole->setPageSize(m_document ? m_document->pageSize() : DocumentPageSize(QPageLayout::Portrait));
    m_pendingHtml.clear();
    // The same first page as the part shown: the view stays where it is.
    attach(std::move(whole));
    updateScrollBars();
    viewport()->update();
    emit pagesChanged();
}

void DocumentPreview::attach(std::shared_ptr<QTextDocument> document)
{
    if (m_document) {
        m_document->documentLayout()->disconnect(this);
        m_document->documentLayout()->removeEventFilter(this);
    }
    m_document = std::move(document);
    m_knownPages = 1;
    m_laidOut = 0;
    m_layoutDone = !m_document;
    m_layoutTimer->stop();
    if (m_document) {
        // The layout's own idle timer would lay out ever larger parts of the rest in one go (a
        // freeze of most of the layout's time right after the window shows); the slices below
        // do that work instead, each short.
        m_document->documentLayout()->installEventFilter(this);
        // Each page the layout finishes shows in the count (not those of a first part, whose
        // last page is not the whole's).
        connect(m_document->documentLayout(), &QAbstractTextDocumentLayout::pageCountChanged, this, [this](int n) {
            if (n > m_knownPages && m_pendingHtml.isEmpty()) {
                m_knownPages = n;
                updateScrollBars();
                emit pagesChanged();
            }
        });
    }
}

bool DocumentPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Timer || m_layoutDone || !m_document || watched != m_document->documentLayout())
        return QAbstractScrollArea::eventFilter(watched, event);
    // Only the layout's lazy-layout timer (the one with an interval) is held back; its other
    // timer reports the size, which costs nothing.
    const int id = static_cast<QTimerEvent *>(event)->timerId();
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(watched->thread()))
        for (const QAbstractEventDispatcher::TimerInfo &t : dispatcher->registeredTimers(watched))
            if (t.timerId == id && t.interval > 0)
                return true;
    return QAbstractScrollArea::eventFilter(watched, event);
}

void DocumentPreview::layoutStep()
{
    // Nobody waits for the pages of a preview that was closed: the next paint takes it up again.
    // (Read on, the rest of a long report froze whatever window the user opened next.)
    if (!isVisible())
        return;
    if (!m_pendingHtml.isEmpty()) {
        readWhole();
        m_layoutTimer->start();
        return;
    }
    if (!m_document || m_layoutDone)
        return;
    // A slice at a time, so that the window answers while the rest is laid out.
    const int length = m_document->characterCount();
    const double pageHeight = m_document->pageSize().height();
    QElapsedTimer slice;
    slice.start();
    int pages = m_knownPages;
    while (m_laidOut < length && slice.nsecsElapsed() < kSliceNs) {
        m_laidOut = std::min(length, m_laidOut + kSliceChars);
        const QTextBlock block = m_document->findBlock(std::max(0, m_laidOut - 1));
        if (!block.isValid())
            continue;
        const QRectF rect = m_document->documentLayout()->blockBoundingRect(block);
        if (pageHeight > 0 && rect.isValid())
            pages = std::max(pages, int(rect.bottom() / pageHeight) + 1);
    }
    if (m_laidOut < length && pages > m_knownPages) {
        // The pages laid out so far can be reached while the rest follows.
        m_knownPages = pages;
        updateScrollBars();
        emit pagesChanged();
    }
    if (m_laidOut >= length) {
        m_layoutDone = true;
        // The pages shown are the pages printed.
        KeepClosingLinesWithContent(*m_document);
        m_knownPages = std::max(1, m_document->pageCount());
        updateScrollBars();
        viewport()->update();
        emit pagesChanged();
        return;
    }
    m_layoutTimer->start();
}

int DocumentPreview::pageCount() const
{
    return m_document ? m_knownPages : 0;
}

bool DocumentPreview::layoutDone() const
{
    return m_layoutDone;
}

QSizeF DocumentPreview::sheetSize() const
{
    return a4(orientation());
}

QPageLayout::Orientation DocumentPreview::orientation() const
{
    return m_document ? orientationOf(*m_document) : QPageLayout::Portrait;
}

QRectF DocumentPreview::sheetRect(int page) const
{
    const QSizeF sheet = sheetSize() * m_zoom;
    const double width = std::max(double(viewport()->width()), sheet.width() + 2 * kGap);
    return QRectF((width - sheet.width()) / 2, kGap + page * (sheet.height() + kGap), sheet.width(), sheet.height());
}

int DocumentPreview::currentPage() const
{
    if (!m_document)
        return 0;
    const double pitch = sheetSize().height() * m_zoom + kGap;
    const double middle = verticalScrollBar()->value() + viewport()->height() / 2.0;
    return std::clamp(int(middle / pitch) + 1, 1, pageCount());
}

void DocumentPreview::setCurrentPage(int page)
{
    if (!m_document)
        return;
    page = std::clamp(page, 1, pageCount());
    verticalScrollBar()->setValue(int(sheetRect(page - 1).top()) - kGap);
    viewport()->update();
    emit pagesChanged();
}

void DocumentPreview::setZoom(double zoom)
{
    m_fit = Fit::None;
    const int page = currentPage();
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    updateScrollBars();
    setCurrentPage(page);
}

void DocumentPreview::fitToWidth()
{
    m_fit = Fit::Width;
    applyFit();
}

void DocumentPreview::fitInView()
{
    m_fit = Fit::Page;
    applyFit();
}

void DocumentPreview::applyFit()
{
    const QSizeF sheet = sheetSize();
    const double w = std::max(50, viewport()->width() - 2 * kGap - verticalScrollBar()->sizeHint().width());
    const double h = std::max(50, viewport()->height() - 2 * kGap);
    if (m_fit == Fit::Width)
        m_zoom = w / sheet.width();
    else if (m_fit == Fit::Page)
        m_zoom = std::min(w / sheet.width(), h / sheet.height());
    updateScrollBars();
    viewport()->update();
    emit pagesChanged();
}

void DocumentPreview::setOrientation(QPageLayout::Orientation orientation)
{
    if (!m_document || orientation == this->orientation())
        return;
    wholeDocument();
    m_document->setPageSize(DocumentPageSize(orientation));
    setDocument(m_document);
}

void DocumentPreview::updateScrollBars()
{
    const QRectF last = sheetRect(std::max(0, pageCount() - 1));
    const int height = int(std::ceil(last.bottom())) + kGap;
    const int width = int(std::ceil(sheetSize().width() * m_zoom)) + 2 * kGap;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
}

void DocumentPreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_fit != Fit::None)
        applyFit();
    else
        updateScrollBars();
}

void DocumentPreview::scrollContentsBy(int, int)
{
    viewport()->update();
    emit pagesChanged();
}

void DocumentPreview::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    if (!m_document)
        return;
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRectF visible = QRectF(event->rect()).translated(-offset);
    const double margin = mm(kMarginMm) * m_zoom;
    for (int page = 0; page < pageCount(); ++page) {
        const QRectF sheet = sheetRect(page);
        if (sheet.top() > visible.bottom())
            break;
        if (sheet.bottom() < visible.top())
            continue;
        const QRectF onScreen = sheet.translated(offset);
        p.fillRect(onScreen.translated(3, 3), QColor(0x50, 0x50, 0x50));
        p.fillRect(onScreen, Qt::white);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setClipRect(onScreen);
        p.translate(onScreen.topLeft() + QPointF(margin, margin));
        p.scale(m_zoom, m_zoom);
        // The part of the page in the exposed area, with a pixel or two for antialiased edges.
        const QRectF exposed = visible.intersected(sheet);
        const QRectF part((exposed.left() - sheet.left()) / m_zoom - mm(kMarginMm) - 2,
                          (exposed.top() - sheet.top()) / m_zoom - mm(kMarginMm) - 2, exposed.width() / m_zoom + 4,
                          exposed.height() / m_zoom + 4);
        drawPage(p, *m_document, page, part);
        p.restore();
    }
    // The pages on screen come first; the rest follows once they are drawn.
    if ((!m_layoutDone || !m_pendingHtml.isEmpty()) && !m_layoutTimer->isActive())
        m_layoutTimer->start();
}

} // namespace velvena
