#pragma once

class QHBoxLayout;
class QPushButton;
class QString;
class QWidget;

namespace velvena {

// The closing row of a dialog: "OK" (the default button, control bOk) and "Отмена" (bCancel),
// pressed to the right. The caller connects them.
QHBoxLayout *MakeOkCancelRow(QWidget *parent, QPushButton *&ok, QPushButton *&cancel);
// The same row for the dialogs whose OK has another control name, or where Enter must stay with
// the focused button instead of going to OK.
QHBoxLayout *MakeOkCancelRow(QWidget *parent, QPushButton *&ok, QPushButton *&cancel, const QString &okName,
                             bool okIsDefault);
// The same row, OK the default button, for the dialogs whose two buttons both have other control
// names.
QHBoxLayout *MakeOkCancelRow(QWidget *parent, QPushButton *&ok, QPushButton *&cancel, const QString &okName,
                             const QString &cancelName);

} // namespace velvena
