#pragma once

#include <QSqlDatabase>
#include <QString>

namespace velvena {

// SQLite folds case for ASCII only, so 'Привет' LIKE 'привет' would be false. These replace
// like(), lower() and upper() on the connection with Unicode-aware versions.
bool registerSqliteUnicodeFunctions(QSqlDatabase &db, QString *error = nullptr);

// SQL LIKE with % and _ (and an optional escape character), case-insensitive for all scripts,
// with Ё matching Е.
bool unicodeLike(const QString &pattern, const QString &text, QChar escape = QChar());

} // namespace velvena
