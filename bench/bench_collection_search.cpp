// Title and author search over the large collection (BenchCollection.h:
// 1,000,000 articles of about 2 KB), in all categories, as the search
// command does it (SearchBooks with the case-folding LIKE, the grid filled
// and the first hit shown), against the bare SQLite query of the same rows
// with SQLite's own LIKE on a connection of its own, in the same run: a
// pattern that hits 1% of the articles and one that hits half of them.
// Prints medians and fastest runs, CPU time, the ratios, the query plans and
// the targets.
//
//   bench_collection_search [runs [case]]  (runs: default 5; case: only the
//        cases whose name holds it, such as "title, 1%";
//        FOLIANTA_BENCH_COLLECTION names another collection file)

#include "BenchCollection.h"
#include "BenchFigures.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"
#include "platform/dbui/TDBGrid.h"
#include "platform/dbui/TDBGridModel.h"
#include "platform/dbui/TDBMemo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string bareSql(const char *column)
{
    return std::string("SELECT rowid, BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_ORDER, BOOK_GROUP FROM TMYBOOK WHERE ")
         + column + " LIKE ? ORDER BY BOOK_DATE DESC, BOOK_ORDER";
}

// The hits' short columns with SQLite's own LIKE: every value read, nothing
// kept. Returns the time; rows gets the count.
double bareQuery(sqlite3 *db, const char *column, const std::string &pattern, int &rows)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *select = nullptr;
    check(sqlite3_prepare_v2(db, bareSql(column).c_str(), -1, &select, nullptr), db);
    sqlite3_bind_text(select, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    rows = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(select); ++c) {
            const auto *text = sqlite3_column_text(select, c);
            bytes += std::size_t(sqlite3_column_bytes(select, c)) + (text ? text[0] : 0);
        }
    }
    sqlite3_finalize(select);
    return timer.nsecsElapsed() / 1e6;
}

std::string queryPlan(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *plan = nullptr;
    check(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr), db);
    std::string text;
    while (sqlite3_step(plan) == SQLITE_ROW)
        text += std::string(text.empty() ? "" : "; ") + reinterpret_cast<const char *>(sqlite3_column_text(plan, 3));
    sqlite3_finalize(plan);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string only = argc >= 3 ? argv[2] : "";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = collectionFile();
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    QDir::setCurrent(dir.path());

    TdmFolianta dm(nullptr);
    dm.SaveConnectionString(TFoliantaSchema::FileConnectionString(file));
    if (!dm.ConnectSaved())
        return 1;
    TDBGridModel model(dm.dsBook, {{QStringLiteral("title"), QStringLiteral("BOOK_NAME"), QStringLiteral("标题名称"), 269},
                                   {QStringLiteral("author"), QStringLiteral("BOOK_AUTOR"), QStringLiteral("作者"), 80},
                                   {QStringLiteral("date"), QStringLiteral("BOOK_DATE"), QStringLiteral("日期"), 109}});
    TDBGrid grid(QStringLiteral("grid"), &model);
    grid.resize(460, 145);
    grid.show();
    TDBMemo memo(QStringLiteral("memo"));
    memo.setReadOnly(true);
    memo.SetDataSource(dm.dsBook, QStringLiteral("BOOK_MEMO"));
    memo.resize(460, 300);
    memo.show();

    sqlite3 *bareDb = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &bareDb, SQLITE_OPEN_READONLY, nullptr), bareDb);

    struct Case {
        const char *name;
        int kind;
        const char *column;
        const char *text;
    };
    const Case cases[] = {{"title, 1% of the articles", 1, "BOOK_NAME", "RARE"},
                          {"title, 50% of the articles", 1, "BOOK_NAME", "Common"},
                          {"author, 1% of the articles", 5, "BOOK_AUTOR", "RARE"},
                          {"author, 50% of the articles", 5, "BOOK_AUTOR", "Common"}};
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("search %s, all categories (%d runs, load %.2f %.2f %.2f)\n", qPrintable(file), runs, load[0], load[1],
                load[2]);
    for (const Case &c : cases) {
        if (std::string(c.name).find(only) == std::string::npos)
            continue;
        std::vector<double> ours, bare, oursCpu, bareCpu;
        int hits = 0;
        for (int run = 0; run < runs + 1; ++run) {
            dm.OpenBookList(QStringLiteral("1")); // as before a search
            app.processEvents();
            QElapsedTimer timer;
            timer.start();
            double cpu = cpuMs();
            dm.SearchBooks(c.kind, QString::fromLatin1(c.text), QStringLiteral("1"));
            app.processEvents();
            grid.repaint();
            memo.repaint();
            const double ms = timer.nsecsElapsed() / 1e6;
            const double msCpu = cpuMs() - cpu;
            cpu = cpuMs();
            const double bareMs = bareQuery(bareDb, c.column, std::string("%") + c.text + "%", hits);
            const double bareMsCpu = cpuMs() - cpu;
            if (model.rowCount() != hits || hits == 0 || memo.toPlainText().isEmpty()) {
                std::fprintf(stderr, "%s: %d rows listed, the bare query found %d\n", c.name, model.rowCount(), hits);
                return 1;
            }
            if (run == 0)
                continue; // warm-up
            ours.push_back(ms);
            bare.push_back(bareMs);
            oursCpu.push_back(msCpu);
            bareCpu.push_back(bareMsCpu);
        }
        std::printf("%s: %d hits\n", c.name, hits);
        std::printf("  %-36s median %8.2f ms   fastest %8.2f ms   CPU %8.2f ms   target <= 250\n",
                    "hits listed, first one shown", median(ours), fastest(ours), median(oursCpu));
        std::printf("  %-36s median %8.2f ms   fastest %8.2f ms   CPU %8.2f ms\n", "bare SQLite query, SQLite's LIKE",
                    median(bare), fastest(bare), median(bareCpu));
        std::printf("  ratio (median) %.2f   (fastest) %.2f   (CPU) %.2f   target <= 1.30\n", median(ours) / median(bare),
                    fastest(ours) / fastest(bare), median(oursCpu) / median(bareCpu));
        std::printf("  plan of the bare query: %s\n", queryPlan(bareDb, bareSql(c.column)).c_str());
    }
    sqlite3_close(bareDb);
    return 0;
}
