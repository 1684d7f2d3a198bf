#include "TextLimits.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>

namespace velvena {

namespace {
// What QLineEdit takes unless told otherwise.
constexpr int kUnlimitedLineEdit = 32767;
} // namespace

void LimitTextInputs(QWidget *root, std::initializer_list<const QWidget *> except)
{
    if (!root)
        return;
    for (QLineEdit *edit : root->findChildren<QLineEdit *>()) {
        // An editable combo box's edit counts as the combo box.
        const QWidget *owner = edit->parentWidget();
        const bool kept = std::find(except.begin(), except.end(), edit) != except.end()
                          || std::find(except.begin(), except.end(), owner) != except.end();
        if (!kept && edit->maxLength() == kUnlimitedLineEdit)
            edit->setMaxLength(kTextColumnLength);
    }
}

void LimitPlainText(QPlainTextEdit *edit, int maxLength)
{
    if (!edit)
        return;
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxLength] {
        const QString text = edit->toPlainText();
        if (text.size() <= maxLength)
            return;
        // What was just typed or pasted ends at the cursor: the characters past the limit go
        // from there, and the cursor stays at the place of the cut. A text put in whole (the
        // cursor at its start) loses its tail.
        QTextCursor cursor = edit->textCursor();
        const int position = cursor.position();
        const int excess = int(text.size()) - maxLength;
        const int from = position >= excess ? position - excess : maxLength;
        cursor.setPosition(from);
        cursor.setPosition(from + excess, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        edit->setTextCursor(cursor);
    });
}

QWidget *TextColumnDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setMaxLength(kTextColumnLength);
    return editor;
}

} // namespace velvena
