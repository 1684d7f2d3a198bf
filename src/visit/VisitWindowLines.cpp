/*
 * Keeps the visit's services, goods and consumables in three lists and shows each in its own grid
 * on a tab. The lists are the data and the grids only their picture: picking, editing, deleting,
 * sorting and reloading change a list first and then redraw the cells from it, so grid row N must
 * always be list entry N. Typed cells travel the other way, through onCellChanged to editLineCell,
 * which checks the text before the list takes it. A flag mutes that path while cells are being
 * drawn. After a change to the lines the sums and bonuses are worked out again, in that order.
 */
#include "VisitWindow.h"

#include "ClientPanel.h"
#include "EditServiceFromRecord.h"
#include "services/ServicesWindow.h"
#include "core/AppContext.h"
#include "core/Utils.h"
#include "queries/VisitQueries.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <variant>

namespace velvena {

namespace {

// These counts are fixed by hand and must cover the highest VisitColumn that renderRow fills for
// that kind.
constexpr int kServiceColumns = 13;
constexpr int kOtherColumns = 12;

// This and the arrays below are indexed by int(VisitLineKind), as are m_lines and m_grids, so
// their entries must stay in the order of the enum: services, goods, consumables.
const char *kAddTexts[3] = {"Добавить услугу", "Добавить товар", "Добавить расходный материал"};
const char *kAddNames[3] = {"sBitBtn1", "sBitBtn2", "sBitBtn3"};
const char *kEditNames[3] = {"bEditCountAndDiscountFromServices", "bEditCountAndDiscountFromProducts",
                             "bEditCountAndDiscountFromMaterials"};
const char *kDeleteNames[3] = {"bDeleteService", "bDeleteProduct", "bDeleteMaterial"};
const char *kGridNames[3] = {"GridServices", "GridProducts", "GridMaterials"};
const char *kTabNames[3] = {"tabServices", "tabProducts", "tabMaterials"};
const char *kNoClientTexts[3] = {"Перед тем, как добавлять услуги, Вы должны добавить клиента в базу!",
                                 "Перед тем, как добавлять товары, Вы должны добавить клиента в базу!",
                                 "Перед тем, как добавлять расходные материалы, Вы должны добавить клиента в базу!"};

QString numberText(double v) { return FormatNumber(v); }

// Header views draw plain text and would show the tag literally, so "Цена<br>руб." becomes two
// lines split by a newline. The copy is needed because replace() changes the string it is called
// on.
QString headerText(const QString &documented)
{
    QString t = documented;
    return t.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
}

} // namespace

// Gives 10 texts, or 11 for services, while the grids have 12 and 13 columns; ClearTable fills the
// remaining two with empty strings. The texts keep their "<br>", so a caller that shows them in a
// header has to convert it.
QStringList VisitGridHeaders(VisitLineKind kind)
{
    QStringList h{QString(),
                  QStringLiteral("Наименование"),
                  QStringLiteral("Цена<br>руб."),
                  QStringLiteral("Кол-во"),
                  QStringLiteral("Ед. изм."),
                  QStringLiteral("Скидка<br>%"),
                  QStringLiteral("Стоимость<br>руб."),
                  QStringLiteral("ID"),
                  QStringLiteral("Стоимость (от)<br>руб."),
                  QStringLiteral("w.ID")};
    if (kind == VisitLineKind::Service)
        h << QStringLiteral("Не начислять бонусы");
    return h;
}

// Builds all three tabs in one loop and fills the m_grids, button and menu arrays that the other
// methods here use without a null check, so it has to run before any of them.
QWidget *TClientServicesF::buildLinesTabs()
{
    pcLines = new QTabWidget(this);
    pcLines->setObjectName(QStringLiteral("pcLines"));
    for (int k = 0; k < 3; ++k) {
        // Copied into a constant for the lambdas below, which capture it by value: they run long
        // after the loop has ended and each must keep the kind of its own tab.
        const auto kind = VisitLineKind(k);
        auto *tab = new QWidget(pcLines);
        tab->setObjectName(QString::fromLatin1(kTabNames[k]));
        auto *v = new QVBoxLayout(tab);
        auto *buttons = new QHBoxLayout;
        m_addButtons[k] = new QPushButton(QString::fromUtf8(kAddTexts[k]), tab);
        m_addButtons[k]->setObjectName(QString::fromLatin1(kAddNames[k]));
        m_editButtons[k] = new QPushButton(QStringLiteral("Изменить кол-во и скидку"), tab);
        m_editButtons[k]->setObjectName(QString::fromLatin1(kEditNames[k]));
        m_deleteButtons[k] = new QPushButton(QStringLiteral("Удалить"), tab);
        m_deleteButtons[k]->setObjectName(QString::fromLatin1(kDeleteNames[k]));
        buttons->addWidget(m_addButtons[k]);
        buttons->addWidget(m_editButtons[k]);
        buttons->addWidget(m_deleteButtons[k]);
        buttons->addStretch();
        v->addLayout(buttons);

        auto *g = new QTableWidget(tab);
        g->setObjectName(QString::fromLatin1(kGridNames[k]));
        g->setColumnCount(kind == VisitLineKind::Service ? kServiceColumns : kOtherColumns);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        // A double click opens the line's properties; a cell is edited by typing into it.
        g->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                           | QAbstractItemView::SelectedClicked);
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        // Header clicks go to sortLines instead of the table's built-in sorting. That would move
        // the items alone and break the match between grid rows and list entries.
        g->horizontalHeader()->setSectionsClickable(true);
        g->horizontalHeader()->setSortIndicatorShown(false);
        g->verticalHeader()->hide();
        g->horizontalHeader()->setSectionResizeMode(VisitColumn::Name, QHeaderView::Stretch);
        g->setColumnWidth(VisitColumn::Fixed, 18);
        // Hides ItemId and every column after it. They are still filled by renderRow, so the cells
        // exist although the user can't see them.
        for (int c = VisitColumn::ItemId; c < g->columnCount(); ++c)
            g->setColumnHidden(c, true);
        g->setColumnHidden(VisitColumn::Fixed, true);
        m_grids[k] = g;
        v->addWidget(g);
        pcLines->addTab(tab, LinesTabCaption(kind, 0));

        connect(m_addButtons[k], &QPushButton::clicked, this, [this, kind] { addLinesClick(kind); });
        connect(m_deleteButtons[k], &QPushButton::clicked, this, [this, kind] { deleteLineClick(kind); });
        connect(m_editButtons[k], &QPushButton::clicked, this, [this, kind] { editLineClick(kind); });
        // This signal also fires when code sets an item, not only when the user types;
        // onCellChanged tells the two apart by m_rendering.
        connect(g, &QTableWidget::cellChanged, this,
                [this, kind](int row, int column) { onCellChanged(kind, row, column); });
        connect(g, &QTableWidget::itemSelectionChanged, this, [this] { updateLineButtons(); });
        // editLineClick works on the current row, so the double click counts only when it landed
        // on that row.
        connect(g, &QTableWidget::cellDoubleClicked, this, [this, kind, g](int row, int) {
            if (row >= 0 && g->currentRow() == row)
                editLineClick(kind);
        });
        connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, kind](int column) { sortLines(kind, column); });

        static const char *const menuNames[3] = {"pmServices", "pmProducts", "pmMaterials"};
        static const char *const editItems[3] = {"miEditService", "miEditProduct", "miEditMaterial"};
        static const char *const deleteItems[3] = {"miDeleteService", "miDeleteProduct", "miDeleteMaterial"};
        // The grid is the menu's parent and deletes it together with its actions; the pointers
        // captured below stay valid as long as the grid can send the signal.
        auto *menu = new QMenu(g);
        menu->setObjectName(QString::fromLatin1(menuNames[k]));
        QAction *edit = menu->addAction(QStringLiteral("Изменить кол-во и скидку"), this, [this, kind] { editLineClick(kind); });
        edit->setObjectName(QString::fromLatin1(editItems[k]));
        menu->setDefaultAction(edit);
        QAction *del = menu->addAction(QStringLiteral("Удалить"), this, [this, kind] { deleteLineClick(kind); });
        del->setObjectName(QString::fromLatin1(deleteItems[k]));
        QAction *sep = menu->addSeparator();
        QAction *refresh = menu->addAction(QStringLiteral("Обновить список"), this, [this, kind] { refreshLinesClick(kind); });
        // mid(4) drops the leading "Grid", so "GridServices" gives "miRefreshServices".
        refresh->setObjectName(QStringLiteral("miRefresh%1").arg(QString::fromLatin1(kGridNames[k]).mid(4)));
        m_lineMenus[k] = menu;
        // The menu's state is worked out anew each time it opens. It follows the current row; the
        // click point only decides where the menu appears.
        connect(g, &QWidget::customContextMenuRequested, this, [this, k, g, edit, del, sep, refresh](const QPoint &at) {
            const int row = g->currentRow();
            const bool selected = row >= 0 && !g->selectedItems().isEmpty();
            edit->setEnabled(selected);
            del->setEnabled(selected);
            // A line not stored yet, or changed and not saved, is neither deleted from here nor
            // thrown away by a reload.
            const QString mark = selected && row < m_lines[k].size() ? m_lines[k][row].mark : QString();
            // Without a selection the mark is an empty string, so reloading is still offered on an
            // empty grid, with edit and delete greyed out.
            const bool unsaved = mark == kLineMarkNew || mark == kLineMarkChanged;
            del->setVisible(!unsaved);
            sep->setVisible(!unsaved);
            refresh->setVisible(!unsaved);
            // For a scrolling view the signal gives the point in viewport coordinates; mapping it
            // from the grid itself would shift the menu by the header's height.
            m_lineMenus[k]->popup(g->viewport()->mapToGlobal(at));
        });
    }
    auto *wrap = new QWidget(this);
    auto *v = new QVBoxLayout(wrap);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(pcLines, 1);
    lTotalServices = new QLabel(wrap);
    lTotalServices->setObjectName(QStringLiteral("lTotalServices"));
    lTotalServices->setAlignment(Qt::AlignRight);
    lTotalServices->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(lTotalServices);
    return wrap;
}

