// Organising a collection on a database file: importing a folder of 10,000
// text files of 2 KB and exporting them back, each against a plain copy of
// the same bytes (cp -r) in the same run; moving 100,000 articles to
// another category at once, against the bare SQLite UPDATE of the same rows.
// Each runs as the window runs it, under the window's progress dialog
// (TWorkProgress, offscreen), and the bench keeps the longest time the
// event loop went without running a 10 ms timer, from the start of the
// work until it returned (final commit included): how long the window
// would have gone unpainted. Prints medians and fastest runs, CPU time and
// the ratios.

#include "BenchArticles.h"
#include "BenchFigures.h"
#include "BenchGaps.h"
#include "BenchPlatform.h"
#include "folianta/main/TWorkProgress.h"
#include "folianta/store/TArticleSource.h"
#include "folianta/store/TBookMove.h"
#include "folianta/store/TFolderExport.h"
#include "folianta/store/TFolderImport.h"
#include "folianta/store/TFolderScan.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/net/RunOnWorker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int FileCount = 10000;
constexpr int FileBytes = 2048;
constexpr int MoveCount = 100000;
constexpr int Runs = 3;

// Wall-clock and CPU time of repeated runs, and the longest gap of any.
struct Timings {
    std::vector<double> wallMs, cpuMs;
    qint64 longestGapMs = 0;
};

// Runs work as the window does, under its progress dialog, and adds its
// times and gap to timings.
template <typename Work>
void Timed(Timings &timings, Work work)
{
    TWorkProgress progress(nullptr, QStringLiteral("整理"));
    BenchGaps gaps;
    QElapsedTimer timer;
    const double cpuStart = cpuMs();
    timer.start();
    gaps.Start();
    work(progress);
    timings.longestGapMs = std::max(timings.longestGapMs, gaps.Stop());
    timings.wallMs.push_back(timer.nsecsElapsed() / 1e6);
    timings.cpuMs.push_back(cpuMs() - cpuStart);
}

void exec(sqlite3 *db, const char *sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

// FileCount files of about FileBytes bytes of Chinese and ASCII text.
void writeFolder(const QString &folder)
{
    QDir().mkpath(folder);
    std::mt19937 random(11);
    for (int i = 0; i < FileCount; ++i) {
        QFile file(QStringLiteral("%1/文章 %2.txt").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        const std::string text = randomText(random, FileBytes);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            std::exit(1);
    }
}

double copyMs(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), from, to}) != 0)
        std::exit(1);
    return timer.nsecsElapsed() / 1e6;
}

void printRow(const char *what, const std::vector<double> &ms)
{
    std::printf("%-44s median %9.1f ms   fastest %9.1f ms\n", what, median(ms), fastest(ms));
}

void printRow(const char *what, const Timings &timings)
{
    std::printf("%-44s median %9.1f ms   fastest %9.1f ms   CPU (median) %9.1f ms   longest gap %lld ms\n", what,
                median(timings.wallMs), fastest(timings.wallMs), median(timings.cpuMs), timings.longestGapMs);
}

} // namespace

