#pragma once

#include "core/database/Schema.h"

#include <QStyledItemDelegate>

#include <initializer_list>

class QPlainTextEdit;
class QWidget;

namespace velvena {

// Inputs bound to a text column take no more than the column holds, on either engine, so that a
// save never fails (or, on SQLite, quietly keeps more than MariaDB would) over a long text: the
// user meets the limit while typing.

// Every one-line edit under `root` (editable combo boxes included) that still takes any length
// gets the length of a text column. A window calls it once its edits exist; `except` keeps the
// edits bound to a long-text column as they are. An edit that is no column's (a search, a
// number) loses nothing it could use.
void LimitTextInputs(QWidget *root, std::initializer_list<const QWidget *> except = {});

// A multi-line edit bound to a text column: what goes beyond `maxLength`, typed or pasted, is
// cut at once, and the cursor stays where the user was typing.
void LimitPlainText(QPlainTextEdit *edit, int maxLength = kTextColumnLength);

// The editor of a grid whose cells are typed into a text column: it takes no more either.
class TextColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace velvena