// ---- Lines ----

void TClientServicesF::ClearTable()
{
    // Empties the lists and redraws the grids with no rows. The sums and deletedLines are not
    // touched here.
    for (int k = 0; k < 3; ++k) {
        m_lines[k].clear();
        QStringList headers;
        for (const QString &h : VisitGridHeaders(VisitLineKind(k)))
            headers << headerText(h);
        // The mark and duration columns carry no header of their own.
        while (headers.size() < m_grids[k]->columnCount())
            headers << QString();
        m_grids[k]->setHorizontalHeaderLabels(headers);
        renderGrid(VisitLineKind(k));
    }
    setTabCaptions();
}

// Draws one list entry into a grid row that must already exist. Callers set m_rendering first,
// because each setItem fires cellChanged and would otherwise come back as a user's edit.
void TClientServicesF::renderRow(VisitLineKind kind, int row)
{
    QTableWidget *g = m_grids[int(kind)];
    const VisitLine &l = m_lines[int(kind)][row];
    auto set = [&](int column, const QString &text, bool editable = false) {
        auto *item = new QTableWidgetItem(text);
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        // Only price, count and discount are passed as editable, the same three columns
        // editLineCell accepts; a new editable column needs a branch there too.
        if (editable)
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        if (column != VisitColumn::Name && column != VisitColumn::Unit)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table takes ownership of the new item and deletes the one it replaces, so no item
        // pointer for this row may be kept across a redraw.
        g->setItem(row, column, item);
    };
    set(VisitColumn::Fixed, QString());
    set(VisitColumn::Name, l.name);
    set(VisitColumn::Price, MoneyGroupedText(l.price), true);
    set(VisitColumn::Count, numberText(l.count), true);
    set(VisitColumn::Unit, l.unit);
    set(VisitColumn::Discount, QString::number(l.discount), true);
    set(VisitColumn::Total, MoneyGroupedText(l.total()));
    set(VisitColumn::ItemId, QString::number(l.itemId));
    set(VisitColumn::PriceMin, MoneyGroupedText(l.priceMin));
    set(VisitColumn::LineId, QString::number(l.lineId));
    set(VisitColumn::Mark, l.mark);
    if (kind == VisitLineKind::Service) {
        set(VisitColumn::Duration, QString::number(l.duration));
        set(VisitColumn::NoBonus, l.noBonus ? QStringLiteral("-1") : QStringLiteral("0"));
    }
}

