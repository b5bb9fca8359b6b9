#pragma once

#include <memory>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

// The SQLite connection under a Qt one, or nullptr for other drivers.
sqlite3 *SqliteHandle(const QSqlDatabase &db);

struct TSqliteFinalize {
    void operator()(sqlite3_stmt *statement) const;
};
// A prepared statement, finalized when it goes.
using TSqliteStatement = std::unique_ptr<sqlite3_stmt, TSqliteFinalize>;
