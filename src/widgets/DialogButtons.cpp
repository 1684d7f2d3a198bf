/*
 * Builds a dialog's closing button row; two of the overloads end in the one taking both control
 * names, which creates the buttons and returns a layout not yet installed anywhere.
 */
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
    QHBoxLayout *row = MakeOkCancelRow(parent, ok, cancel, okName, QStringLiteral("bCancel"));
    // False takes back the default flag the call above has just set.
    ok->setDefault(okIsDefault);
    return row;
}

// The last argument's type picks the overload: a plain char literal would convert to bool, not
// QString.
QHBoxLayout *MakeOkCancelRow(QWidget *parent, QPushButton *&ok, QPushButton *&cancel, const QString &okName,
                             const QString &cancelName)
{
    ok = new QPushButton(QStringLiteral("OK"), parent);
    ok->setObjectName(okName);
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Отмена"), parent);
    cancel->setObjectName(cancelName);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

} // namespace velvena
