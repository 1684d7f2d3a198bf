#pragma once

#include <QStyledItemDelegate>

class QTableView;
class QVariant;
class QString;

namespace velvena {

// How a list shows what its model holds: numbers right-aligned with their digits grouped
// (identifiers excepted) and kopecks with a decimal comma, dates the Russian way. A window's own
// delegate for a whole grid derives from it, so that FitGridColumns keeps it.
class ListCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    static bool isIdentifier(const QModelIndex &index);
};

// A date and time in a list as "dd.MM.yyyy H:mm", whether the engine hands it over as text or as a
// date-time. A value that is no date-time shows as nothing, or as it is when `keepUnreadable`.
class DateTimeCellDelegate : public QStyledItemDelegate {
public:
    explicit DateTimeCellDelegate(QObject *parent, bool keepUnreadable = false);
    QString displayText(const QVariant &value, const QLocale &locale) const override;

private:
    bool m_keepUnreadable;
};

// Money in a list: digit groups and two decimals, to the right. A Null sum shows as nothing, or as
// "0,00" when `nullAsZero`.
class MoneyCellDelegate : public QStyledItemDelegate {
public:
    explicit MoneyCellDelegate(QObject *parent, bool nullAsZero = false);
    QString displayText(const QVariant &value, const QLocale &locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    bool m_nullAsZero;
};

// Gives a list the program's way of showing cells (numbers right-aligned and grouped by
// thousands, dates as dd.MM.yyyy) and widens every shown column to its title and its first
// rows. Call it again after the model is refilled.
void FitGridColumns(QTableView &view);

// How many rows a grid's column widths are measured on: a full screen of rows, however long the
// list (QHeaderView::setResizeContentsPrecision).
constexpr int kGridRowsMeasured = 50;

// A number as lists show it: digits grouped by thousands ("317 327 900"), a fraction as money
// ("1 250,50"); an identifier without grouping.
QString NumberText(const QVariant &value, bool identifier = false);

} // namespace velvena