// Redraws the whole grid from its list. The guard is a plain flag, not a counter: calling this
// inside another guarded stretch would lift the guard too early.
void TClientServicesF::renderGrid(VisitLineKind kind)
{
    m_rendering = true;
    QTableWidget *g = m_grids[int(kind)];
    g->setRowCount(int(m_lines[int(kind)].size()));
    for (int r = 0; r < g->rowCount(); ++r)
        renderRow(kind, r);
    m_rendering = false;
    // Needed here because a changed row count can leave the grid without a selected line.
    updateLineButtons();
}

void TClientServicesF::updateLineButtons()
{
    for (int k = 0; k < 3; ++k) {
        // Both tests are needed: a table can keep a current row after its selection has been
        // cleared.
        const bool selected = m_grids[k]->currentRow() >= 0 && !m_grids[k]->selectedItems().isEmpty();
        m_deleteButtons[k]->setEnabled(selected);
        m_editButtons[k]->setEnabled(selected);
    }
}

void TClientServicesF::setTabCaptions()
{
    for (int k = 0; k < 3; ++k)
        pcLines->setTabText(k, LinesTabCaption(VisitLineKind(k), int(m_lines[k].size())));
}

// Picked lines go to the end as they come, and an item picked twice makes two lines. An empty pick
// changes nothing and does not enable saving.
void TClientServicesF::appendLines(VisitLineKind kind, const QList<VisitLine> &picked)
{
    if (picked.isEmpty())
        return;
    for (VisitLine l : picked) {
        l.kind = kind;
        l.mark = kLineMarkNew;
        // A zero id means the line is not stored yet. deleteLineClick relies on this to drop such
        // a line without noting it for the save.
        l.lineId = 0;
        m_lines[int(kind)].append(l);
    }
    renderGrid(kind);
    UpdatePriceForClient();
    RefreshTotalPrice(true);
    RefreshBonuses();
    bSave->setEnabled(true);
}

