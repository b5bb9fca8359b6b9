#pragma once

// The bare engine the benchmarks hold the program against: a query stepped
// through SQLite's C library on a connection of its own, every value of
// every row read and nothing kept.

#include "BenchArticles.h"

#include <QElapsedTimer>
#include <sqlite3.h>

#include <cstddef>
#include <functional>
#include <string>

struct TBareRun {
    double ms = 0;
    int rows = 0;
    std::size_t bytes = 0;
};

// bind gives the statement its parameters.
inline TBareRun RunBareQuery(sqlite3 *db, const std::string &sql,
                             const std::function<void(sqlite3_stmt *)> &bind = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *select = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db);
    if (bind)
        bind(select);
    TBareRun run;
    while (sqlite3_step(select) == SQLITE_ROW) {
        ++run.rows;
        for (int c = 0; c < sqlite3_column_count(select); ++c) {
            const auto *text = sqlite3_column_text(select, c);
            run.bytes += std::size_t(sqlite3_column_bytes(select, c)) + (text ? text[0] : 0);
        }
    }
    sqlite3_finalize(select);
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    return run;
}

// SQLite's plan of a query, its steps joined by "; ".
inline std::string QueryPlan(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *plan = nullptr;
    check(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr), db);
    std::string text;
    while (sqlite3_step(plan) == SQLITE_ROW)
        text += std::string(text.empty() ? "" : "; ") + reinterpret_cast<const char *>(sqlite3_column_text(plan, 3));
    sqlite3_finalize(plan);
    return text;
}
