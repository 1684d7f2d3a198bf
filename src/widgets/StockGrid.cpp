/*
 * Sets up a table view over a dataset: which columns show, in what order, under which titles and
 * with what number format. Set-up first hides every column and drops its delegate, then brings
 * back the listed fields, so a repeated call starts from a known state. The two lookups go the
 * other way, from the view's current cell or column back to the dataset's row or field.
 */
#include "widgets/StockGrid.h"

#include "core/database/SqlDataset.h"
#include "core/Utils.h"


#include <QHeaderView>
#include <QAbstractProxyModel>
#include <QSortFilterProxyModel>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableView>

namespace velvena {

namespace {

class NumberDelegate : public QStyledItemDelegate {
public:
    NumberDelegate(bool money, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_money(money)
    {
    }
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        // A null stays blank, while text that cannot be parsed shows as zero.
        if (value.isNull())
            return QString();
        // The grids' models may hand over the shown text ("-10799,5"), which toDouble misreads as 0.
        const double v = value.typeId() == QMetaType::QString ? ParseDecimal(value.toString()).value_or(0)
                                                              : value.toDouble();
        return m_money ? MoneyGroupedText(v) : FormatNumber(v);
    }
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Set after the base call, which would otherwise overwrite it with the model's own
        // alignment.
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }

private:
    bool m_money;
};

} // namespace

void ApplyGridColumns(QTableView &view, const SqlDataset &dataset, const QList<StockGridColumn> &columns)
{
    QAbstractItemModel *model = view.model();
    if (!model || !dataset.isOpen())
        return;
    QHeaderView *header = view.horizontalHeader();
    for (int c = 0; c < model->columnCount(); ++c) {
        view.setColumnHidden(c, true);
        if (QAbstractItemDelegate *d = view.itemDelegateForColumn(c)) {
            view.setItemDelegateForColumn(c, nullptr);
            // Deletes whatever delegate the column had, so one set elsewhere must not be needed
            // afterwards.
            d->deleteLater();
        }
    }
    int position = 0;
    for (const StockGridColumn &gc : columns) {
        // The dataset's field index serves as the model's column number, so proxies in between
        // must keep the column order.
        const int c = dataset.fieldIndex(gc.field);
        if (c < 0)
            continue;
        view.setColumnHidden(c, false);
        model->setHeaderData(c, Qt::Horizontal, gc.title);
        // One delegate per column, owned by the view and replaced at the next set-up.
        if (gc.number)
            view.setItemDelegateForColumn(c, new NumberDelegate(gc.money, &view));
        // Placed columns fill the left end, so later moves leave them alone: with fields A, B, C
        // and the list C, A, the order becomes C, A, B. Unknown fields take no place.
        header->moveSection(header->visualIndex(c), position++);
    }
}

int CurrentDatasetRow(const QTableView &view)
{
    const QModelIndex index = view.currentIndex();
    if (!index.isValid())
        return -1;
    // Through every proxy the grid shows the dataset by (its own headers, the dataset's sorting).
    QModelIndex source = index;
    // Outermost proxy first, since each one maps only its own indexes.
    for (const QAbstractItemModel *m = view.model(); const auto *proxy = qobject_cast<const QAbstractProxyModel *>(m);
         m = proxy->sourceModel())
        source = proxy->mapToSource(source);
    return source.row();
}

QString FieldOfColumn(const SqlDataset &dataset, int column)
{
    return dataset.isOpen() ? dataset.fieldName(column) : QString();
}

} // namespace velvena
