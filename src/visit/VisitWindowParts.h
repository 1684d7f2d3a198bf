#pragma once

// The visit window's own helpers, shared by the files it is written in; not for other windows.

#include <QString>
#include <QToolButton>

namespace velvena {

inline QToolButton *headerButton(QWidget *parent, const char *name, const QString &glyph, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(glyph);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 15px; padding: 2px 6px; border: none; }"
                                    "QToolButton:hover { background: #3d6fa8; }"
                                    "QToolButton:disabled { color: #8aa6c6; }"));
    return b;
}

} // namespace velvena
