#include "widgets/GridColumns.h"

#include "core/Utils.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QHeaderView>
#include <QLocale>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cmath>

namespace velvena {

namespace {

QList<GridColumn> chosen(const QList<GridColumn> &all, const MenuItemTicked &ticked)
{
    QList<GridColumn> out;
    for (const GridColumn &c : all)
        if (c.menuItem.isEmpty() || (ticked && ticked(c.menuItem)))
            out.append(c);
    return out;
}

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

// How a list shows what its model holds: numbers right-aligned with their digits grouped
// (identifiers excepted) and kopecks with a decimal comma, dates the Russian way.
class ListCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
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

private:
    static bool isIdentifier(const QModelIndex &index)
    {
        const QString key = fieldKey(*index.model(), index.column()).section(QLatin1Char('.'), -1);
        return key.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 || key.endsWith(QLatin1String("_id"));
    }
};

} // namespace

QString NumberText(const QVariant &value, bool identifier)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        if (std::abs(d - std::round(d)) >= 0.005)
            return MoneyDisplayText(d);
        return identifier ? QString::number(qint64(std::llround(d))) : russian.toString(qint64(std::llround(d)));
    }
    return identifier ? value.toString() : russian.toString(value.toLongLong());
}

QList<GridColumn> SetupServicesGridColumns(const MenuItemTicked &ticked)
{
    static const QList<GridColumn> all = {
        {QString(), QStringLiteral("№"), QString(), 30},
        {QStringLiteral("miColID"), QStringLiteral("ID"), QStringLiteral("services.id"), 35},
        {QStringLiteral("miColName"), QStringLiteral("Название"), QStringLiteral("services.sname"), 240},
        {QStringLiteral("miColDuration"), QStringLiteral("Время"), QStringLiteral("duration"), 50},
        {QStringLiteral("miColPrice"), QStringLiteral("Стоимость"), QStringLiteral("sprice"), 70},
        {QStringLiteral("miColPriceMin"), QStringLiteral("Стоимость (от)"), QStringLiteral("pricemin"), 85},
        {QStringLiteral("miColCategory"), QStringLiteral("Категория"), QStringLiteral("categories.sname"), 130},
        {QStringLiteral("miColOrder"), QStringLiteral("Порядок"), QStringLiteral("services.sortorder"), 50},
        {QStringLiteral("miColGender"), QStringLiteral("Услуга по полу"), QStringLiteral("gender_service"), 110},
    };
    return chosen(all, ticked);
}

QList<GridColumn> SetupClientsGridColumns(const MenuItemTicked &ticked)
{
    static const QList<GridColumn> all = {
        {QString(), QStringLiteral("№"), QString(), 23},
        {QStringLiteral("miColID"), QStringLiteral("ID"), QStringLiteral("id"), 35},
        {QStringLiteral("miColName"), QStringLiteral("ФИО"), QStringLiteral("sname"), 210},
        {QStringLiteral("miColPhone"), QStringLiteral("Телефон"), QStringLiteral("telephone"), 88},
        {QStringLiteral("miColAddress"), QStringLiteral("Адрес"), QStringLiteral("adress"), 143},
        {QStringLiteral("miColDiscount"), QStringLiteral("Скидка (%)"), QStringLiteral("discount"), 66},
        {QStringLiteral("miColBirthday"), QStringLiteral("Дата рождения"), QStringLiteral("birthday"), 90},
        {QStringLiteral("miColBonuses"), QStringLiteral("Бонусы"), QStringLiteral("bonuses"), 66},
        {QStringLiteral("miColLastVisite"), QStringLiteral("Последний визит"), QStringLiteral("lastvisite"), 110},
        {QStringLiteral("miColComment"), QStringLiteral("Комментарий"), QStringLiteral("comment"), 158},
    };
    return chosen(all, ticked);
}

void ApplyGridColumns(QTableView &view, const QList<GridColumn> &columns,
                      std::function<int(const QString &field)> sourceColumnOf)
{
    QAbstractItemModel *model = view.model();
    if (!model)
        return;
    const int count = model->columnCount();
    for (int c = 0; c < count; ++c)
        if (model->headerData(c, Qt::Horizontal, Qt::UserRole).toString().isEmpty())
            model->setHeaderData(c, Qt::Horizontal, model->headerData(c, Qt::Horizontal, Qt::DisplayRole),
                                 Qt::UserRole);

    QSet<int> used;
    if (!sourceColumnOf) {
        // An exact name wins over a match by the part after the table name, and a model column
        // serves one grid column only ("services.sname" and "categories.sname" both end in sname).
        sourceColumnOf = [model, count, &used](const QString &field) {
            for (int c = 0; c < count; ++c)
                if (!used.contains(c) && fieldKey(*model, c).compare(field, Qt::CaseInsensitive) == 0)
                    return c;
            const QString bare = field.section(QLatin1Char('.'), -1);
            for (int c = 0; c < count; ++c)
                if (!used.contains(c) && fieldKey(*model, c).compare(bare, Qt::CaseInsensitive) == 0)
                    return c;
            return -1;
        };
    }

    QHeaderView *vertical = view.verticalHeader();
    vertical->hide();
    QHeaderView *header = view.horizontalHeader();
    for (int c = 0; c < count; ++c)
        view.setColumnHidden(c, true);

    int position = 0;
    for (const GridColumn &col : columns) {
        if (col.field.isEmpty()) {
            vertical->show();
            vertical->setSectionResizeMode(QHeaderView::Fixed);
            vertical->setFixedWidth(col.width);
            continue;
        }
        const int c = sourceColumnOf(col.field);
        if (c < 0 || c >= count)
            continue;
        used.insert(c);
        view.setColumnHidden(c, false);
        header->moveSection(header->visualIndex(c), position++);
        model->setHeaderData(c, Qt::Horizontal, col.header, Qt::DisplayRole);
        view.setColumnWidth(c, col.width);
    }
    FitGridColumns(view);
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

} // namespace velvena
