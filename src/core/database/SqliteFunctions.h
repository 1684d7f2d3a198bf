#pragma once

#include <QSqlDatabase>
#include <QString>

namespace velvena {

// SQLite folds case for ASCII only, so 'Привет' LIKE 'привет' would be false. These replace
// like(), lower() and upper() on the connection with Unicode-aware versions.
bool registerSqliteUnicodeFunctions(QSqlDatabase &db, QString *error = nullptr);

// Settings of the SQLite library itself, made before its first connection opens (afterwards the
// library refuses them and keeps its own): the journal a statement keeps inside a transaction, for
// its own rollback, stays in memory up to 128 KiB instead of going to a temporary file past 64 KiB.
// A visit's save otherwise made, wrote and removed such a file at several of its statements. (The
// library as Debian ships it fails a statement whose journal outgrows a limit of 192 KiB or more,
// as if the disk were full.) False when the library was already in use.
bool configureSqliteLibrary();

// SQL LIKE with % and _ (and an optional escape character), case-insensitive for all scripts,
// with Ё matching Е.
bool unicodeLike(const QString &pattern, const QString &text, QChar escape = QChar());

} // namespace velvena