// Picks lines for a client who is already in the database; with no client id it only shows a
// message.
void TClientServicesF::addLinesClick(VisitLineKind kind)
{
    if (ClientID == 0) {
        // Only a typed client that can still be added is worth the advice to add it.
        ShowMsg(m_ctx,
                m_panel->canAddTypedClient() ? QString::fromUtf8(kNoClientTexts[int(kind)])
                                             : QStringLiteral("Вы не указали клиента!"),
                MsgPlain);
        return;
    }
    QList<VisitLine> picked;
    if (kind == VisitLineKind::Service) {
        // Declared outside the if so that a window made here lives until its PickedLines have been
        // copied.
        std::unique_ptr<TServiceF> own;
        if (!servicesWindow)
            own = std::make_unique<TServiceF>(m_ctx, this);
        TServiceF &w = own ? *own : servicesWindow();
        w.StartSelect(ClientDiscount, ClientGender);
        // The dialog's result is not looked at; what counts is the content of PickedLines
        // afterwards.
        runModal(w);
        picked = w.PickedLines;
    } else if (pickMaterialLines) {
        picked = pickMaterialLines(kind, ClientDiscount);
    }
    // If nothing was picked, or no goods picker is plugged in, this returns at once, and the two
    // calls below still refresh the sums.
    appendLines(kind, picked);
    RefreshTotalPrice(true);
    RefreshBonuses();
}

