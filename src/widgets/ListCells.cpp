#include "widgets/ListCells.h"

#include "core/Utils.h"
#include "core/database/SqlDialect.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cmath>

namespace velvena {

namespace {

// The name a model column is known by: the field name remembered at the first set-up (the
// header text then gets the Russian title), else the header text itself.
QString fieldKey(const QAbstractItemModel &m, int column)
{
    const QString remembered = m.headerData(column, Qt::Horizontal, Qt::UserRole).toString();
    return remembered.isEmpty() ? m.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : remembered;
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

void ListCellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant v = index.data(Qt::DisplayRole);
    if (isNumber(v)) {
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        option->text = NumberText(v, isIdentifier(index));
    } else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
        option->text = DisplayText(v);
    }
}

bool ListCellDelegate::isIdentifier(const QModelIndex &index)
{
    const QString key = fieldKey(*index.model(), index.column()).section(QLatin1Char('.'), -1);
    return key.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 || key.endsWith(QLatin1String("_id"));
}

QString NumberText(const QVariant &value, bool identifier)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        if (std::abs(d - std::round(d)) >= 0.005)
            return MoneyGroupedText(d);
        return identifier ? QString::number(qint64(std::llround(d))) : russian.toString(qint64(std::llround(d)));
    }
    return identifier ? value.toString() : russian.toString(value.toLongLong());
}

void FitGridColumns(QTableView &view)
{
    QAbstractItemModel *model = view.model();
    if (!model)
        return;
    // The view's own delegate only: a column with a delegate of its own keeps it.
    if (!dynamic_cast<ListCellDelegate *>(view.itemDelegate())
        && qstrcmp(view.itemDelegate()->metaObject()->className(), "QStyledItemDelegate") == 0)
        view.setItemDelegate(new ListCellDelegate(&view));
    QHeaderView *header = view.horizontalHeader();
    // Qt measures a thousand rows of a column by default, and a hidden grid from its first row on:
    // on a long list (the client base) that laid out a thousand texts per column and read five
    // pages of a paged list from the database. The first screen's rows are what the width is for.
    header->setResizeContentsPrecision(kGridRowsMeasured);
    const QFontMetrics fm(header->font());
    for (int c = 0; c < model->columnCount(); ++c) {
        if (view.isColumnHidden(c))
            continue;
        // Room for the title with the sort arrow, and for what the first rows hold, without
        // letting one long text take the whole width.
        const int title = fm.horizontalAdvance(model->headerData(c, Qt::Horizontal).toString()) + 24;
        const int content = std::min(static_cast<QAbstractItemView &>(view).sizeHintForColumn(c), std::max(view.columnWidth(c) * 2, 240));
        view.setColumnWidth(c, std::max({view.columnWidth(c), title, content}));
    }
}

DateTimeCellDelegate::DateTimeCellDelegate(QObject *parent, bool keepUnreadable)
    : QStyledItemDelegate(parent)
    , m_keepUnreadable(keepUnreadable)
{
}

QString DateTimeCellDelegate::displayText(const QVariant &value, const QLocale &) const
{
    const QDateTime dt = SqlDialect::dateTimeFromDb(value);
    if (dt.isValid())
        return dt.toString(QStringLiteral("dd.MM.yyyy H:mm"));
    return m_keepUnreadable ? value.toString() : QString();
}

MoneyCellDelegate::MoneyCellDelegate(QObject *parent, bool nullAsZero)
    : QStyledItemDelegate(parent)
    , m_nullAsZero(nullAsZero)
{
}

QString MoneyCellDelegate::displayText(const QVariant &value, const QLocale &) const
{
    return value.isNull() && !m_nullAsZero ? QString() : MoneyGroupedText(value.toDouble());
}

void MoneyCellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}

} // namespace velvena
