#pragma once

#include <QString>

class QWidget;

namespace velvena {

// Applies a font family to the whole application: the default font for windows still to come
// and every open window with its controls. Sizes and styles stay. Log tag "ChangeFontGlobal".
void ChangeFontGlobal(const QString &fontName);

// Applies a font family to one window and every control in it that has a font of its own
// (the others inherit it). Sizes and styles stay.
void SetFormFont(QWidget *form, const QString &fontName);

} // namespace velvena
