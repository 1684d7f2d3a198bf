#pragma once

#include <QHeaderView>

class QTableView;

namespace velvena {

// A table's vertical header of row numbers. Qt measures a vertical header anew whenever rows come
// or go, laying out the text of up to two hundred sections each time; an open list that takes one
// more row (the event log as every action is logged) then pays for two hundred rows. Row numbers
// are as wide as their digits, so the measure is taken again only when the count of rows gains or
// loses a digit, or the font or style changes.
class RowNumberHeader : public QHeaderView {
public:
    explicit RowNumberHeader(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    mutable QSize m_hint;
    mutable int m_digits = -1;
};

// Gives the view a RowNumberHeader in place of its own vertical header.
void UseRowNumberHeader(QTableView &view);

} // namespace velvena
