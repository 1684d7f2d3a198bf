/*
 * A dialog that turns one report into HTML, previews it in a pane and prints it from there.
 * ShowReport drives the path: PrepareReport gets the HTML for the kind and hands it to the pane,
 * and the dialog opens only if the pane then holds something. The stored report and the pane's
 * content form a pair that printing and ReportBlankClientAnketa rely on.
 */
#include "PrintPreviewWindow.h"

#include "core/AppContext.h"
#include "widgets/PreviewPane.h"

#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

TPrintPreviewF::TPrintPreviewF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TPrintPreviewF"));
    setWindowTitle(QStringLiteral("Предпросмотр"));
    AddModuleInfo(ctx, QStringLiteral("Печать отчетов"), ctx.vars.AppVersion);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new PreviewPane(ctx, PreviewPane::Kind::Document, this);
    m_pane->view()->setObjectName(QStringLiteral("frxPreview1"));
    // The member is looked up when the pane opens a dialog, so a runModal set after construction
    // still takes effect.
    m_pane->runModal = [this](QDialog &d) { return runModal ? runModal(d) : d.exec(); };
    layout->addWidget(m_pane);

    // "Печать" and "Закрыть" lead the tool bar, before the page controls.
    QToolBar *tools = m_pane->toolBar();
    // Both buttons go in before this same action, so they keep the order of their creation; on an
    // empty bar it is null and they are appended.
    QAction *first = tools->actions().value(0);
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QToolButton(tools);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        tools->insertWidget(first, b);
        return b;
    };
    ToolButton1 = button("ToolButton1", QStringLiteral("Печать"));
    ToolButton2 = button("ToolButton2", QStringLiteral("Закрыть"));
    tools->insertSeparator(first);
    connect(ToolButton1, &QToolButton::clicked, this, &TPrintPreviewF::ToolButton1Click);
    connect(ToolButton2, &QToolButton::clicked, this, &TPrintPreviewF::ToolButton2Click);

    // Wide enough for the whole tool bar, and with its frame still inside a 1366x768 screen.
    resize(1040, 680);
}

TPrintPreviewF::~TPrintPreviewF() = default;

const std::optional<PreparedReport> &TPrintPreviewF::ReportBlankClientAnketa() const
{
    // The document is taken from the pane on the first request and then kept in the report.
    if (m_report && !m_report->document)
        m_report->document = m_pane->document();
    return m_report;
}

QWidget *TPrintPreviewF::frxPreview1() const
{
    return m_pane->view();
}

bool TPrintPreviewF::PrepareReport(ReportKind kind)
{
    QString error;
    std::optional<PreparedReport> report = PrepareReportHtml(m_ctx, kind, &error);
    if (!report) {
        // This failure leaves the previous report and the pane untouched.
        ShowMsg(m_ctx, error, MsgWarning);
        return false;
    }
    // The pane lays the document out itself, the first page before the rest is read.
    m_report = std::move(report);
    m_pane->setHtml(m_report->html, ReportTemplateName(kind));
    if (m_pane->isEmpty()) {
        // The message reads the path from m_report, so it must come before the reset.
        ShowMsg(m_ctx, ReportFailedText(m_report->templatePath, ReportEmptyReason()), MsgWarning);
        m_report.reset();
        m_pane->setDocument(nullptr, QString());
        return false;
    }
    return true;
}

bool TPrintPreviewF::ShowReport(ReportKind kind)
{
    if (!PrepareReport(kind))
        return false;
    m_pane->fitToWidth();
    if (runModal)
        runModal(*this);
    else
        exec();
    return true;
}

void TPrintPreviewF::ToolButton1Click()
{
    if (m_report)
        m_pane->printWithDialog();
}

void TPrintPreviewF::ToolButton2Click()
{
    reject();
}

} // namespace velvena
