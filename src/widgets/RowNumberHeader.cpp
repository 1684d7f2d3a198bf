#include "RowNumberHeader.h"

#include <QEvent>
#include <QTableView>

namespace velvena {

RowNumberHeader::RowNumberHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}

QSize RowNumberHeader::sizeHint() const
{
    const int digits = int(QString::number(count()).size());
    if (!m_hint.isValid() || digits != m_digits) {
        m_hint = QHeaderView::sizeHint();
        m_digits = digits;
    }
    return m_hint;
}

void RowNumberHeader::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_hint = QSize();
    QHeaderView::changeEvent(event);
}

void UseRowNumberHeader(QTableView &view)
{
    auto *header = new RowNumberHeader(&view);
    // A table's own vertical header is clickable and highlights the current row's section.
    header->setSectionsClickable(true);
    header->setHighlightSections(true);
    view.setVerticalHeader(header);
}

} // namespace velvena
