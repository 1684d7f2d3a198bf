/*
 * Spares a vertical header repeated work by keeping its size hint and a picture of its whole
 * viewport. Each paint compares lookNow() with the Look stored beside the picture, then either
 * copies the picture or lets QHeaderView draw. Whatever affects the pixels but is not recorded in
 * Look, such as fonts, palette or section icons, has to reach forgetPicture(), or an outdated
 * picture would stay on the screen.
 */
#include "RowNumberHeader.h"

#include <QEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QPainter>
#include <QTableView>
#include <QTimer>

namespace velvena {

RowNumberHeader::RowNumberHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}

QSize RowNumberHeader::sizeHint() const
{
    const int digits = int(QString::number(count()).size());
    // Going from 99 to 100 rows measures anew; from 100 to 999 the kept hint serves.
    if (!m_hint.isValid() || digits != m_digits) {
        m_hint = QHeaderView::sizeHint();
        m_digits = digits;
    }
    return m_hint;
}

void RowNumberHeader::setModel(QAbstractItemModel *model)
{
    QHeaderView::setModel(model);
    forgetPicture();
    if (!model)
        return;
    // Fonts, colours or icons of the sections change without their texts.
    connect(model, &QAbstractItemModel::headerDataChanged, this, &RowNumberHeader::forgetPicture);
    connect(model, &QAbstractItemModel::modelReset, this, &RowNumberHeader::forgetPicture);
    connect(model, &QAbstractItemModel::layoutChanged, this, &RowNumberHeader::forgetPicture);
}

void RowNumberHeader::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_hint = QSize();
    forgetPicture(); // a font, a palette, a style or the enabled state
    QHeaderView::changeEvent(event);
}

void RowNumberHeader::forgetPicture()
{
    m_picture = QPixmap();
    // Dropping the last look also cancels a picture already queued, as its comparison with an
    // empty m_lastLook fails.
    m_lastLook.reset();
}

std::optional<RowNumberHeader::Look> RowNumberHeader::lookNow() const
{
    const QWidget *vp = viewport();
    if (!vp->autoFillBackground() || vp->underMouse() || QGuiApplication::mouseButtons() != Qt::NoButton)
        return std::nullopt;
    Look look;
    look.size = vp->size();
    look.pixelRatio = vp->devicePixelRatioF();
    look.offset = offset();
    look.enabled = isEnabled();
    look.active = window()->isActiveWindow();
    look.alignment = int(defaultAlignment());
    look.elide = int(textElideMode());
    const int n = count();
    if (n == 0 || !model())
        return look;
    int first = visualIndexAt(0);
    // Gives -1 when the rows end above the bottom edge; the last section then counts as the last
    // in sight.
    int last = visualIndexAt(vp->height() - 1);
    if (first < 0)
        first = n; // every section above the view
    if (last < 0)
        last = n - 1;
    look.first = first == 0;
    look.last = last == n - 1;
    const QItemSelectionModel *selection = selectionModel();
    // Hidden sections are left out, and the bounds keep the extra neighbour within 0 to n - 1.
    for (int visual = std::max(0, first - 1); visual <= std::min(n - 1, last + 1); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical))
            continue;
        Section s{logical, sectionViewportPosition(logical), sectionSize(logical),
                  model()->headerData(logical, orientation(), Qt::DisplayRole).toString(), false, false};
        if (selection) {
            s.partlySelected = selection->rowIntersectsSelection(logical, rootIndex());
            s.selected = selection->isRowSelected(logical, rootIndex());
        }
        look.sections.push_back(std::move(s));
    }
    return look;
}

void RowNumberHeader::paintEvent(QPaintEvent *event)
{
    // Set while grab() renders the viewport, which comes back into this method: that paint must
    // draw the real header, neither copying a picture nor queueing another.
    if (m_drawing) {
        QHeaderView::paintEvent(event);
        return;
    }
    std::optional<Look> look = lookNow();
    if (look && !m_picture.isNull() && m_pictureLook == *look) {
        QPainter p(viewport());
        p.setClipRegion(event->region());
        p.drawPixmap(0, 0, m_picture);
        return;
    }
    QHeaderView::paintEvent(event);
    // The picture is taken when the header was drawn whole twice alike, after the paint: a
    // picture cannot be drawn from inside a paint, and a header being scrolled changes at every
    // step.
    const bool whole = event->region().contains(viewport()->rect());
    if (look && whole && m_lastLook == look && !m_pictureWanted) {
        m_pictureWanted = true;
        QTimer::singleShot(0, this, [this] {
            m_pictureWanted = false;
            std::optional<Look> now = lookNow();
            // The header may have changed between the paint and this call; then no picture is
            // taken, and a later pair of equal paints asks again.
            if (!now || !(now == m_lastLook))
                return;
            m_drawing = true;
            m_picture = viewport()->grab();
            m_drawing = false;
            m_pictureLook = std::move(*now);
        });
    }
    // A partial paint leaves the last look alone, since it does not show the whole header.
    if (whole)
        m_lastLook = std::move(look);
}

// Call it before adjusting the view's vertical header: section sizes and other settings belong to
// the header being replaced and are not carried over.
void UseRowNumberHeader(QTableView &view)
{
    auto *header = new RowNumberHeader(&view);
    // A table's own vertical header is clickable and highlights the current row's section.
    header->setSectionsClickable(true);
    header->setHighlightSections(true);
    view.setVerticalHeader(header);
}

} // namespace velvena
