#pragma once

#include <chrono>

struct sqlite3;

// Makes a connection wait for a database that another connection holds
// locked, for up to timeout, retrying about every millisecond.
//
// SQLite's own busy wait (sqlite3_busy_timeout) backs off to sleeps of
// 100 ms, and its file locks keep no queue: a program that writes in a
// steady stream, with gaps of well under a millisecond between its
// transactions, then keeps a second writer out for seconds, and the second
// one fails with "database is locked". Retrying this often finds the gaps.
void SetSqliteBusyWait(sqlite3 *db, std::chrono::milliseconds timeout);
