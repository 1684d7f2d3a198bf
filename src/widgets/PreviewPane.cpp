/*
 * Wires one tool bar to one of two page viewers: a QPrintPreviewWidget over a printer the pane
 * owns, or a DocumentPreview. The constructor makes exactly one of m_preview and m_pages, and the
 * other methods branch on which pointer is set. Whatever content is given ends up as m_painter, a
 * function that draws on a printer; printing and PDF saving run it in both kinds, and the
 * QPrintPreviewWidget also runs it to fill its pages. Commands go down to the viewer, and
 * updateControls() reads the viewer's state back into the buttons and boxes.
 */
#include "widgets/PreviewPane.h"

#include "core/AppContext.h"
#include "widgets/DocumentPages.h"
#include "core/ErrorFile.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

namespace {
// Must stay in ascending order: zoomIn() takes the first step above the present zoom and zoomOut()
// walks the list backwards for the first one below it.
const QList<int> kZoomSteps{25, 50, 75, 100, 125, 150, 200, 300};
} // namespace

// The viewer comes first because the closing fitToWidth() already works on it. That call and
// updateControls() must stay last: they fill the page box, the page count, the zoom box and both
// orientation buttons, which all have to exist by then.
PreviewPane::PreviewPane(AppContext &ctx, Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_kind(kind)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tools = new QToolBar(this);
    m_tools->setObjectName(QStringLiteral("tbPreview"));
    m_tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_tools);
    if (kind == Kind::Painter) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                             QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        m_preview = new QPrintPreviewWidget(m_printer.get(), this);
        m_preview->setObjectName(QStringLiteral("pvPages"));
        layout->addWidget(m_preview, 1);
        // The widget asks for its pages through this signal, so a repaint runs m_painter again
        // through paintPages().
        connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &PreviewPane::paintPages);
        connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &PreviewPane::updateControls);
    } else {
        m_pages = new DocumentPreview(this);
        m_pages->setObjectName(QStringLiteral("pvPages"));
        layout->addWidget(m_pages, 1);
        connect(m_pages, &DocumentPreview::pagesChanged, this, &PreviewPane::updateControls);
    }

    tool("bFirstPage", QStringLiteral("|◀"), QStringLiteral("Первая страница"), [this] { setCurrentPage(1); });
    tool("bPriorPage", QStringLiteral("◀"), QStringLiteral("Предыдущая страница"),
         [this] { setCurrentPage(currentPage() - 1); });
    m_page = new QSpinBox(this);
    m_page->setObjectName(QStringLiteral("ePage"));
    m_page->setToolTip(QStringLiteral("Страница"));
    m_page->setRange(1, 1);
    m_page->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_page->setAlignment(Qt::AlignRight);
    m_page->setMinimumWidth(48);
    m_tools->addWidget(m_page);
    m_pageCount = new QLabel(this);
    m_pageCount->setObjectName(QStringLiteral("lPageCount"));
    m_pageCount->setContentsMargins(4, 0, 4, 0);
    m_tools->addWidget(m_pageCount);
    // editingFinished comes on Enter or when the focus leaves, so typing "12" does not jump to
    // page 1 on the way.
    connect(m_page, &QSpinBox::editingFinished, this, [this] { setCurrentPage(m_page->value()); });
    tool("bNextPage", QStringLiteral("▶"), QStringLiteral("Следующая страница"),
         [this] { setCurrentPage(currentPage() + 1); });
    tool("bLastPage", QStringLiteral("▶|"), QStringLiteral("Последняя страница"), [this] { setCurrentPage(pageCount()); });
    m_tools->addSeparator();

    tool("bZoomOut", QStringLiteral("−"), QStringLiteral("Уменьшить"), [this] { zoomOut(); });
    m_zoom = new QComboBox(this);
    m_zoom->setObjectName(QStringLiteral("cbZoom"));
    m_zoom->setToolTip(QStringLiteral("Масштаб"));
    m_zoom->setEditable(true);
    for (int step : kZoomSteps)
        m_zoom->addItem(QStringLiteral("%1%").arg(step), step);
    m_zoom->setMinimumContentsLength(5);
    m_tools->addWidget(m_zoom);
    // Reads "125 %" as 125 and sets the factor 1.25. Text that is no whole number, or lies outside
    // 10 to 800, leaves the zoom alone, and updateControls() then puts the real percentage back
    // into the box.
    auto applyZoom = [this] {
        QString t = m_zoom->currentText();
        t.remove(QLatin1Char('%'));
        bool ok = false;
        const int percent = t.trimmed().toInt(&ok);
        if (ok && percent >= 10 && percent <= 800)
            setZoomFactor(percent / 100.0);
        updateControls();
    };
    // activated comes when the user picks an entry, not when the code changes the box; typed text
    // arrives through the line edit's signal below.
    connect(m_zoom, &QComboBox::activated, this, applyZoom);
    connect(m_zoom->lineEdit(), &QLineEdit::editingFinished, this, applyZoom);
    tool("bZoomIn", QStringLiteral("+"), QStringLiteral("Увеличить"), [this] { zoomIn(); });
    tool("bFitWidth", QStringLiteral("По ширине"), QStringLiteral("Страница по ширине окна"), [this] { fitToWidth(); });
    tool("bFitPage", QStringLiteral("Вся страница"), QStringLiteral("Страница целиком"), [this] { fitInView(); });
    m_tools->addSeparator();
    m_portrait = tool("bPortrait", QStringLiteral("Книжная"), QStringLiteral("Книжная ориентация"),
                      [this] { setLandscape(false); });
    m_landscape = tool("bLandscape", QStringLiteral("Альбомная"), QStringLiteral("Альбомная ориентация"),
                       [this] { setLandscape(true); });
    // A click toggles a checkable button by itself, even the one already checked. The
    // updateControls() at the end of setLandscape() sets both from the real orientation, so
    // exactly one stays down.
    m_portrait->setCheckable(true);
    m_landscape->setCheckable(true);
    m_tools->addSeparator();
    tool("bSavePdf", QStringLiteral("Сохранить в PDF..."), QStringLiteral("Сохранить в файл PDF"), [this] { savePdfClick(); });

    fitToWidth();
    updateControls();
}

