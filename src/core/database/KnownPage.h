#pragma once

#include <QHash>
#include <QList>
#include <QStringList>
#include <QMetaType>
#include <QSqlRecord>
#include <QVariantList>

namespace velvena {

// The first page of a list, read elsewhere together with its count (beside the window, on a
// connection of its own): its rows in the list's order, each row its values in the order of
// `fields`, the columns of the list's own statement. A list given it shows those rows without
// reading anything itself (SqlDataset::setKnownFirstPage).
struct KnownPage {
    QSqlRecord fields;
    QList<QVariantList> rows;
};

// A statement that reads rows by their ids, `prefix` ending in "id IN (": the ids are numbers the
// database gave, written into the statement however many.
inline QString RowsByIdsStatement(const QString &prefix, const QList<qint64> &ids)
{
    QStringList listed;
    listed.reserve(ids.size());
    for (const qint64 id : ids)
        listed << QString::number(id);
    return prefix + listed.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Rows read by their ids (keyed by id), put in the order of `ids`: a row deleted between the
// read of the ids and of the rows is left out, as a read of the list would.
inline QList<QVariantList> InIdsOrder(QHash<qint64, QVariantList> &byId, const QList<qint64> &ids)
{
    QList<QVariantList> rows;
    rows.reserve(ids.size());
    for (const qint64 id : ids)
        if (auto it = byId.find(id); it != byId.end())
            rows << std::move(*it);
    return rows;
}

} // namespace velvena

Q_DECLARE_METATYPE(velvena::KnownPage)
