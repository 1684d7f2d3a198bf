/*
 * Decides which columns a table view shows, in what order, under which titles and how wide. The
 * set-up functions filter a fixed list by the ticked menu items; ApplyGridColumns then finds the
 * model column for each entry and arranges the view to match. Model columns are recognised by a
 * field name kept in the header's UserRole, so a model that stores that role can be set up again
 * after its visible headers have become titles.
 */
#include "widgets/GridColumns.h"
#include "widgets/ListCells.h"


#include <QAbstractItemModel>
#include <QHeaderView>
#include <QSet>
#include <QTableView>

namespace velvena {

namespace {

// Keeps the list's order. An entry without a menu item stays in whatever is ticked, and with an
// empty `ticked` such entries are the only ones left.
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

} // namespace

// List order becomes screen order, left to right. The first entry has neither a menu item nor a
// field, so it cannot be unticked and stands for the row numbers.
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
    // Runs before any title is written and leaves remembered names alone: on a second call the
    // display text may already be "Название", which must not replace sname.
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
            // With two model columns called sname, at 1 and 5, services.sname takes 1 and
            // categories.sname, finding 1 used, takes 5.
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
    // Everything is hidden first, so that a column no longer in the list, or not found in the
    // model, does not stay visible.
    for (int c = 0; c < count; ++c)
        view.setColumnHidden(c, true);

    int position = 0;
    for (const GridColumn &col : columns) {
        if (col.field.isEmpty()) {
            vertical->show();
            // Setting the mode goes over every row's section (millions in a whole history), and
            // rows that come later take the mode set last: once is enough.
            if (vertical->count() == 0 || vertical->sectionResizeMode(0) != QHeaderView::Fixed)
                vertical->setSectionResizeMode(QHeaderView::Fixed);
            vertical->setFixedWidth(col.width);
            continue;
        }
        const int c = sourceColumnOf(col.field);
        // The range check also covers a lookup passed in by the caller. A skipped column uses up
        // no position.
        if (c < 0 || c >= count)
            continue;
        used.insert(c);
        view.setColumnHidden(c, false);
        // moveSection takes visual places, which earlier moves shift, so the current one is asked
        // for each time. With model columns id, sname, duration and the list duration, id:
        // duration goes from 2 to 0, then id, by now at 1, stays there.
        header->moveSection(header->visualIndex(c), position++);
        model->setHeaderData(c, Qt::Horizontal, col.header, Qt::DisplayRole);
        view.setColumnWidth(c, col.width);
    }
    FitGridColumns(view);
}

} // namespace velvena