// Defined here because the header only declares QPrinter, and the unique_ptr needs the full type
// to delete it.
PreviewPane::~PreviewPane() = default;

// The object name is more than a label: updateControls() finds the navigation buttons by it, and a
// name changed in one place alone would leave that button enabled on every page.
QToolButton *PreviewPane::tool(const char *name, const QString &text, const QString &hint,
                               const std::function<void()> &action)
{
    auto *b = new QToolButton(m_tools);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, action);
    m_tools->addWidget(b);
    return b;
}

QWidget *PreviewPane::view() const
{
    return m_preview ? static_cast<QWidget *>(m_preview) : static_cast<QWidget *>(m_pages);
}

// The painter is stored before refresh(), which makes the preview widget call it.
void PreviewPane::setPainter(Painter painter, const QString &documentName)
{
    m_painter = std::move(painter);
    m_documentName = documentName;
    if (m_printer)
        m_printer->setDocName(documentName);
    refresh();
}

void PreviewPane::setDocument(std::shared_ptr<QTextDocument> document, const QString &documentName)
{
    m_document = std::move(document);
    m_documentName = documentName;
    QTextDocument *doc = m_document.get();
    // The bare pointer stays good because m_document holds the document, and setHtml() replaces
    // the two together as well. With a null document the painter returns false, so printing
    // reports a failure.
    m_painter = [doc](QPrinter &printer) { return doc && PrintDocumentPages(*doc, printer); };
    if (m_pages)
        m_pages->setDocument(m_document);
    refresh();
}

void PreviewPane::setHtml(const QString &html, const QString &documentName)
{
    // The QPrintPreviewWidget has no gradual reading, so here the whole HTML is laid into a
    // document at once and takes the setDocument() path.
    if (!m_pages) {
        auto document = NewPagedDocument();
        document->setHtml(html);
        setDocument(std::move(document), documentName);
        return;
    }
    // An empty m_document is what tells document() to ask the viewer for the text; a document left
    // from an earlier setDocument() would be printed instead of this HTML.
    m_document.reset();
    m_documentName = documentName;
    // Printing waits for the whole document, however much of it the pages show yet.
    m_painter = [this](QPrinter &printer) {
        const std::shared_ptr<QTextDocument> whole = document();
        return whole && PrintDocumentPages(*whole, printer);
    };
    m_pages->setHtml(html);
    refresh();
}

