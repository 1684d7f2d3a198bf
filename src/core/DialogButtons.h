#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace velvena {

// The closing row of a dialog: "OK" (the default button, control bOk) and "Отмена" (bCancel),
// pressed to the right. The caller connects them.
QHBoxLayout *MakeOkCancelRow(QWidget *parent, QPushButton *&ok, QPushButton *&cancel);

} // namespace velvena
