#pragma once

#include "Reports.h"

#include <QDialog>
#include <functional>
#include <optional>

class QToolButton;

namespace velvena {

class AppContext;
class PreviewPane;

// "Предпросмотр": the host of the printed reports. Created once; every caller fills the report's
// data through the query layer first, then asks for a report by its template, which is loaded
// (written from the shipped copy when missing), filled from the data module's named data sets
// and the salon's and the day's variables, laid out in pages and shown modally.
class TPrintPreviewF : public QDialog {
    Q_OBJECT
public:
    explicit TPrintPreviewF(AppContext &ctx, QWidget *parent = nullptr);
    ~TPrintPreviewF() override;

    // Loads, prepares and shows the report; false, after a message naming the template, when it
    // cannot be made (the window is then not shown).
    bool ShowReport(ReportKind kind);
    // Loads and prepares it without showing the window.
    bool PrepareReport(ReportKind kind);

    // The report in the preview: its template file, HTML and whole document.
    const std::optional<PreparedReport> &ReportBlankClientAnketa() const;
    PreviewPane *pane() const { return m_pane; }
    // The pages of the report.
    QWidget *frxPreview1() const;

    // "Печать": the printer dialog, then the previewed report on the chosen printer.
    void ToolButton1Click();
    // "Закрыть".
    void ToolButton2Click();

    // Shows a dialog modally (this window, the printer dialog); a test puts its own in place.
    std::function<int(QDialog &)> runModal;

private:
    AppContext &m_ctx;
    PreviewPane *m_pane = nullptr;
    QToolButton *ToolButton1 = nullptr;
    QToolButton *ToolButton2 = nullptr;
    // Its document is the pane's whole document, taken when first asked for.
    mutable std::optional<PreparedReport> m_report;
};

} // namespace velvena