// A document handed over by setDocument() is returned as it is. After setHtml() on a
// DocumentPreview the viewer is asked for the whole one, which can take time for a long text. The
// result is null when neither was given.
std::shared_ptr<QTextDocument> PreviewPane::document()
{
    if (m_pages && !m_document && m_pages->document())
        return m_pages->wholeDocument();
    return m_document;
}

// Looks at what the viewer holds at this moment, so asking does not force the rest of a long HTML
// text to be read. In the painter kind setPainter() alone provides no document, and the pane then
// counts as empty.
bool PreviewPane::isEmpty() const
{
    const QTextDocument *shown = m_pages ? m_pages->document() : m_document.get();
    return !shown || shown->isEmpty();
}

// A DocumentPreview has its content already from setDocument() or setHtml(), so only the
// QPrintPreviewWidget is told to draw again. The closing updateControls() still matters with no
// pages, when setCurrentPage() returns before reaching its own.
void PreviewPane::refresh()
{
    if (m_preview)
        m_preview->updatePreview();
    setCurrentPage(1);
    updateControls();
}

void PreviewPane::paintPages(QPrinter *printer)
{
    // A failure shows as missing pages here; printing and saving report it.
    if (m_painter)
        m_painter(*printer);
}

int PreviewPane::pageCount() const
{
    return m_preview ? m_preview->pageCount() : m_pages->pageCount();
}

int PreviewPane::currentPage() const
{
    return m_preview ? m_preview->currentPage() : m_pages->currentPage();
}

// Callers may pass any number: with 5 pages, 0 becomes 1 and 9 becomes 5, which lets the arrow
// buttons pass currentPage() plus or minus one unchecked. The early return keeps std::clamp from
// getting an upper bound below its lower one.
void PreviewPane::setCurrentPage(int page)
{
    const int n = pageCount();
    if (n <= 0)
        return;
    if (m_preview)
        m_preview->setCurrentPage(std::clamp(page, 1, n));
    else
        m_pages->setCurrentPage(std::clamp(page, 1, n));
    updateControls();
}

// Rounded, not cut: 1.15 * 100 comes out just under 115 in floating point and would otherwise show
// as 114.
int PreviewPane::zoomPercent() const
{
    return int(std::lround((m_preview ? m_preview->zoomFactor() : m_pages->zoom()) * 100));
}

void PreviewPane::setZoomFactor(double factor)
{
    if (m_preview) {
        // Leaves the fitting modes first, since in those the widget works out its own scale again
        // when it is resized.
        m_preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        m_preview->setZoomFactor(factor);
    } else {
        m_pages->setZoom(factor);
    }
}

// Goes to the next listed step, not by a fixed amount: from a fitted 110 to 125. At 300 or more no
// step is larger and the zoom stays.
void PreviewPane::zoomIn()
{
    const int now = zoomPercent();
    for (int step : kZoomSteps)
        if (step > now) {
            setZoomFactor(step / 100.0);
            break;
        }
    updateControls();
}

// The mirror of zoomIn(): 110 goes to 100, and at 25 or less nothing changes.
void PreviewPane::zoomOut()
{
    const int now = zoomPercent();
    for (auto it = kZoomSteps.crbegin(); it != kZoomSteps.crend(); ++it)
        if (*it < now) {
            setZoomFactor(*it / 100.0);
            break;
        }
    updateControls();
}

void PreviewPane::fitToWidth()
{
    if (m_preview)
        m_preview->fitToWidth();
    else
        m_pages->fitToWidth();
    updateControls();
}

void PreviewPane::fitInView()
{
    if (m_preview)
        m_preview->fitInView();
    else
        m_pages->fitInView();
    updateControls();
}

