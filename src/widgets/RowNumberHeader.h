#pragma once

#include <QHeaderView>
#include <QPixmap>

#include <optional>
#include <vector>

class QTableView;

namespace velvena {

// A table's vertical header of row numbers. Qt measures a vertical header anew whenever rows come
// or go, laying out the text of up to two hundred sections each time; an open list that takes one
// more row (the event log as every action is logged) then pays for two hundred rows. Row numbers
// are as wide as their digits, so the measure is taken again only when the count of rows gains or
// loses a digit, or the font or style changes.
//
// Qt also paints the whole header again at every row added, though rows added below the shown
// ones change none of its pixels. The header keeps its last picture with everything it shows
// (the sections in sight, their texts and selection, the window's state) and draws the picture
// while those are the same.
class RowNumberHeader : public QHeaderView {
public:
    explicit RowNumberHeader(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Section {
        int logical, position, size;
        QString text;
        bool partlySelected, selected;
        bool operator==(const Section &) const = default;
    };
    struct Look {
        QSize size;
        qreal pixelRatio = 1;
        int offset = 0;
        bool enabled = false, active = false, first = false, last = false;
        int alignment = 0, elide = 0;
        std::vector<Section> sections; // those in sight, and one more on each side for its selection
        bool operator==(const Look &) const = default;
    };
    // What a paint would show now; nothing while the pointer is over the header or a button is
    // down (the hovered or pressed section is drawn apart), or when the header's background is
    // not its own to fill.
    std::optional<Look> lookNow() const;
    void forgetPicture();

    mutable QSize m_hint;
    mutable int m_digits = -1;
    QPixmap m_picture;
    Look m_pictureLook;
    std::optional<Look> m_lastLook; // of the last paint of the whole header
    bool m_pictureWanted = false;
    bool m_drawing = false;
};

// Gives the view a RowNumberHeader in place of its own vertical header.
void UseRowNumberHeader(QTableView &view);

} // namespace velvena