void TClientServicesF::editLineClick(VisitLineKind kind)
{
    QTableWidget *g = m_grids[int(kind)];
    const int row = g->currentRow();
    if (row < 0 || row >= m_lines[int(kind)].size())
        return;
    TEditServiceFromRecordF dialog(m_ctx, this);
    // The dialog edits its own line, and the list takes the result only on acceptance, so
    // cancelling leaves the visit as it was.
    dialog.setLine(m_lines[int(kind)][row], isNewRecord());
    if (runModal(dialog) != QDialog::Accepted)
        return;
    m_lines[int(kind)][row] = dialog.line();
    renderGrid(kind);
    // Puts the selection back on the edited line after the redraw, so the buttons keep acting on
    // it.
    g->selectRow(row);
    RefreshTotalPrice(true);
    RefreshBonuses();
    bSave->setEnabled(true);
}

// Takes the line out of the list and the grid only. A stored line must be put into deletedLines by
// the caller beforehand, or the save will not know about it.
void TClientServicesF::DeleteRow(int row, VisitLineKind kind)
{
    QList<VisitLine> &lines = m_lines[int(kind)];
    if (row < 0 || row >= lines.size())
        return;
    lines.removeAt(row);
    renderGrid(kind);
}

void TClientServicesF::deleteLineClick(VisitLineKind kind)
{
    QTableWidget *g = m_grids[int(kind)];
    const int row = g->currentRow();
    QList<VisitLine> &lines = m_lines[int(kind)];
    if (row < 0 || row >= lines.size())
        return;
    // A stored line is only noted here: the save removes it and gives its stock back, so closing
    // the window without saving keeps it.
    const bool stored = lines[row].lineId != 0;
    if (stored)
        deletedLines.append(lines[row]);
    DeleteRow(row, kind);
    if (stored && kind != VisitLineKind::Service)
        UpdatePriceForClient();
    RefreshTotalPrice(true);
    RefreshBonuses();
    bSave->setEnabled(true);
}

// The new values are tried on local copies, so a refused one leaves the line unchanged. Checks
// cover all three values together: typing 3 as the count of a line with price 500 and discount 10
// validates 3, 500 and 10.
bool TClientServicesF::editLineCell(VisitLineKind kind, int row, int column, const QString &text)
{
    QList<VisitLine> &lines = m_lines[int(kind)];
    if (row < 0 || row >= lines.size())
        return false;
    VisitLine &l = lines[row];
    double price = l.price;
    double count = l.count;
    int discount = l.discount;
    QString refusal;
    if (column == VisitColumn::Price || column == VisitColumn::Count) {
        const std::optional<double> v = ParseDecimalText(text);
        if (!v)
            refusal = QStringLiteral("Введите число");
        else if (column == VisitColumn::Price)
            price = *v;
        else
            count = *v;
    } else if (column == VisitColumn::Discount) {
        const std::optional<int> v = ParseWholeText(text);
        if (!v)
            refusal = QStringLiteral("Введите целое число");
        else
            discount = *v;
    } else {
        // Other columns are turned down without a message or a redraw.
        return false;
    }
    if (refusal.isEmpty())
        refusal = ValidateLineValues(count, price, discount);
    if (!refusal.isEmpty()) {
        ShowMsg(m_ctx, refusal, MsgPlain);
        // The cell still shows the refused text, so the row is drawn again from the unchanged
        // line, guarded so that this does not start another edit.
        m_rendering = true;
        renderRow(kind, row);
        m_rendering = false;
        return false;
    }
    // Writes through the reference into the list; the redraw then shows the values in their usual
    // format along with the new total.
    l = SetServiceRowValues(l, discount, count, price, isNewRecord());
    m_rendering = true;
    renderRow(kind, row);
    m_rendering = false;
    RefreshTotalPrice(true);
    RefreshBonuses();
    bSave->setEnabled(true);
    return true;
}