// In the painter kind the widget turns the page of m_printer itself, which is where landscape()
// reads the orientation and print() takes the layout for other printers.
void PreviewPane::setLandscape(bool landscape)
{
    if (m_preview) {
        if (landscape)
            m_preview->setLandscapeOrientation();
        else
            m_preview->setPortraitOrientation();
    } else {
        m_pages->setOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    updateControls();
}

bool PreviewPane::landscape() const
{
    if (m_printer)
        return m_printer->pageLayout().orientation() == QPageLayout::Landscape;
    return m_pages->orientation() == QPageLayout::Landscape;
}

// Takes everything from the viewer and nothing from its caller, so it can follow any change. With
// no pages the page box allows 0 and the count shows 0; on page 5 of 5 the next and last buttons
// go grey.
void PreviewPane::updateControls()
{
    const int n = pageCount();
    const QSignalBlocker block(m_page);
    // The range goes before the value, because a spin box cuts a value to the range it has at that
    // moment.
    m_page->setRange(n > 0 ? 1 : 0, std::max(n, 1));
    m_page->setValue(std::max(currentPage(), n > 0 ? 1 : 0));
    m_pageCount->setText(QStringLiteral("из %1").arg(n));
    for (const char *name : {"bFirstPage", "bPriorPage"})
        if (auto *b = findChild<QToolButton *>(QString::fromLatin1(name)))
            b->setEnabled(currentPage() > 1);
    for (const char *name : {"bNextPage", "bLastPage"})
        if (auto *b = findChild<QToolButton *>(QString::fromLatin1(name)))
            b->setEnabled(currentPage() < n);
    const QSignalBlocker blockZoom(m_zoom);
    m_zoom->setEditText(QStringLiteral("%1%").arg(zoomPercent()));
    m_portrait->setChecked(!landscape());
    m_landscape->setChecked(landscape());
}

bool PreviewPane::print(QPrinter &printer)
{
    if (!m_painter)
        return false;
    printer.setDocName(m_documentName);
    // Another printer, from the dialog or for a PDF, takes over the preview's paper, margins and
    // orientation. The preview's own printer has them already.
    if (m_printer && &printer != m_printer.get())
        printer.setPageLayout(m_printer->pageLayout());
    return m_painter(printer);
}

bool PreviewPane::printWithDialog()
{
    QPrinter printer(QPrinter::HighResolution);
    // The whole document is fetched before the dialog opens, since its page count bounds the range
    // the user can choose and the viewer may have laid out just the first pages so far.
    const std::shared_ptr<QTextDocument> whole = document();
    if (m_printer)
        printer.setPageLayout(m_printer->pageLayout());
    else if (whole)
        printer.setPageLayout(DocumentPageLayout(*whole));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    // At least 1, so that the range stays valid when there are no pages.
    dialog.setMinMax(1, std::max(whole ? whole->pageCount() : pageCount(), 1));
    const int answer = runModal ? runModal(dialog) : dialog.exec();
    if (answer != QDialog::Accepted)
        return false;
    if (!print(printer)) {
        const QString text = QStringLiteral("Не удалось напечатать \"%1\" на принтере %2")
                                 .arg(m_documentName, printer.printerName());
        LogError(m_ctx, text, QStringLiteral("PreviewPane"));
        ShowMsg(m_ctx, text, MsgWarning);
        return false;
    }
    return true;
}

bool PreviewPane::saveAsPdf(const QString &path)
{
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(path);
    pdf.setCreator(m_ctx.vars.ProgramName);
    // The painter's answer alone is not enough: the file must also exist with some content. The
    // size is read after print() has finished, thanks to the order of &&.
    const bool ok = print(pdf) && QFileInfo(path).size() > 0;
    if (!ok) {
        const QString text = QStringLiteral("Не удалось сохранить файл %1").arg(QDir::toNativeSeparators(path));
        LogError(m_ctx, text, QStringLiteral("PreviewPane"));
        ShowMsg(m_ctx, text, MsgWarning);
    }
    return ok;
}

void PreviewPane::savePdfClick()
{
    QString suggested = m_documentName.isEmpty() ? QStringLiteral("Отчет") : m_documentName;
    // A document name may hold characters that Windows forbids in file names: "A/B: 1" is offered
    // as "A_B_ 1.pdf".
    suggested.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    suggested = QDir::home().filePath(suggested + QStringLiteral(".pdf"));
    const QString path = askPdfPath
        ? askPdfPath(suggested)
        : QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить в PDF"), suggested,
                                       QStringLiteral("Документ PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // The ending is compared without regard to case, so "x.PDF" stays as it is, while "report.v2"
    // becomes "report.v2.pdf".
    saveAsPdf(path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf"));
}

} // namespace velvena
