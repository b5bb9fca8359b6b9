// Opening a category of 100,000 articles of about 2 KB each, as the main
// window does it (the article list opened, the grid filled and the first
// article shown in the reading pane), against the bare SQLite query of the
// list's short columns on a connection of its own, in the same run. Also
// the memory the open list holds, and moving the current row.
// Prints medians and fastest runs, the ratios and the targets.

#include "BenchArticles.h"
#include "BenchBareQuery.h"
#include "BenchFigures.h"
#include "BenchListView.h"
#include "BenchPlatform.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/ListMemory.h"
#include "platform/db/TADODataSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ArticleCount = 100000;
constexpr int TextBytes = 2048;
constexpr int Moves = 1000;

// ArticleCount articles in category 1 and one in category 2, with titles of
// 10 to 30 characters and texts of about 2 KB mixing Chinese and ASCII.
void seed(const QString &file)
{
    TBenchArticles articles(file);
    std::mt19937 random(7);
    for (int id = 0; id <= ArticleCount; ++id) {
        const std::string text = randomText(random, TextBytes);
        const std::string title = randomTitle(random, "标题 " + std::to_string(id));
        articles.Add(id, title, "作者", randomDate(random), text, id < ArticleCount ? 1 : 2);
    }
}

// The list's short columns of category 1 through the C library on a
// connection already open (as the program's is).
double bareQuery(sqlite3 *db)
{
    const TBareRun run =
        RunBareQuery(db,
                     "SELECT BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_ORDER, BOOK_GROUP FROM TMYBOOK"
                     " WHERE BOOK_GROUP=? ORDER BY BOOK_DATE DESC, BOOK_ORDER",
                     [](sqlite3_stmt *select) { sqlite3_bind_int(select, 1, 1); });
    if (run.rows != ArticleCount || run.bytes == 0)
        std::exit(1);
    return run.ms;
}

} // namespace

int main(int argc, char **argv)
{
    KeepListMemory();
    drawOffscreenUnlessTold();
    QApplication app(argc, argv);
    const QTemporaryDir home;
    const QString file = SeedDefaultDatabase(home, ArticleCount + 1, TextBytes, seed);

    TdmFolianta dm(nullptr);
    if (!dm.ConnectSaved())
        return 1;
    TBenchListView view(dm.BookSource());
    dm.OpenBookList(QStringLiteral("2"));
    app.processEvents();

    sqlite3 *bareDb = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &bareDb, SQLITE_OPEN_READWRITE, nullptr), bareDb);

    // Memory first, on a heap that has never held the list.
    const double before = residentMiB();
    dm.OpenBookList(QStringLiteral("1"));
    app.processEvents();
    const double growth = residentMiB() - before;

    constexpr int Runs = 7;
    std::vector<double> big, one, bare, beyond, beyondCpu, bareCpu;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        double cpu = cpuMs();
        dm.OpenBookList(QStringLiteral("2"));
        app.processEvents();
        const double oneMs = timer.nsecsElapsed() / 1e6;
        const double oneCpu = cpuMs() - cpu;
        timer.restart();
        cpu = cpuMs();
        dm.OpenBookList(QStringLiteral("1"));
        app.processEvents();
        const double bigMs = timer.nsecsElapsed() / 1e6;
        beyondCpu.push_back(cpuMs() - cpu - oneCpu);
        cpu = cpuMs();
        const double bareMs = bareQuery(bareDb);
        bareCpu.push_back(cpuMs() - cpu);
        if (view.model.rowCount() != ArticleCount || view.memo.toPlainText().size() < 100)
            return 1;
        big.push_back(bigMs);
        one.push_back(oneMs);
        bare.push_back(bareMs);
        beyond.push_back(bigMs - oneMs);
    }

    // Moving the current row as the grid's arrow keys do, the grid and the
    // reading pane following: each move's own work (the text read, the
    // views told, the text set), with the views drawn once the moves are
    // done, as the event loop does while keys repeat; and, apart, with the
    // views drawn after every move.
    const auto moveThrough = [&](bool drawEach) {
        std::vector<double> perMove, perMoveCpu;
        for (int run = 0; run < 3; ++run) {
            dm.Books()->First();
            app.processEvents();
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = cpuMs();
            for (int row = 1; row <= Moves; ++row) {
                dm.Books()->Next();
                if (drawEach)
                    app.processEvents();
            }
            app.processEvents();
            perMove.push_back(timer.nsecsElapsed() / 1e6 / Moves);
            perMoveCpu.push_back((cpuMs() - cpuStart) / Moves);
            if (dm.Books()->RecNo() != Moves || view.memo.toPlainText().size() < 100)
                std::exit(1);
        }
        return std::pair(median(perMove), median(perMoveCpu));
    };
    const auto [moveMs, moveCpuMs] = moveThrough(false);
    const auto [moveDrawnMs, moveDrawnCpuMs] = moveThrough(true);
    sqlite3_close(bareDb);

    std::printf("open a category of %d articles of ~%d bytes (%d runs)\n", ArticleCount, TextBytes, Runs);
    std::printf("%-40s median %8.2f ms   fastest %8.2f ms\n", "list open, first article shown", median(big),
                fastest(big));
    std::printf("%-40s median %8.2f ms   fastest %8.2f ms\n", "the same for a one-article category", median(one),
                fastest(one));
    std::printf("%-40s median %8.2f ms   fastest %8.2f ms\n", "beyond the one-article category", median(beyond),
                fastest(beyond));
    std::printf("%-40s median %8.2f ms   fastest %8.2f ms\n", "bare SQLite query, short columns", median(bare),
                fastest(bare));
    std::printf("ratio beyond/bare (median) %.2f   (fastest) %.2f   target <= 1.30\n", median(beyond) / median(bare),
                fastest(beyond) / fastest(bare));
    std::printf("CPU time: beyond %.2f ms, bare %.2f ms (medians), ratio %.2f\n", median(beyondCpu), median(bareCpu),
                median(beyondCpu) / median(bareCpu));
    std::printf("resident memory growth with the list open: %.1f MiB   target < 60\n", growth);
    std::printf("moving the current row: %.3f ms a row, CPU %.3f ms (median of 3 x %d moves)   target < 1\n", moveMs,
                moveCpuMs, Moves);
    std::printf("the same, the views drawn after every move: %.3f ms a row, CPU %.3f ms\n", moveDrawnMs,
                moveDrawnCpuMs);
    return 0;
}
