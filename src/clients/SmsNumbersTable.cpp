/*
 * Holds the SMS addressees and the window that shows, ticks, sends, exports and prints them.
 * AddresseeList keeps the texts end to end in one string and gives each row only an offset, three
 * lengths and a tick; AddresseeModel wraps it for the tree view. The window changes rows through
 * the model, so that the view hears of every change. Tick changes reach the status panels by the
 * dataChanged signal, while replacing or removing rows needs a RefreshStatus call afterwards.
 */
#include "SmsNumbersTable.h"

#include "widgets/ToolActions.h"
#include "core/AppContext.h"
#include "core/DebugTiming.h"
#include "core/ErrorFile.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QTextDocument>
#include <QAbstractTableModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace velvena {

QString AddresseeExportLine(const QString &name, const QString &phone, const QString &address)
{
    return name + QLatin1Char(';') + phone + QLatin1Char(';') + address;
}

// Builds one line per printed row from the chosen columns. With all four on, the first row reads
// "1. Anna - 12345 - Main street"; with the name off it reads "1 - 12345 - Main street".
QStringList AddresseePrintLines(const std::vector<Addressee> &rows, const AddresseePrintColumns &columns,
                                bool checkedOnly)
{
    QStringList out;
    int number = 0;
    for (const Addressee &a : rows) {
        if (checkedOnly && !a.checked)
            continue;
        // Counted after the filter, so the printed numbers have no gaps: if only the second and
        // fifth rows are ticked, they become 1 and 2.
        ++number;
        QString line;
        if (columns.number)
            line = QString::number(number);
        // A separator is added only when something already stands on the line, so no line starts
        // with a dash or a dot whichever columns are off.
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

// The three texts must be added in the order name, phone, address, because text() finds a part by
// summing the lengths before it.
void AddresseeList::append(const QString &name, const QString &phone, const QString &address, bool checked)
{
    Row row;
    // Taken before the texts are added, so it points at the first character of this row's name.
    row.start = m_text.size();
    row.length[0] = int(name.size());
    row.length[1] = int(phone.size());
    row.length[2] = int(address.size());
    row.checked = checked;
    m_text += name;
    m_text += phone;
    m_text += address;
    m_rows.push_back(row);
    if (checked)
        ++m_checked;
}

// Part is 0 for the name, 1 for the phone and 2 for the address; neither argument is
// range-checked. For a row starting at 100 with lengths 4, 5 and 11, the address begins at 100 + 4
// + 5 = 109. The result is a copy, so it outlives later changes to the buffer.
QString AddresseeList::text(int row, int part) const
{
    const Row &r = m_rows[size_t(row)];
    qsizetype at = r.start;
    for (int p = 0; p < part; ++p)
        at += r.length[p];
    return m_text.mid(at, r.length[part]);
}

void AddresseeList::setChecked(int row, bool on)
{
    Row &r = m_rows[size_t(row)];
    // The running count moves only on a real change; ticking a ticked row again would otherwise
    // count it twice.
    if (r.checked != on)
        m_checked += on ? 1 : -1;
    r.checked = on;
}

void AddresseeList::setAllChecked(bool on)
{
    for (Row &r : m_rows)
        r.checked = on;
    m_checked = on ? size() : 0;
}

void AddresseeList::remove(int row)
{
    // The tick has to be read before the erase, while the index still means this row. The other
    // rows keep their offsets, which stay right because the buffer itself is not shortened.
    if (m_rows[size_t(row)].checked)
        --m_checked;
    // The row's texts stay in the buffer until the next list: a removal is one row at a time.
    m_rows.erase(m_rows.begin() + row);
}

// The list as the view shows it: name, telephone, address, the check box in the first column.
class AddresseeModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Public for reading by the window. Changing it directly would bypass the model's signals and
    // leave the view and the status panels out of date.
    AddresseeList list;

    void reset(AddresseeList rows)
    {
        // The swap has to happen between the two reset calls, so that the view drops its old
        // indexes, including the current row, before it reads the new list.
        beginResetModel();
        list = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : list.size(); }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The list's accessors do not check the row, so a stale index beyond the end has to be
        // stopped here.
        if (!index.isValid() || index.row() >= list.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            switch (index.column()) {
            case 0:
                return list.name(index.row());
            case 1:
                return list.phone(index.row());
            default:
                return list.address(index.row());
            }
        }
        if (role == Qt::CheckStateRole && index.column() == 0)
            return list.checked(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    // Only the tick in the first column can be changed; the texts are read-only. The dataChanged
    // signal both repaints the box and, through the window's connection, refreshes the ticked
    // count.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole || index.row() >= list.size())
            return false;
        // Anything other than Qt::Checked, a partial tick included, clears the box.
        list.setChecked(index.row(), value.toInt() == Qt::Checked);
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        // Without this flag the box would be drawn, since data() returns a state for it, but a
        // click would not change it.
        if (index.isValid() && index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QString captions[] = {QStringLiteral("Клиент"), QStringLiteral("Телефон"), QStringLiteral("Адрес")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
            return captions[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    void setAllChecked(bool on)
    {
        list.setAllChecked(on);
        // One signal covers the whole first column instead of one per row. An empty list has no
        // last row to name, so it sends none.
        if (list.size() > 0)
            emit dataChanged(index(0, 0), index(list.size() - 1, 0), {Qt::CheckStateRole});
    }
    // The row must exist: neither this method nor the list checks it. The begin and end calls
    // around the removal let the view move its current row and scroll range.
    void removeAt(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        list.remove(row);
        endRemoveRows();
    }
};

TTableSMSNumbersF::TTableSMSNumbersF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_model(new AddresseeModel(this))
{
    setObjectName(QStringLiteral("TTableSMSNumbersF"));
    setWindowTitle(QStringLiteral("Таблица адресатов"));
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // Adds a captioned button to the bar under the object name given.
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
    // The actions are kept as members because printColumns() reads their ticks at print time;
    // nothing else stores the choice of columns.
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

    lvTable = new QTreeView(this);
    lvTable->setObjectName(QStringLiteral("lvTable"));
    lvTable->setRootIsDecorated(false);
    lvTable->setItemsExpandable(false);
    // Every row is one line: the view lays out a list of any length without asking each row.
    lvTable->setUniformRowHeights(true);
    lvTable->setModel(m_model);
    // Has to follow setModel(), because the header has no sections until it knows the model's
    // columns.
    lvTable->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lay->addWidget(lvTable, 1);
    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(sbMain);
        m_panels[i]->setObjectName(QStringLiteral("sbMainPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(140);
        sbMain->addWidget(m_panels[i]);
    }
    lay->addWidget(sbMain);
    resize(720, 480);

    // Covers ticks made by mouse as well as those set by setChecked(), as both pass through the
    // model's setData().
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TTableSMSNumbersF::RefreshStatus);
    connect(all, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(del, &QPushButton::clicked, this, &TTableSMSNumbersF::DeleteSelected);
    connect(send, &QPushButton::clicked, this, &TTableSMSNumbersF::SendSMSClick);
    // The lambda drops the signal's bool and calls without a file name, which makes ExportClick
    // ask for one.
    connect(exportButton, &QPushButton::clicked, this, [this] { ExportClick(); });
    // Runs last, when the model and both panels exist, so an empty window already shows zero
    // counts.
    RefreshStatus();
}

void TTableSMSNumbersF::setRows(const std::vector<Addressee> &rows)
{
    AddresseeList list;
    for (const Addressee &a : rows)
        list.append(a.name, a.phone, a.address, a.checked);
    setList(std::move(list));
}

// Takes the list by value and moves it on, so a caller that moves its own list in avoids copying
// the texts. A model reset sends no dataChanged, hence the explicit refresh.
void TTableSMSNumbersF::setList(AddresseeList list)
{
    list.squeeze();
    m_model->reset(std::move(list));
    RefreshStatus();
}

const AddresseeList &TTableSMSNumbersF::list() const
{
    return m_model->list;
}

// Builds separate strings for every row, so it costs far more memory than list(); PrintLines uses
// it because the line builder takes plain addressees.
std::vector<Addressee> TTableSMSNumbersF::rows() const
{
    const AddresseeList &l = m_model->list;
    std::vector<Addressee> out;
    out.reserve(size_t(l.size()));
    for (int i = 0; i < l.size(); ++i)
        out.push_back({l.name(i), l.phone(i), l.address(i), l.checked(i)});
    return out;
}

// Walks the list from the top and returns the first exact, case-sensitive match, so of two clients
// with the same name the upper one is found. Returns -1 when there is none.
int TTableSMSNumbersF::findRow(const QString &name) const
{
    const AddresseeList &l = m_model->list;
    for (int i = 0; i < l.size(); ++i)
        if (l.name(i) == name)
            return i;
    return -1;
}

// A row outside the list is ignored. Going through setData() rather than the list keeps the view
// and the panels in step.
void TTableSMSNumbersF::setChecked(int row, bool on)
{
    if (row >= 0 && row < m_model->list.size())
        m_model->setData(m_model->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void TTableSMSNumbersF::RefreshStatus()
{
    m_panels[0]->setText(QStringLiteral("Клиентов: %1").arg(m_model->list.size()));
    m_panels[1]->setText(QStringLiteral("Выбрано: %1").arg(m_model->list.checkedCount()));
}

// A panel number other than 0 or 1 gives an empty string.
QString TTableSMSNumbersF::statusText(int panel) const
{
    return panel >= 0 && panel < 2 ? m_panels[panel]->text() : QString();
}

void TTableSMSNumbersF::SelectAll(bool checked)
{
    m_model->setAllChecked(checked);
    RefreshStatus();
}

// Removes the one current row, whether ticked or not; the ticks play no part here. With no current
// row nothing is removed.
void TTableSMSNumbersF::DeleteSelected()
{
    const QModelIndex current = lvTable->currentIndex();
    if (current.isValid())
        m_model->removeAt(current.row());
    RefreshStatus();
}

// Passes the ticked phones on, one per line and in list order, with an empty message text.
// Repeated numbers stay repeated. If the list has rows but none is ticked, the send window is
// still called, with an empty phone string.
void TTableSMSNumbersF::SendSMSClick()
{
    const AddresseeList &l = m_model->list;
    if (l.size() == 0 || !onShowSMSSendForm)
        return;
    QStringList phones;
    for (int i = 0; i < l.size(); ++i)
        if (l.checked(i))
            phones << l.phone(i);
    onShowSMSSendForm(phones.join(QLatin1Char('\n')), QString());
}

// Writes the ticked rows to a file in the Windows-1251 encoding. Returns false when the list is
// empty, the dialog is cancelled or the writing fails; only the last shows a message. With rows
// but no ticks, the result is an empty file and true.
bool TTableSMSNumbersF::ExportClick(const QString &fileName)
{
    ScopedTimer timer(QStringLiteral("ExportClick"));
    const AddresseeList &l = m_model->list;
    if (l.size() == 0)
        return false;
    QString path = fileName;
    if (path.isEmpty())
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт"), QString(),
                                            QStringLiteral("Таблица Excel (*.csv)"));
    if (path.isEmpty())
        return false;
    // The extension is added only when there is none: "list" becomes "list.csv", while "list.txt"
    // stays as typed.
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed export
    // leaves an existing file of that name untouched.
    QSaveFile file(path);
    // Line by line into a small buffer: the file of a whole client base is never held twice.
    // A short write (a full disk) can pass write() and commit() alike: the flush catches it.
    bool written = file.open(QIODevice::WriteOnly);
    QByteArray bytes;
    // Once a write fails, written stays false and later calls write nothing. The buffer is cleared
    // either way, so no bytes go out twice.
    const auto put = [&] {
        written = written && file.write(bytes) == bytes.size();
        bytes.clear();
    };
    for (int i = 0; written && i < l.size(); ++i) {
        if (!l.checked(i))
            continue;
        bytes += IniFile::encodeCp1251(AddresseeExportLine(l.name(i), l.phone(i), l.address(i)));
        bytes += "\r\n";
        // The check follows a complete row, so a block may run slightly over 65536 bytes but never
        // splits a row.
        if (bytes.size() >= 64 * 1024)
            put();
    }
    // Sends the rest that did not fill a block; an empty buffer writes 0 bytes, which counts as
    // success.
    put();
    written = written && file.flush() && file.commit();
    if (!written) {
        // Read before cancelWriting(), so that the message and the log give the reason of the
        // original failure.
        const QString why = file.errorString();
        file.cancelWriting();
        LogError(m_ctx, QStringLiteral("EFCreateError: ") + path + QStringLiteral(": ") + why,
                 QStringLiteral("TTableSMSNumbersF"));
        ShowMsg(m_ctx,
                QStringLiteral("Не удалось сохранить таблицу адресатов в файл %1: %2")
                    .arg(QDir::toNativeSeparators(path), why),
                MsgWarning);
        return false;
    }
    return true;
}

AddresseePrintColumns TTableSMSNumbersF::printColumns() const
{
    // The order must match the fields of AddresseePrintColumns: number, name, phone, address.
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
    // Escaping makes characters such as "<" or "&" in a name print as they are instead of being
    // taken for HTML markup.
    for (const QString &line : PrintLines(checkedOnly))
        html += line.toHtmlEscaped() + QStringLiteral("<br>");
    doc.setHtml(html);
    doc.print(&printer);
}

} // namespace velvena
