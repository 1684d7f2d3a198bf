#include "widgets/DialogButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace velvena {

QHBoxLayout *MakeOkCancelRow(QWidget *parent, QPushButton *&ok, QPushButton *&cancel)
{
    return MakeOkCancelRow(parent, ok, cancel, QStringLiteral("bOk"), true);
}

QHBoxLayout *MakeOkCancelRow(QWidget *parent, QPushButton *&ok, QPushButton *&cancel, const QString &okName,
                             bool okIsDefault)
{
    ok = new QPushButton(QStringLiteral("OK"), parent);
    ok->setObjectName(okName);
    if (okIsDefault)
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
