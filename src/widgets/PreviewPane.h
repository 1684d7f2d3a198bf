#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QDialog;
class QTextDocument;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QSpinBox;
class QToolBar;
class QToolButton;

namespace velvena {

class AppContext;

class DocumentPreview;

// A paged print preview under its tool bar: page navigation, zoom, the page's orientation, and
// saving as PDF. It shows either a document laid out in pages (DocumentPages.h), drawn page by
// page as they come on screen, or whatever a painter draws on a printer, all pages drawn at once.
// The window that holds it adds its own "Печать" and "Закрыть" to the tool bar and prints
// through print() or printWithDialog().
class PreviewPane : public QWidget {
    Q_OBJECT
public:
    // Draws every page on the printer; false when it could not.
    using Painter = std::function<bool(QPrinter &printer)>;
    enum class Kind { Document, Painter };

    PreviewPane(AppContext &ctx, Kind kind, QWidget *parent = nullptr);
    ~PreviewPane() override;

    // What the pages show, and the name of the print job and of the PDF offered.
    void setPainter(Painter painter, const QString &documentName);
    void setDocument(std::shared_ptr<QTextDocument> document, const QString &documentName);
    // A paged document from its HTML: a long one shows its first page before the whole is read
    // (DocumentPreview::setHtml). Printing and saving use the whole.
    void setHtml(const QString &html, const QString &documentName);
    // The whole document shown (read now if it is still being read in the background).
    std::shared_ptr<QTextDocument> document();
    // Nothing to show: no document, or one without any text.
    bool isEmpty() const;
    void refresh();

    // The widget that shows the pages.
    QWidget *view() const;
    QToolBar *toolBar() const { return m_tools; }

    int pageCount() const;
    int currentPage() const;
    void setCurrentPage(int page);
    void zoomIn();
    void zoomOut();
    void fitToWidth();
    void fitInView();
    void setLandscape(bool landscape);
    bool landscape() const;
    // The zoom in percent of the page's real size on the screen.
    int zoomPercent() const;

    // Prints on the printer as it is set up (its page layout follows the preview's).
    bool print(QPrinter &printer);
    // Lets the user choose a printer and its options (QPrintDialog), then prints; false when the
    // dialog is cancelled or the printing fails (the user has been told).
    bool printWithDialog();
    // Writes the pages into a PDF file; false after a warning naming the file.
    bool saveAsPdf(const QString &path);
    // "Сохранить в PDF...": asks for the file, then saves.
    void savePdfClick();

    // Shows a dialog modally (the print dialog); a test puts its own in place.
    std::function<int(QDialog &)> runModal;
    // Asks for the PDF's file name (empty: cancelled); a test puts its own in place.
    std::function<QString(const QString &suggested)> askPdfPath;

private:
    void updateControls();
    void paintPages(QPrinter *printer);
    void setZoomFactor(double factor);
    QToolButton *tool(const char *name, const QString &icon, const QString &text, const std::function<void()> &action);

    AppContext &m_ctx;
    Kind m_kind;
    std::unique_ptr<QPrinter> m_printer; // the painter's preview pages
    QPrintPreviewWidget *m_preview = nullptr;
    DocumentPreview *m_pages = nullptr;
    std::shared_ptr<QTextDocument> m_document;
    QToolBar *m_tools = nullptr;
    QSpinBox *m_page = nullptr;
    QLabel *m_pageCount = nullptr;
    QComboBox *m_zoom = nullptr;
    QToolButton *m_portrait = nullptr;
    QToolButton *m_landscape = nullptr;
    Painter m_painter;
    QString m_documentName;
};

} // namespace velvena
