#pragma once

#include <QAbstractScrollArea>
#include <QPageLayout>
#include <QSizeF>
#include <memory>

class QPrinter;
class QTimer;
class QTextDocument;

namespace velvena {

// Documents printed in pages: an A4 sheet with 12 mm margins and the page number at the foot of
// each page. A document's own unit is the pixel of a 96 dpi screen; its page size (set before its
// text, so that it is laid out only once) is the sheet's printable area less the foot line.

// The page size a document is laid out in for a sheet of that orientation.
QSizeF DocumentPageSize(QPageLayout::Orientation orientation);
// An empty document laid out in those pages, its fonts measured the same on every screen.
std::shared_ptr<QTextDocument> NewPagedDocument(QPageLayout::Orientation orientation = QPageLayout::Portrait);
// The sheet a document's pages print on: A4 of the orientation its page size has, 12 mm margins.
QPageLayout DocumentPageLayout(const QTextDocument &document);

// A last page holding only the lines after the document's last table (a signature, "Напечатано
// ...") is of no use on its own: the table goes over to that page with them (its heading too),
// or, when it is longer than a page, its last rows do. Done again for a new page size; printing
// and the preview do it themselves.
void KeepClosingLinesWithContent(QTextDocument &document);

// Prints the document's pages (those the printer's range asks for, all by default), each with its
// number at the foot. False when the printer could not be started.
bool PrintDocumentPages(QTextDocument &document, QPrinter &printer);

// Where a paged document's HTML can be cut so that the part before it lays out the whole's first
// page: the end of the first element at the body's own level that ends `minChars` or more into
// the HTML. -1 when there is none: the body ends first, or an element is left for the parser to
// close (a <p> or <td> without its end tag), or the body holds a style or script.
qsizetype FirstPagesCut(const QString &html, qsizetype minChars);

// The pages of a document on screen, one under the other, at a zoom. Only the pages on screen are
// laid out before they are drawn; the rest of the document is laid out while the program waits,
// and the page count grows as it goes (pagesChanged).
class DocumentPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit DocumentPreview(QWidget *parent = nullptr);
    ~DocumentPreview() override;

    void setDocument(std::shared_ptr<QTextDocument> document);
    // Shows the document of that HTML. A long one shows its first page from a first part of the
    // HTML, and the whole is read and laid out while the program waits (or when wholeDocument()
    // asks for it); the page count waits for the whole.
    void setHtml(const QString &html);
    // The document shown; during setHtml's first part, that part.
    QTextDocument *document() const { return m_document.get(); }
    // The whole document (read now if it has not been yet).
    std::shared_ptr<QTextDocument> wholeDocument();

    // The pages laid out so far: the final count once the layout is done.
    int pageCount() const;
    bool layoutDone() const;
    // The page mostly in view, from 1.
    int currentPage() const;
    void setCurrentPage(int page);

    // 1 shows a page at its size on a 96 dpi screen.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void fitToWidth();
    void fitInView();
    // A new page size lays the document out again.
    void setOrientation(QPageLayout::Orientation orientation);
    QPageLayout::Orientation orientation() const;

signals:
    void pagesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Fit { None, Width, Page };
    QSizeF sheetSize() const; // the whole sheet, in document pixels
    QRectF sheetRect(int page) const; // where a sheet is, in view pixels before scrolling
    void updateScrollBars();
    void applyFit();
    void layoutStep();
    void attach(std::shared_ptr<QTextDocument> document);
    void readWhole(); // one step: read the whole HTML, then lay it out in the part's place

    std::shared_ptr<QTextDocument> m_document;
    double m_zoom = 1.0;
    Fit m_fit = Fit::Width;
    int m_knownPages = 1;
    int m_laidOut = 0; // characters laid out by the background steps
    bool m_layoutDone = false;
    QTimer *m_layoutTimer = nullptr;
    QString m_pendingHtml; // the whole HTML while a first part is shown
    std::shared_ptr<QTextDocument> m_parsed; // the whole, read, before it is laid out
};

} // namespace velvena
