/*
 * Builds, fills, saves and removes the salon's own inputs on a client card.
 * CreateAdditionalFieldsForClient turns the active definitions into inputs that carry the field
 * id, and the other card functions find them again by that mark, with no list kept. So the inputs
 * must exist before values are loaded or saved, and a rebuild has to remove the old ones first, as
 * creating does not look for them. SetAdditionalField needs no card and writes one value straight
 * to the table.
 */
#include "AdditionalFieldsControl.h"

#include "ClientCard.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/database/QueryCore.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSpinBox>
#include <QSqlQuery>

namespace velvena {

namespace {

const char *kTag = "tag";
const char *kLabel = "fieldLabel";
constexpr int kGap = 25;
constexpr int kLabelIndent = 5;

// The container is made on first use and then belongs to the scroll area. The area does not resize
// it, so the size set at the end of CreateAdditionalFieldsForClient decides how far the fields
// scroll.
QWidget *fieldBox(TAddClientF &card)
{
    QScrollArea *box = card.ScrollBoxAddFields;
    if (!box->widget()) {
        auto *inner = new QWidget;
        inner->setObjectName(QStringLiteral("AddFieldsContainer"));
        box->setWidget(inner);
        box->setWidgetResizable(false);
    }
    return box->widget();
}

// Searches the whole card, so the card's own edits must not carry a non-zero "tag". A missing
// property reads as 0, which also keeps out the line edit inside a spin box.
QList<QWidget *> fieldInputs(TAddClientF &card)
{
    QList<QWidget *> inputs;
    for (QWidget *w : card.findChildren<QWidget *>())
        if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QSpinBox *>(w)) && w->property(kTag).toInt() != 0)
            inputs << w;
    return inputs;
}

} // namespace

void CreateAdditionalFieldsForClient(TAddClientF &card)
{
    ScopedTimer timer(QStringLiteral("CreateAdditionalFieldsForClient"));
    T_DB *db = card.context().db();
    if (!db)
        return;
    DbQuery q(*db, QStringLiteral("CreateAdditionalFieldsForClient"));
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT id, field_name, field_desc, field_type, field_default FROM add_fields "
                               "WHERE active <> 0 AND field_table = 1 ORDER BY sortorder, id"),
                {}, &r))
        return;
    QWidget *box = fieldBox(card);
    int top = kGap;
    int width = card.AddFieldEditWidth > 0 ? card.AddFieldEditWidth : 250;
    while (r.next()) {
        const int type = r.value(3).toInt();
        QWidget *input = nullptr;
        if (type == 1) {
            auto *edit = new QLineEdit(box);
            edit->setPlaceholderText(r.value(4).toString());
            edit->setFixedWidth(width);
            input = edit;
        } else if (type == 2) {
            auto *spin = new QSpinBox(box);
            // Must come before setValue: a spin box starts with the range 0 to 99 and would cut a
            // default of 500 to 99.
            spin->setRange(-999999999, 999999999);
            bool ok = false;
            const int value = r.value(4).toString().trimmed().toInt(&ok);
            spin->setValue(ok ? value : 0);
            spin->setFixedWidth(card.AddFieldSpinEditWidth > 0 ? card.AddFieldSpinEditWidth : 100);
            input = spin;
        } else {
            continue;
        }
        input->setObjectName(QStringLiteral("eAddField%1").arg(r.value(0).toInt()));
        input->setProperty(kTag, r.value(0).toInt());
        input->setToolTip(r.value(2).toString());
        auto *label = new QLabel(r.value(1).toString(), box);
        label->adjustSize();
        // A QPointer turns null if the label is deleted first, so removing the input later does
        // not delete it twice.
        input->setProperty(kLabel, QVariant::fromValue(QPointer<QLabel>(label)));
        // The label sits above its input; the gap is kept between one input and the next label.
        label->move(card.AddFieldEditLeft + kLabelIndent, top);
        input->move(card.AddFieldEditLeft, top + label->height());
        input->show();
        label->show();
        // With a label 16 high and an input 24 high, the first label is at 25, its input at 41 and
        // the next label at 41 + 24 + 25 = 90.
        top = input->y() + input->sizeHint().height() + kGap;
    }
    box->resize(width + card.AddFieldEditLeft + 20, top);
}

void RemoveAdditionalFieldsForClient(TAddClientF &card)
{
    ScopedTimer timer(QStringLiteral("RemoveAdditionalFieldsForClient"));
    for (QWidget *input : fieldInputs(card)) {
        // The label is a sibling of the input, not its child, so it has to be deleted separately.
        if (auto label = input->property(kLabel).value<QPointer<QLabel>>())
            delete label.data();
        delete input;
    }
}

// An input without a stored row keeps what it holds, which is the default right after creation.
// Rows of fields that have no input are passed over.
void GetAdditionalFieldsForClient(TAddClientF &card, int clientId)
{
    ScopedTimer timer(QStringLiteral("GetAdditionalFieldsForClient"));
    T_DB *db = card.context().db();
    if (!db)
        return;
    DbQuery q(*db, QStringLiteral("GetAdditionalFieldsForClient"));
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT field_id, field_value FROM add_fields_data WHERE parent_id = ? ORDER BY id"),
                {clientId}, &r))
        return;
    const QList<QWidget *> inputs = fieldInputs(card);
    while (r.next()) {
        if (r.value(0).isNull())
            continue;
        const int field = r.value(0).toInt();
        for (QWidget *input : inputs) {
            if (input->property(kTag).toInt() != field)
                continue;
            if (auto *edit = qobject_cast<QLineEdit *>(input))
                edit->setText(r.value(1).toString());
            else if (auto *spin = qobject_cast<QSpinBox *>(input))
                spin->setValue(r.value(1).toString().trimmed().toInt());
        }
    }
}

bool SetAdditionalField(T_DB &db, int clientId, int fieldId, const QString &value)
{
    ScopedTimer timer(QStringLiteral("SetAdditionalField"));
    DbQuery q(db, QStringLiteral("SetAdditionalField"));
    bool ok = false;
    const qint64 rowId = q.scalarInt(
        QStringLiteral("SELECT MIN(id) FROM add_fields_data WHERE field_id = ? AND parent_id = ?"), {fieldId, clientId}, &ok);
    // A failed read must not count as "no row yet", or a second row could be added for the same
    // field.
    if (!ok)
        return false;
    if (rowId > 0)
        return q.exec(QStringLiteral("UPDATE add_fields_data SET field_value = ? WHERE id = ?"), {value, rowId});
    return q.insertRow(QStringLiteral("add_fields_data"),
                       {{QStringLiteral("field_id"), fieldId}, {QStringLiteral("field_value"), value},
                        {QStringLiteral("parent_id"), clientId}})
           > 0;
}

// No transaction is opened here, so undoing the values stored before a failing one is up to the
// caller. Empty texts are stored as well.
bool SetAdditionalFieldsForClient(TAddClientF &card, T_DB &db, int clientId)
{
    for (QWidget *input : fieldInputs(card)) {
        const int field = input->property(kTag).toInt();
        QString value;
        if (auto *edit = qobject_cast<QLineEdit *>(input))
            value = edit->text();
        else if (auto *spin = qobject_cast<QSpinBox *>(input))
            value = QString::number(spin->value());
        if (!SetAdditionalField(db, clientId, field, value))
            return false;
    }
    return true;
}

} // namespace velvena
