#pragma once

#include <QAction>
#include <QBoxLayout>
#include <QPushButton>
#include <QString>
#include <QToolBar>

namespace velvena {

// List windows find their tool bar actions by objectName (tests and access rights use it), so
// every action is added with its name in one step rather than patched afterwards.
template <typename Receiver, typename Slot>
QAction *AddToolAction(QToolBar *tools, Receiver *receiver, const QString &name, const QString &text, Slot slot)
{
    QAction *a = tools->addAction(text, receiver, slot);
    a->setObjectName(name);
    return a;
}

// The same for a row of push buttons above a window's grid.
inline QPushButton *AddNamedButton(QBoxLayout *row, QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    row->addWidget(b);
    return b;
}

} // namespace velvena
