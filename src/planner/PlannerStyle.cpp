/*
 * Keeps a table of colours for the planner styles, turns one row of it into the PlannerStyle the
 * caller draws with, and paints small pictures from vector shapes. A style is chosen by position:
 * the names are handed out in table order, and the same position given to PlannerStyleAt() selects
 * that row. The pictures share nothing with the styles; a call parses the picture's name, draws on
 * a transparent pixmap and returns it without keeping a copy.
 */
#include "PlannerStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace velvena {

namespace {

// Takes a colour as 0xRRGGBB and gives it opaque: 0x316AC5 becomes red 49, green 106, blue 197.
QColor rgb(unsigned v) { return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

// The table rows below fill these fields by position, and the colours are all plain unsigned
// numbers, so fields put in another order would still compile and silently swap colours.
struct Colours {
    const char *name;
    unsigned activeRow, inactiveRow, hourLine, rowLine, sidebar, sidebarInactive, sidebarText, hourText, headerTop,
        headerBottom, headerText, frame, selection, selectedBorder, selectedCaption;
};

// Each style imitates the colours its name stands for; "Office 2016 (White)" is the planner as
// it was designed.
const Colours kStyles[] = {
    {"Windows XP", 0xFFFFFF, 0xF1EFE2, 0xACA899, 0xE7E4D6, 0xF1EFE2, 0xE3E0D0, 0x7D7A6C, 0x2E2C24, 0xFCFCFE,
     0xE3E0D0, 0x1E1E1E, 0xACA899, 0x316AC5, 0x0A246A, 0xA6C1EA},
    {"Windows Vista", 0xFFFFFF, 0xEEF2F8, 0xA7B6CC, 0xE2E8F0, 0xF3F6FA, 0xE4EAF2, 0x6F7D90, 0x243040, 0xFDFEFF,
     0xDCE4EF, 0x1B2533, 0xA0AFC3, 0x3D8EE0, 0x2A6AB6, 0xBCD8F5},
    {"Windows 7", 0xFFFFFF, 0xEDF2F9, 0x9DB0CB, 0xDEE6F1, 0xF1F5FB, 0xE1E9F4, 0x6A7A92, 0x1E2B3C, 0xFDFEFF,
     0xD6E2F2, 0x1E395B, 0x8EA3C0, 0x3399FF, 0x26A0DA, 0xC4E0FA},
    {"Windows 8", 0xFFFFFF, 0xF0F0F0, 0xC6C6C6, 0xE8E8E8, 0xF5F5F5, 0xE6E6E6, 0x777777, 0x262626, 0xF0F0F0,
     0xF0F0F0, 0x1F1F1F, 0xABABAB, 0x3399FF, 0x0066CC, 0xCCE4F7},
    {"Windows 10", 0xFFFFFF, 0xF2F2F2, 0xD0D0D0, 0xEBEBEB, 0xFFFFFF, 0xF0F0F0, 0x7A7A7A, 0x1A1A1A, 0xFFFFFF,
     0xFFFFFF, 0x000000, 0xD9D9D9, 0x0078D7, 0x0078D7, 0xCCE8FF},
    {"Office 2007 (Luna)", 0xFFFFFF, 0xE6EEF8, 0x8DB2E3, 0xD5E4F5, 0xE3EFFF, 0xCCDDF4, 0x4C6D99, 0x15428B, 0xE3EFFF,
     0xAFD2FF, 0x15428B, 0x6593CF, 0xFFD35C, 0xE69A2E, 0xFFE7A2},
    {"Office 2007 (Obsidian)", 0xFFFFFF, 0xE2E2E2, 0x8C8C8C, 0xDADADA, 0xEBEBEB, 0xD3D3D3, 0x5A5A5A, 0x1E1E1E,
     0x7D7D7D, 0x464646, 0xFFFFFF, 0x474747, 0xFFD35C, 0xE69A2E, 0xFFE7A2},
    {"Office 2007 (Silver)", 0xFFFFFF, 0xEBECF0, 0xA5A9B3, 0xE2E3E8, 0xF3F3F6, 0xE0E1E6, 0x666B77, 0x2C2F36,
     0xF8F8FA, 0xC7C9D0, 0x2C2F36, 0x9FA3AC, 0xFFD35C, 0xE69A2E, 0xFFE7A2},
    {"Office 2010 (Blue)", 0xFFFFFF, 0xE9EFF7, 0x9FB5D2, 0xDCE5F1, 0xEDF2FA, 0xDAE4F1, 0x5B7191, 0x1E395B, 0xEDF2FA,
     0xC9D9ED, 0x1E395B, 0x8BA0BC, 0xFCE48A, 0xE3A83B, 0xFDEFB4},
    {"Office 2013 (White)", 0xFFFFFF, 0xF3F3F3, 0xD4D4D4, 0xECECEC, 0xFFFFFF, 0xF3F3F3, 0x777777, 0x262626, 0xFFFFFF,
     0xFFFFFF, 0x2B579A, 0xD4D4D4, 0x9DC3E6, 0x2B579A, 0xCDE6F7},
    {"Office 2016 (White)", 0xFFFFFF, 0xECEFF3, 0xC9CFD8, 0xE6E9EE, 0xF6F7F9, 0xE9ECF0, 0x7A828E, 0x303640, 0xFAFBFC,
     0xE4E8EE, 0x222830, 0xB8C0CC, 0x5A9BE6, 0x1F5FB0, 0xA9CBF2},
    {"Office 2016 (Gray)", 0xF7F7F7, 0xD4D4D4, 0xA6A6A6, 0xDEDEDE, 0xE6E6E6, 0xD0D0D0, 0x5F5F5F, 0x1F1F1F, 0xE6E6E6,
     0xD0D0D0, 0x262626, 0xABABAB, 0x5A9BE6, 0x444444, 0xB6CCE8},
};
// Counted from the table, so a new row is in range at once. The default is a fixed position,
// though: a row inserted above it would make another style the default.
constexpr int kStyleCount = int(sizeof(kStyles) / sizeof(kStyles[0]));

} // namespace

QStringList PlannerStyleNames()
{
    QStringList names;
    for (const Colours &c : kStyles)
        names << QString::fromUtf8(c.name);
    return names;
}

PlannerStyle PlannerStyleAt(int index)
{
    // The index is checked before the table is read: with twelve rows, -1 and 12 both lead to the
    // default row.
    const Colours &c = kStyles[index >= 0 && index < kStyleCount ? index : kDefaultPlannerStyle];
    PlannerStyle s;
    s.name = QString::fromUtf8(c.name);
    s.activeRow = rgb(c.activeRow);
    s.inactiveRow = rgb(c.inactiveRow);
    s.hourLine = rgb(c.hourLine);
    s.rowLine = rgb(c.rowLine);
    s.sidebar = rgb(c.sidebar);
    s.sidebarInactive = rgb(c.sidebarInactive);
    s.sidebarText = rgb(c.sidebarText);
    s.hourText = rgb(c.hourText);
    s.headerTop = rgb(c.headerTop);
    s.headerBottom = rgb(c.headerBottom);
    s.headerText = rgb(c.headerText);
    s.frame = rgb(c.frame);
    s.selection = rgb(c.selection);
    // The table holds no alpha, so it is set here: 110 of 255 is about 43 percent, which lets what
    // lies beneath the selection show through.
    s.selection.setAlpha(110);
    s.selectedBorder = rgb(c.selectedBorder);
    s.selectedCaption = rgb(c.selectedCaption);
    return s;
}

QPixmap PlannerPicture(const QString &name, int size)
{
    // Compiled once, on the first call. The pattern is anchored at both ends, so "idx:4" passes
    // while "idx:" and "idx:4a" do not; blanks around the name are trimmed first.
    static const QRegularExpression form(QStringLiteral("^idx:(\\d+)$"));
    const QRegularExpressionMatch m = form.match(name.trimmed());
    if (!m.hasMatch() || size < 4)
        return QPixmap();
    // A number too large for an int converts to 0, which has no picture of its own and ends at the
    // dot.
    const int index = m.captured(1).toInt();

    QPixmap pix(size, size);
    // A new pixmap's pixels are undefined until filled, and the shapes leave the corners
    // untouched.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 12.0, size / 12.0); // every picture is drawn on a 12 x 12 grid
    // Fills get no outline. A picture that needs strokes sets its pen after its fills, so the pen
    // does not edge them.
    p.setPen(Qt::NoPen);
    switch (index) {
    case 2: { // the phone: a handset
        p.setBrush(QColor(0x2E, 0x8B, 0x57));
        p.drawRoundedRect(QRectF(3, 0.5, 6, 11), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.2, 2, 3.6, 6));
        p.drawEllipse(QPointF(6, 9.6), 0.8, 0.8);
        break;
    }
    case 3: { // the price: a coin
        p.setBrush(QColor(0xD9, 0x9A, 0x06));
        p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
        p.setBrush(QColor(0xFF, 0xD5, 0x4F));
        p.drawEllipse(QRectF(2.2, 2.2, 7.6, 7.6));
        p.setPen(QPen(QColor(0xA8, 0x74, 0x00), 1.3));
        p.drawLine(QPointF(6, 3.6), QPointF(6, 8.4));
        break;
    }
    case 4: { // a service: a blue diamond with a light centre
        QPainterPath d;
        d.moveTo(6, 0.5);
        d.lineTo(11.5, 6);
        d.lineTo(6, 11.5);
        d.lineTo(0.5, 6);
        d.closeSubpath();
        p.setBrush(QColor(0x2F, 0x6F, 0xD0));
        p.drawPath(d);
        p.setBrush(QColor(0xBF, 0xD6, 0xF6));
        p.drawEllipse(QPointF(6, 6), 1.8, 1.8);
        break;
    }
    case 6: { // a product: a shopping bag
        p.setBrush(QColor(0xE0, 0x6C, 0x1F));
        p.drawRoundedRect(QRectF(1, 4, 10, 7.5), 1, 1);
        p.setPen(QPen(QColor(0xE0, 0x6C, 0x1F), 1.2));
        p.setBrush(Qt::NoBrush);
        // Angles count in sixteenths of a degree, anticlockwise from three o'clock, so this is the
        // upper half of the ellipse. Its ends lie at y 4, the top edge of the bag.
        p.drawArc(QRectF(3.5, 1, 5, 6), 0, 180 * 16);
        break;
    }
    case 8: { // the time: a clock face
        p.setBrush(QColor(0x5B, 0x4C, 0xB8));
        p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1.8, 1.8, 8.4, 8.4));
        p.setPen(QPen(QColor(0x5B, 0x4C, 0xB8), 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(6, 3));
        p.drawLine(QPointF(6, 6), QPointF(8.2, 7.2));
        break;
    }
    case 9: { // the comment: a speech bubble
        QPainterPath b;
        b.addRoundedRect(QRectF(0.5, 1, 11, 7.5), 2, 2);
        // The tail starts inside the body, at y 8 where the body reaches 8.5, so the two subpaths
        // cross; simplified() merges them before the fill.
        b.moveTo(3, 8);
        b.lineTo(2.5, 11.5);
        b.lineTo(6, 8);
        b.closeSubpath();
        p.setBrush(QColor(0x6B, 0x7A, 0x8C));
        p.drawPath(b.simplified());
        p.setBrush(Qt::white);
        for (double x : {3.5, 6.0, 8.5})
            p.drawEllipse(QPointF(x, 4.7), 0.8, 0.8);
        break;
    }
    default:
        p.setBrush(QColor(0x6B, 0x7A, 0x8C));
        p.drawEllipse(QPointF(6, 6), 2.5, 2.5);
        break;
    }
    return pix;
}

} // namespace velvena