int main(int argc, char **argv)
{
    drawOffscreenUnlessTold();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    QDir::setCurrent(dir.path());
    const QString file = dir.filePath(QStringLiteral("Folianta.mdb"));
    std::printf("seeding %d articles of ~%d bytes and a folder of %d files of ~%d bytes...\n", MoveCount, FileBytes,
                FileCount, FileBytes);
    std::fflush(stdout);
    {
        TBenchArticles articles(file);
        std::mt19937 random(7);
        for (int id = 1; id <= MoveCount; ++id)
            articles.Add(id, randomTitle(random, "标题 " + std::to_string(id)), "作者", randomDate(random),
                         randomText(random, FileBytes), 1);
    }
    sqlite3 *bare = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &bare, SQLITE_OPEN_READWRITE, nullptr), bare);
    exec(bare, "INSERT INTO TMYGROUP VALUES (1, '甲', 1, -1), (2, '乙', 2, -1), (3, '导入', 3, -1)");
    const QString source = dir.filePath(QStringLiteral("source"));
    writeFolder(source);

    TdmFolianta dm(nullptr);
    if (!dm.ConnectSaved())
        return 1;

    // Import into category 3, which is emptied again before each run.
    Timings imported, exported;
    std::vector<double> importCopy, exportCopy;
    for (int run = 0; run < Runs; ++run) {
        exec(bare, "DELETE FROM TMYBOOK WHERE BOOK_GROUP = 3");
        importCopy.push_back(copyMs(source, dir.filePath(QStringLiteral("copy"))));
        bool whole = false;
        Timed(imported, [&](TWorkProgress &progress) {
            // The command scans on a worker, the window painting meanwhile.
            TFolderScan::Plan plan;
            RunOnWorker([&] { plan = TFolderScan::Scan(QFile::encodeName(source), false, 50, progress.Stop()); },
                        progress.Stop());
            const TFolderImport::Result result = TFolderImport::Run(dm, plan, QStringLiteral("3"), progress);
            whole = result.articles == FileCount && result.problems.isEmpty();
        });
        if (!whole)
            return 1;
    }
    // Export what was imported, to a new folder each run.
    for (int run = 0; run < Runs; ++run) {
        const QString target = dir.filePath(QStringLiteral("export%1").arg(run));
        QDir().mkpath(target);
        exportCopy.push_back(copyMs(source, dir.filePath(QStringLiteral("copy"))));
        bool whole = false;
        Timed(exported, [&](TWorkProgress &progress) {
            const TFolderExport::Result result =
                TFolderExport::Run(dm, {{QStringLiteral("3"), QStringLiteral("导入"), -1}}, target, progress,
                                   [](int, const QString &) { return TFolderExport::Collision::Cancel; });
            whole = result.outcome == TFolderExport::Outcome::Exported && result.articles == FileCount;
        });
        if (!whole)
            return 1;
        QDir(target).removeRecursively();
    }

    // Move every article of category 1 to category 2, then back with the
    // bare UPDATE (which the next run's move starts from).
    QList<TBookMove::Book> books;
    {
        sqlite3_stmt *select = nullptr;
        check(sqlite3_prepare_v2(bare, "SELECT BOOK_ID, rowid FROM TMYBOOK WHERE BOOK_GROUP = 1", -1, &select, nullptr),
              bare);
        while (sqlite3_step(select) == SQLITE_ROW)
            books.append({QString::number(sqlite3_column_int64(select, 0)), QStringLiteral("1"),
                          sqlite3_column_int64(select, 1)});
        sqlite3_finalize(select);
    }
    Timings moved;
    std::vector<double> bareMoved;
    for (int run = 0; run < Runs; ++run) {
        int count = 0;
        Timed(moved,
              [&](TWorkProgress &progress) { count = TBookMove::Run(dm, books, QStringLiteral("2"), progress).moved; });
        if (count != MoveCount)
            return 1;
        QElapsedTimer timer;
        timer.start();
        exec(bare, "BEGIN IMMEDIATE");
        exec(bare, "UPDATE TMYBOOK SET BOOK_GROUP = 1 WHERE BOOK_GROUP = 2");
        exec(bare, "COMMIT");
        bareMoved.push_back(timer.nsecsElapsed() / 1e6);
        if (sqlite3_changes(bare) != MoveCount)
            return 1;
    }
    sqlite3_close(bare);

    std::printf("%d files of ~%d bytes, %d articles moved (%d runs)\n", FileCount, FileBytes, MoveCount, Runs);
    printRow("import a folder (scan, read, decode, store)", imported);
    printRow("cp -r of the same folder", importCopy);
    std::printf("ratio import/cp (median) %.1f\n", median(imported.wallMs) / median(importCopy));
    printRow("export the category to a folder", exported);
    printRow("cp -r of the same folder", exportCopy);
    std::printf("ratio export/cp (median) %.1f\n", median(exported.wallMs) / median(exportCopy));
    printRow("move 100,000 articles to another category", moved);
    printRow("bare SQLite UPDATE of the same rows", bareMoved);
    std::printf("ratio move/bare (median) %.1f\n", median(moved.wallMs) / median(bareMoved));
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    return 0;
}
