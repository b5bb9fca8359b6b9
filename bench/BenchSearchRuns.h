#pragma once

// Title and author searches in all categories as the search command runs
// them (SearchBooks with the case-folding LIKE, the grid filled and the
// first hit shown), each run against the bare query of the same rows with
// SQLite's own LIKE: a pattern that hits 1% of the articles and one that
// hits half of them.

#include "BenchBareQuery.h"
#include "BenchFigures.h"
#include "BenchListView.h"
#include "folianta/store/TdmFolianta.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <string>
#include <vector>

struct TBenchSearchCase {
    const char *name;
    TSearchKind kind;
    const char *column;
    const char *text;
};

// The seeded articles hold "Rare" in every 100th title and author and
// "Common" in every other one.
inline constexpr TBenchSearchCase BenchSearchCases[] = {
    {"title, 1% of the articles", TSearchKind::Title, "BOOK_NAME", "RARE"},
    {"title, 50% of the articles", TSearchKind::Title, "BOOK_NAME", "Common"},
    {"author, 1% of the articles", TSearchKind::Author, "BOOK_AUTOR", "RARE"},
    {"author, 50% of the articles", TSearchKind::Author, "BOOK_AUTOR", "Common"},
};

// The hits' short columns with SQLite's own LIKE.
inline std::string BareSearchSql(const char *column)
{
    return std::string(
               "SELECT rowid, BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_ORDER, BOOK_GROUP FROM TMYBOOK WHERE ")
           + column + " LIKE ? ORDER BY BOOK_DATE DESC, BOOK_ORDER";
}

struct TBenchSearchTimes {
    std::vector<double> ours, bare, oursCpu, bareCpu, oursFaults;
    int hits = 0;
};

// One search over all categories as the command runs it, until the hits
// and the first one's text are painted. Not inlined, so that a profiler can
// be told to count this call alone (bench_collection_search --once).
[[gnu::noinline]] inline void ShowSearch(QApplication &app, TdmFolianta &dm, TBenchListView &view,
                                         const TBenchSearchCase &c)
{
    dm.SearchBooks(c.kind, QString::fromLatin1(c.text), QStringLiteral("1"));
    app.processEvents();
    view.grid.repaint();
    view.memo.repaint();
}

// runs timed rounds after one that warms up; false, with a message, when the
// list and the bare query disagree.
inline bool TimeSearch(QApplication &app, TdmFolianta &dm, TBenchListView &view, sqlite3 *bareDb,
                       const TBenchSearchCase &c, int runs, TBenchSearchTimes &times)
{
    const std::string sql = BareSearchSql(c.column);
    const std::string pattern = std::string("%") + c.text + "%";
    const auto bindPattern = [&pattern](sqlite3_stmt *select) {
        sqlite3_bind_text(select, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    };
    for (int run = 0; run < runs + 1; ++run) {
        dm.OpenBookList(QStringLiteral("1")); // as before a search
        app.processEvents();
        QElapsedTimer timer;
        timer.start();
        double cpu = cpuMs();
        const double faults = minorFaults();
        ShowSearch(app, dm, view, c);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const double msCpu = cpuMs() - cpu;
        const double msFaults = minorFaults() - faults;
        cpu = cpuMs();
        const TBareRun bare = RunBareQuery(bareDb, sql, bindPattern);
        const double bareCpu = cpuMs() - cpu;
        times.hits = bare.rows;
        if (view.model.rowCount() != bare.rows || bare.rows == 0 || view.memo.toPlainText().isEmpty()) {
            std::fprintf(stderr, "%s: %d rows listed, the bare query found %d\n", c.name, view.model.rowCount(),
                         bare.rows);
            return false;
        }
        if (run == 0)
            continue; // warm-up
        times.ours.push_back(ms);
        times.bare.push_back(bare.ms);
        times.oursCpu.push_back(msCpu);
        times.bareCpu.push_back(bareCpu);
        times.oursFaults.push_back(msFaults);
    }
    return true;
}

// msTarget 0: the case has no target of its own in ms.
inline void PrintSearchTimes(const TBenchSearchCase &c, const TBenchSearchTimes &t, int msTarget, double ratioTarget)
{
    std::printf("%s: %d hits\n", c.name, t.hits);
    std::printf("  %-36s median %8.2f ms   fastest %8.2f ms   CPU %8.2f ms", "hits listed, first one shown",
                median(t.ours), fastest(t.ours), median(t.oursCpu));
    if (msTarget > 0)
        std::printf("   target <= %d", msTarget);
    std::printf("\n  %-36s median %8.0f", "page faults of the search", median(t.oursFaults));
    std::printf("\n  %-36s median %8.2f ms   fastest %8.2f ms   CPU %8.2f ms\n", "bare SQLite query, SQLite's LIKE",
                median(t.bare), fastest(t.bare), median(t.bareCpu));
    std::printf("  ratio (median) %.2f   (fastest) %.2f   (CPU) %.2f   target <= %.2f\n",
                median(t.ours) / median(t.bare), fastest(t.ours) / fastest(t.bare),
                median(t.oursCpu) / median(t.bareCpu), ratioTarget);
}
