// What the desktop and the other pages of the main window build their panels from: the page
// colour, named labels, captions and figures, the tinted panels and the birthday lists.
#pragma once

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QString>
#include <QTreeWidget>

namespace velvena {

const char *const kPageStyle = "background: #eef2f5;";

inline QLabel *namedLabel(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

inline QLabel *captionLabel(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #7b8a97; font-size: 11px; background: transparent;"));
    return l;
}

inline QLabel *figureLabel(QWidget *parent, const char *name, int px, const QString &text = QStringLiteral("0"))
{
    QLabel *l = namedLabel(parent, name, text);
    l->setStyleSheet(QStringLiteral("color: #2b3b47; font-size: %1px; font-weight: bold; background: transparent;").arg(px));
    return l;
}

// A tinted panel inside a widget.
inline QFrame *innerPanel(QWidget *parent, const char *name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setAttribute(Qt::WA_StyledBackground);
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: #f4f7f9; border-radius: 4px; }").arg(QString::fromLatin1(name)));
    return f;
}

inline QTreeWidget *birthdayList(QWidget *parent, const char *name, const QString &dateCaption)
{
    auto *t = new QTreeWidget(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setAlternatingRowColors(true);
    t->setColumnCount(5);
    t->setHeaderLabels({QStringLiteral("Клиент"), dateCaption, QStringLiteral("Исполняется"), QStringLiteral("Телефон"),
                        QStringLiteral("ID")});
    t->header()->setStretchLastSection(false);
    t->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    t->header()->setSectionResizeMode(4, QHeaderView::Fixed);
    t->setColumnWidth(1, 120);
    t->setColumnWidth(2, 90);
    t->setColumnWidth(3, 110);
    // The client's id rides along in the last column, out of sight.
    t->setColumnHidden(4, true);
    t->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    return t;
}

} // namespace velvena
