#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace velvena {

// The look of the day planner and the month schedule: the colours of the rows, the time
// sidebars, the header and footer, the grid lines and the selection. The settings' "Стиль:" list
// (cbPlannerStyle) names one of the styles below; the planners draw with it.
struct PlannerStyle {
    QString name;
    QColor activeRow;       // rows inside the working hours
    QColor inactiveRow;     // rows outside them
    QColor hourLine;        // the line that ends an hour
    QColor rowLine;         // the line between two rows
    QColor sidebar;         // the time sidebars beside working rows
    QColor sidebarInactive; // beside the rows outside them
    QColor sidebarText;     // the times of rows that are not a full hour
    QColor hourText;        // the full hours
    QColor headerTop;       // the header's and footer's gradient
    QColor headerBottom;
    QColor headerText;      // the staff names
    QColor frame;           // column separators and the header's edge
    QColor selection;       // the selected free cells
    QColor selectedBorder;  // the border of the selected visit
    QColor selectedCaption; // the caption band of the selected visit

    bool operator==(const PlannerStyle &) const = default;
};

// The names of the settings' list, in its order: "Windows XP" ... "Office 2016 (Gray)".
QStringList PlannerStyleNames();
// The style of that position of the list; any position outside it gives "Office 2016 (White)",
// the list's default.
PlannerStyle PlannerStyleAt(int index);
inline constexpr int kDefaultPlannerStyle = 10;

// The small pictures that planner texts refer to as <img src="idx:N"> (the visit's description
// with pictures): 2 the phone, 3 the price, 4 a service, 6 a product, 8 the time, 9 the comment.
// Any other number gives a plain dot. `name` is the picture's source ("idx:4"); a name that is
// not of that form gives a null pixmap.
QPixmap PlannerPicture(const QString &name, int size = 12);

} // namespace velvena
