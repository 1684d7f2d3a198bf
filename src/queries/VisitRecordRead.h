#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

namespace velvena {

class T_DB;

// The stored row of one visit as the visit window opens it: always read by the record's own id.
struct VisitRecordRow {
    int id = 0;
    int clientId = 0;
    int masterId = 0;
    QDateTime start;
    QDateTime end;
    QString title;
    QString comment;
    bool completed = false;
    bool statusNull = false;
    int status = 1;
    int summBonuses = 0;
    QString color;            // empty when none is stored
    QDateTime dateCreate;     // invalid when none is stored
    QDateTime dateUpdate;
    std::array<std::optional<int>, 3> paymentIds{}; // nothing for a Null column
    std::array<double, 3> amounts{};
};

// The record by id. Nothing, with `error` empty, when there is no such record; nothing with the
// database's text in `error` when it could not be read.
std::optional<VisitRecordRow> ReadVisitRecord(T_DB &db, int recordId, QString *error = nullptr);

// The lines a record holds in works, usematerials and itemsout together; -1 when unreadable.
int CountRecordLines(T_DB &db, int recordId);

// A new visit's record row that was made when its client was chosen and never saved: deleted,
// with any reminder set on it, when it holds no line and is not paid, in one transaction. False
// (nothing deleted) otherwise.
bool DeleteUnsavedRecord(T_DB &db, int recordId);

} // namespace velvena
