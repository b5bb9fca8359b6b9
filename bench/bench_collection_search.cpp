// Title and author search over the large collection (BenchCollection.h:
// 1,000,000 articles of about 2 KB), in all categories, as the search
// command does it (SearchBooks with the case-folding LIKE, the grid filled
// and the first hit shown), against the bare SQLite query of the same rows
// with SQLite's own LIKE on a connection of its own, in the same run: a
// pattern that hits 1% of the articles and one that hits half of them.
// Prints medians and fastest runs, CPU time, the ratios, the query plans and
// the targets; then the resident memory over ten such searches in a row.
//
//   bench_collection_search [runs [case]]  (runs: default 5; case: only the
//        cases whose name holds it, such as "title, 1%";
//        FOLIANTA_BENCH_COLLECTION names another collection file)
//   bench_collection_search --once case  (one search of the first case whose
//        name holds case, after one in a category that warms the folding up,
//        for a profiler: the window thread's part is ShowSearch, the
//        worker's the thread TBookListPrefetch starts, "*TBookListPrefetch*_M_run*")

#include "BenchCollection.h"
#include "BenchPlatform.h"
#include "BenchSearchRuns.h"
#include "folianta/store/TFoliantaSchema.h"
#include "platform/db/ListMemory.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int SearchOnce(QApplication &app, TdmFolianta &dm, TBenchListView &view, const std::string &only)
{
    for (const TBenchSearchCase &c : BenchSearchCases) {
        if (std::string(c.name).find(only) == std::string::npos)
            continue;
        const TSearchKind inCategory =
            c.kind == TSearchKind::Title ? TSearchKind::TitleInCategory : TSearchKind::AuthorInCategory;
        dm.SearchBooks(inCategory, QString::fromLatin1(c.text), QStringLiteral("1"));
        dm.OpenBookList(QStringLiteral("1"));
        app.processEvents();
        ShowSearch(app, dm, view, c);
        std::printf("%s: %d rows listed\n", c.name, view.model.rowCount());
        return 0;
    }
    std::fprintf(stderr, "no case holds \"%s\"\n", only.c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    KeepListMemory();
    const bool once = argc >= 3 && std::string(argv[1]) == "--once";
    const int runs = argc >= 2 && !once ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string only = argc >= 3 ? argv[2] : "";
    drawOffscreenUnlessTold();
    QApplication app(argc, argv);
    const QString file = collectionFile();
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    QDir::setCurrent(dir.path());

    TdmFolianta dm(nullptr);
    dm.SaveConnectionString(TFoliantaSchema::FileConnectionString(file));
    if (!dm.ConnectSaved())
        return 1;
    TBenchListView view(dm.BookSource());
    if (once)
        return SearchOnce(app, dm, view, only);

    sqlite3 *bareDb = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &bareDb, SQLITE_OPEN_READONLY, nullptr), bareDb);

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("search %s, all categories (%d runs, load %.2f %.2f %.2f)\n", qPrintable(file), runs, load[0], load[1],
                load[2]);
    for (const TBenchSearchCase &c : BenchSearchCases) {
        if (std::string(c.name).find(only) == std::string::npos)
            continue;
        TBenchSearchTimes times;
        if (!TimeSearch(app, dm, view, bareDb, c, runs, times))
            return 1;
        PrintSearchTimes(c, times, 250, 1.30);
        std::printf("  plan of the bare query: %s\n", QueryPlan(bareDb, BareSearchSql(c.column)).c_str());
    }
    // What a session keeps: ten searches for half of the articles in a row,
    // then back to a category's list.
    dm.OpenBookList(QStringLiteral("1"));
    app.processEvents();
    std::printf("resident memory, MiB: %.0f with a category listed; after each of ten 50%% searches:", residentMiB());
    for (int search = 0; search < 10; ++search) {
        dm.SearchBooks(search % 2 ? TSearchKind::Author : TSearchKind::Title, QStringLiteral("Common"),
                       QStringLiteral("1"));
        app.processEvents();
        std::printf(" %.0f", residentMiB());
    }
    dm.OpenBookList(QStringLiteral("1"));
    app.processEvents();
    std::printf("; back on the category: %.0f\n", residentMiB());
    sqlite3_close(bareDb);
    return 0;
}
