#pragma once

#include <QList>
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

} // namespace velvena

Q_DECLARE_METATYPE(velvena::KnownPage)
