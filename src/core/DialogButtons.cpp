/*
 * Builds the two buttons as children of parent and hands them back through the reference
 * parameters; the returned layout has no parent of its own, so the caller must install it.
 */
#include "DialogButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace velvena {

QHBoxLayout *MakeOkCancelRow(QWidget *parent, QPushButton *&ok, QPushButton *&cancel)
{
    ok = new QPushButton(QStringLiteral("OK"), parent);
    ok->setObjectName(QStringLiteral("bOk"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Отмена"), parent);
    cancel->setObjectName(QStringLiteral("bCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

} // namespace velvena
