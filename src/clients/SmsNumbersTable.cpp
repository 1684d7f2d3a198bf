#include "SmsNumbersTable.h"

#include "widgets/ToolActions.h"
#include "core/AppContext.h"
#include "core/DebugTiming.h"
#include "core/ErrorFile.h"
#include "core/IniFile.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velvena {

QStringList AddresseeExportLines(const std::vector<Addressee> &rows)
{
    QStringList out;
    for (const Addressee &a : rows)
        if (a.checked)
            out << a.name + QLatin1Char(';') + a.phone + QLatin1Char(';') + a.address;
    return out;
}

QStringList AddresseePrintLines(const std::vector<Addressee> &rows, const AddresseePrintColumns &columns,
                                bool checkedOnly)
{
    QStringList out;
    int number = 0;
    for (const Addressee &a : rows) {
        if (checkedOnly && !a.checked)
            continue;
        ++number;
        QString line;
        if (columns.number)
            line = QString::number(number);
        if (columns.name)
            line += (line.isEmpty() ? QString() : QStringLiteral(". ")) + a.name;
        if (columns.phone)
            line += (line.isEmpty() ? QString() : QStringLiteral(" - ")) + a.phone;
        if (columns.address)
            line += (line.isEmpty() ? QString() : QStringLiteral(" - ")) + a.address;
        out << line;
    }
    return out;
}

TTableSMSNumbersF::TTableSMSNumbersF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TTableSMSNumbersF"));
    setWindowTitle(QStringLiteral("Таблица адресатов"));
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto button = [&](const char *name, const QString &caption) { return AddNamedButton(bar, this, name, caption); };
    QPushButton *send = button("bSendSMS", QStringLiteral("Отправить SMS сообщение выбранным адресатам"));
    QPushButton *all = button("bSelectAll", QStringLiteral("Выбрать все"));
    QPushButton *none = button("bSelectNone", QStringLiteral("Снять отметки"));
    QPushButton *del = button("bDelete", QStringLiteral("Удалить"));
    QPushButton *exportButton = button("bExport", QStringLiteral("Экспорт"));
    auto *print = new QToolButton(this);
    print->setObjectName(QStringLiteral("bPrint"));
    print->setText(QStringLiteral("Печать"));
    print->setPopupMode(QToolButton::InstantPopup);
    auto *pm = new QMenu(print);
    pm->addAction(QStringLiteral("Печать списка"), this, [this] { Print(false); });
    pm->addAction(QStringLiteral("Печать всей таблицы"), this, [this] { Print(false); });
    pm->addAction(QStringLiteral("Печать выбранных элементов"), this, [this] { Print(true); });
    QMenu *cols = pm->addMenu(QStringLiteral("Печатать столбцы"));
    auto col = [cols](const char *name, const QString &text, bool on) {
        QAction *a = cols->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setChecked(on);
        return a;
    };
    m_colNumber = col("miColNumber", QStringLiteral("Порядковый номер"), false);
    m_colName = col("miColName", QStringLiteral("Имя клиента"), true);
    m_colPhone = col("miColPhone", QStringLiteral("Телефон"), true);
    m_colAddress = col("miColAddress", QStringLiteral("Адрес"), false);
    print->setMenu(pm);
    bar->addWidget(print);
    bar->addStretch(1);
    lay->addLayout(bar);

    lvTable = new QTreeWidget(this);
    lvTable->setObjectName(QStringLiteral("lvTable"));
    lvTable->setRootIsDecorated(false);
    lvTable->setHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Телефон"), QStringLiteral("Адрес")});
    lvTable->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lay->addWidget(lvTable, 1);
    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setSizeGripEnabled(false);
    lay->addWidget(sbMain);
    resize(720, 480);

    connect(lvTable, &QTreeWidget::itemChanged, this, &TTableSMSNumbersF::RefreshStatus);
    connect(all, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(del, &QPushButton::clicked, this, &TTableSMSNumbersF::DeleteSelected);
    connect(send, &QPushButton::clicked, this, &TTableSMSNumbersF::SendSMSClick);
    connect(exportButton, &QPushButton::clicked, this, [this] { ExportClick(); });
    RefreshStatus();
}

void TTableSMSNumbersF::setRows(const std::vector<Addressee> &rows)
{
    const QSignalBlocker block(lvTable);
    lvTable->clear();
    for (const Addressee &a : rows) {
        auto *item = new QTreeWidgetItem(lvTable, {a.name, a.phone, a.address});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, a.checked ? Qt::Checked : Qt::Unchecked);
    }
    RefreshStatus();
}

std::vector<Addressee> TTableSMSNumbersF::rows() const
{
    std::vector<Addressee> out;
    for (int i = 0; i < lvTable->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = lvTable->topLevelItem(i);
        out.push_back({it->text(0), it->text(1), it->text(2), it->checkState(0) == Qt::Checked});
    }
    return out;
}

void TTableSMSNumbersF::RefreshStatus()
{
    int checked = 0;
    for (int i = 0; i < lvTable->topLevelItemCount(); ++i)
        if (lvTable->topLevelItem(i)->checkState(0) == Qt::Checked)
            ++checked;
    sbMain->showMessage(QStringLiteral("Клиентов: %1    Выбрано: %2").arg(lvTable->topLevelItemCount()).arg(checked));
}

void TTableSMSNumbersF::SelectAll(bool checked)
{
    {
        const QSignalBlocker block(lvTable);
        for (int i = 0; i < lvTable->topLevelItemCount(); ++i)
            lvTable->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    RefreshStatus();
}

void TTableSMSNumbersF::DeleteSelected()
{
    delete lvTable->currentItem();
    RefreshStatus();
}

void TTableSMSNumbersF::SendSMSClick()
{
    if (lvTable->topLevelItemCount() == 0 || !onShowSMSSendForm)
        return;
    QStringList phones;
    for (const Addressee &a : rows())
        if (a.checked)
            phones << a.phone;
    onShowSMSSendForm(phones.join(QLatin1Char('\n')), QString());
}

bool TTableSMSNumbersF::ExportClick(const QString &fileName)
{
    ScopedTimer timer(QStringLiteral("ExportClick"));
    if (lvTable->topLevelItemCount() == 0)
        return false;
    QString path = fileName;
    if (path.isEmpty())
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт"), QString(),
                                            QStringLiteral("Таблица Excel (*.csv)"));
    if (path.isEmpty())
        return false;
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    QByteArray bytes;
    for (const QString &line : AddresseeExportLines(rows()))
        bytes += IniFile::encodeCp1251(line) + "\r\n";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        LogError(m_ctx, QStringLiteral("EFCreateError: ") + path + QStringLiteral(": ") + file.errorString(),
                 QStringLiteral("TTableSMSNumbersF"));
        return false;
    }
    return true;
}

AddresseePrintColumns TTableSMSNumbersF::printColumns() const
{
    return {m_colNumber->isChecked(), m_colName->isChecked(), m_colPhone->isChecked(), m_colAddress->isChecked()};
}

QStringList TTableSMSNumbersF::PrintLines(bool checkedOnly) const
{
    return AddresseePrintLines(rows(), printColumns(), checkedOnly);
}

void TTableSMSNumbersF::Print(bool checkedOnly)
{
    QPrinter printer;
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QTextDocument doc;
    QString html = QStringLiteral("<h3>Печать таблицы</h3>");
    for (const QString &line : PrintLines(checkedOnly))
        html += line.toHtmlEscaped() + QStringLiteral("<br>");
    doc.setHtml(html);
    doc.print(&printer);
}

} // namespace velvena
