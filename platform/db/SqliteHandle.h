#pragma once

#include <QString>

#include <memory>
#include <utility>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

// The SQLite connection under a Qt one, or nullptr for other drivers.
sqlite3 *SqliteHandle(const QSqlDatabase &db);

// Why the SQLite library that Qt's plugin runs on, which reports
// pluginVersion and pluginSourceId (sqlite_version(), sqlite_source_id()),
// is not the one this program calls: the plugin's handle may be used
// through the program's own sqlite3_* calls only when both are one
// library. Empty when they are.
QString SqliteLibraryMismatch(const QString &pluginVersion, const QString &pluginSourceId);

// What a connection has seen change in its database file: the commits of
// other connections (PRAGMA data_version, -1 when it cannot be read) and
// the rows it changed itself (sqlite3_total_changes64). Two equal readings
// of one connection mean that nothing was written to the file in between.
std::pair<qint64, qint64> SqliteFileVersion(sqlite3 *handle);

struct TSqliteFinalize {
    void operator()(sqlite3_stmt *statement) const;
};
// A prepared statement, finalized when it goes.
using TSqliteStatement = std::unique_ptr<sqlite3_stmt, TSqliteFinalize>;
