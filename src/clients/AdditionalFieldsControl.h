#pragma once

#include <QList>
#include <QString>

namespace velvena {

class T_DB;
class TAddClientF;

// The salon's own fields of the client card: definitions in add_fields, values per client in
// add_fields_data. On the card each field's input carries the field id in the property "tag".

// The card's inputs of the active client fields, in their order: a text edit (the default as its
// grey hint) or a number edit (the default as its value, 0 when it is not a whole number), each
// with its name as a label above it, the first 25 pixels from the top and each next 25 below the
// one before.
void CreateAdditionalFieldsForClient(TAddClientF &card);
// Removes those inputs and their labels; the card's own controls stay.
void RemoveAdditionalFieldsForClient(TAddClientF &card);
// Puts the client's stored values into the inputs.
void GetAdditionalFieldsForClient(TAddClientF &card, int clientId);
// Stores one value: the client's row for the field is changed when there is one, else added, so
// a client never has two values of one field. False when it could not be written.
bool SetAdditionalField(T_DB &db, int clientId, int fieldId, const QString &value);
// Every input's value through SetAdditionalField; false at the first that failed.
bool SetAdditionalFieldsForClient(TAddClientF &card, T_DB &db, int clientId);

} // namespace velvena