// Entry point for typed cells. Without the first check, every redraw would feed its own cells back
// into editLineCell.
void TClientServicesF::onCellChanged(VisitLineKind kind, int row, int column)
{
    if (m_rendering)
        return;
    QTableWidgetItem *item = m_grids[int(kind)]->item(row, column);
    if (!item)
        return;
    // text() returns a copy, which matters because editLineCell redraws the row and so deletes
    // this item while the text is in use.
    editLineCell(kind, row, column, item->text());
}

// Without a database the lists stay as they are. Otherwise goods and consumables replace just
// their own list, using the paid flag remembered by the last loadLines.
void TClientServicesF::refreshLinesClick(VisitLineKind kind)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    if (kind == VisitLineKind::Service) {
        loadLines(RecID, m_linesPaid);
    } else {
        const int k = int(kind);
        m_lines[k] = (kind == VisitLineKind::Product ? GetMaterialsForClient(*db, RecID, m_linesPaid, ClientDiscount)
                                                      : GetMaterials2ForClient(*db, RecID, m_linesPaid))
                         .value_or(QList<VisitLine>{});
        renderGrid(kind);
        setTabCaptions();
    }
    RefreshTotalPrice(true);
    RefreshBonuses();
}

// Sorts the list itself and redraws, which keeps row numbers valid for editing and deleting. The
// first click on a column sorts upwards, the next one downwards, then upwards again.
void TClientServicesF::sortLines(VisitLineKind kind, int column)
{
    const int k = int(kind);
    // Must come before m_sortColumn is overwritten, as it compares the click with the previous
    // column. With -1 there, the first click on any column gives false, meaning upwards.
    m_sortDescending[k] = m_sortColumn[k] == column ? !m_sortDescending[k] : false;
    m_sortColumn[k] = column;
    // Numbers are compared as numbers, so a count of 9 comes before 10, which text order would
    // reverse. Columns not listed sort by name.
    auto key = [column](const VisitLine &l) -> std::variant<double, QString> {
        switch (column) {
        case VisitColumn::Price:
            return l.price;
        case VisitColumn::Count:
            return l.count;
        case VisitColumn::Discount:
            return double(l.discount);
        case VisitColumn::Total:
            return l.total();
        case VisitColumn::Unit:
            return l.unit;
        default:
            return l.name;
        }
    };
    const bool down = m_sortDescending[k];
    // Being stable, it keeps equal lines in their earlier order: sorting by name and then by price
    // leaves names ordered within one price. Both directions use a strict comparison, since equal
    // keys must compare as false.
    std::stable_sort(m_lines[k].begin(), m_lines[k].end(), [&](const VisitLine &a, const VisitLine &b) {
        const auto ka = key(a), kb = key(b);
        // Checking one key is enough, because the column alone decides the type and is the same
        // for both lines.
        if (std::holds_alternative<double>(ka)) {
            const double x = std::get<double>(ka), y = std::get<double>(kb);
            return down ? y < x : x < y;
        }
        const int c = QString::localeAwareCompare(std::get<QString>(ka), std::get<QString>(kb));
        return down ? c > 0 : c < 0;
    });
    renderGrid(kind);
    m_grids[k]->horizontalHeader()->setSortIndicatorShown(true);
    m_grids[k]->horizontalHeader()->setSortIndicator(column, down ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Replaces all three lists with the stored lines of the record. ClientDiscount has to be set
// beforehand, as the goods are read with it, and the caller refreshes the sums afterwards.
void TClientServicesF::loadLines(int recordId, bool paid)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    // Remembered so that a later refresh from the menu reads the lines in the same way.
    m_linesPaid = paid;
    m_lines[0] = GetWorksForClient(*db, recordId).value_or(QList<VisitLine>{});
    m_lines[1] = GetMaterialsForClient(*db, recordId, paid, ClientDiscount).value_or(QList<VisitLine>{});
    m_lines[2] = GetMaterials2ForClient(*db, recordId, paid).value_or(QList<VisitLine>{});
    for (int k = 0; k < 3; ++k)
        renderGrid(VisitLineKind(k));
    setTabCaptions();
}

} // namespace velvena
