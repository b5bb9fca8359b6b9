// Start-up of the article manager on the large collection (BenchCollection.h:
// 1,000,000 articles in 100,000 categories, 100,000 of them in the first
// category): each start is a fresh process that does what the program's
// main does, and is timed from its main until the window shows the first
// category's articles and the first article's text, painted. The same for
// the sample collection gives the start-up every collection pays; the
// difference is what the large one adds. Against that: the bare SQLite
// queries of the same rows (all categories; the first category's short
// columns, over the covering index when the file has it), on a connection
// of their own, in the same run. Also the start's resident memory and
// opening a 10-article category in the started window.
//
//   bench_startup [runs]      (default 5; FOLIANTA_BENCH_COLLECTION names
//                              another collection file of this shape)

#include "BenchBareQuery.h"
#include "BenchCollection.h"
#include "BenchFigures.h"
#include "BenchPlatform.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/ListMemory.h"
#include "platform/dbui/TDBMemo.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TTreeView.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double statusMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

QAbstractItemModel *articleList(QWidget &window)
{
    auto *grid = window.findChild<QTableView *>(QStringLiteral("cgBook"));
    return grid ? grid->model() : nullptr;
}

// The window's list holds rows articles and the reading pane some text.
bool listShown(QWidget &window, int rows)
{
    QAbstractItemModel *list = articleList(window);
    auto *pane = window.findChild<TDBMemo *>(QStringLiteral("dmPaperDetail"));
    return list && pane && list->rowCount() == rows && !pane->toPlainText().isEmpty();
}

// One start, as the program's main does it, until the first category's
// rows are listed and painted. Prints "start ms cpu-ms rss-MiB peak-MiB
// small-category-ms". Given a database file, it stores that as the
// connection first and measures the start alone, for a profiler:
//   valgrind --tool=callgrind bench_startup --child ROWS FILE
int child(int argc, char **argv, int expectedRows)
{
    KeepListMemory();
    const bool startOnly = argc >= 4;
    if (startOnly)
        TdmFolianta(nullptr).SaveConnectionString(
            TFoliantaSchema::FileConnectionString(QString::fromLocal8Bit(argv[3])));
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuMs();
    TApplication app(argc, argv);
    TApplication::SetTitle(TfrmFoliantaMain::ApplicationTitle);
    TfrmFoliantaMain window;
    window.show();
    QCoreApplication::processEvents();
    window.repaint();
    const double startMs = timer.nsecsElapsed() / 1e6;
    const double startCpu = cpuMs() - cpuStart;
    if (!listShown(window, expectedRows)) {
        std::fprintf(stderr, "the first category's %d articles are not shown\n", expectedRows);
        return 1;
    }
    const double rss = statusMiB("VmRSS:");
    const double peak = statusMiB("VmHWM:");

    // The second and third top-level categories in turn; the second is
    // the 10-article one when the collection has one.
    auto *tree = window.findChild<TTreeView *>(QStringLiteral("tvLeft"));
    std::vector<double> small;
    if (tree && tree->model()->rowCount() > 2 && !startOnly) {
        for (int run = 0; run < 7; ++run) {
            tree->SetSelected(tree->model()->index(2, 0));
            QCoreApplication::processEvents();
            timer.restart();
            tree->SetSelected(tree->model()->index(1, 0));
            window.repaint();
            small.push_back(timer.nsecsElapsed() / 1e6);
        }
        if (articleList(window)->rowCount() != SmallCategoryArticles && expectedRows == FirstCategoryArticles)
            small.assign(1, -1);
    }
    std::printf("%.3f %.3f %.1f %.1f %.3f\n", startMs, startCpu, rss, peak, small.empty() ? -1 : median(small));
    return 0;
}

struct Start {
    double ms = 0, cpu = 0, rss = 0, peak = 0, small = 0;
};

Start startOnce(const QString &config, int rows)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    drawOffscreenUnlessTold(environment);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::number(rows)});
    if (!process.waitForFinished(600'000) || process.exitCode() != 0) {
        std::fprintf(stderr, "a start failed\n");
        std::exit(1);
    }
    const QList<QByteArray> figures = process.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 5)
        std::exit(1);
    return {figures[0].toDouble(), figures[1].toDouble(), figures[2].toDouble(), figures[3].toDouble(),
            figures[4].toDouble()};
}

// Steps a query through all its rows, reading every value; the time in ms.
double bareQuery(sqlite3 *db, const char *sql, int expectedRows)
{
    const TBareRun run = RunBareQuery(db, sql);
    if (run.rows != expectedRows || run.bytes == 0) {
        std::fprintf(stderr, "bare query: %d rows, expected %d\n", run.rows, expectedRows);
        std::exit(1);
    }
    return run.ms;
}

int indexCount(sqlite3 *db)
{
    sqlite3_stmt *count = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'TMYBOOK'", -1,
                             &count, nullptr),
          db);
    check(sqlite3_step(count), db);
    const int n = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    return n;
}

const char *const kCategorySql = "SELECT * FROM TMYGROUP ORDER BY GROUP_ORDER";
const char *const kFirstCategorySql = "SELECT rowid, BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_ORDER, BOOK_GROUP"
                                      " FROM TMYBOOK WHERE BOOK_GROUP = 0 ORDER BY BOOK_DATE DESC, BOOK_ORDER";

void printLine(const char *what, const std::vector<double> &ms, const char *unit = "ms")
{
    std::printf("  %-44s median %9.2f %s   fastest %9.2f %s\n", what, median(ms), unit, fastest(ms), unit);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--child")
        return child(argc, argv, std::atoi(argv[2]));
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    QCoreApplication app(argc, argv);
    const QString big = collectionFile();
    QTemporaryDir dir;
    const QString sample = dir.filePath(QStringLiteral("sample.mdb"));
    TFoliantaSchema::Create(sample, true);
    const auto configFor = [&](const QString &name, const QString &file) {
        const QString config = dir.filePath(name);
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        TdmFolianta(nullptr).SaveConnectionString(TFoliantaSchema::FileConnectionString(file));
        return config;
    };
    const QString sampleConfig = configFor(QStringLiteral("sample-config"), sample);
    const QString bigConfig = configFor(QStringLiteral("big-config"), big);

    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(big.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    std::printf("collection %s: indexes on TMYBOOK before the first start: %d\n", qPrintable(big), indexCount(db));
    sqlite3_close(db);

    // The first start reads the file from disk, and adds missing indexes
    // where the program does that; it is shown apart.
    QElapsedTimer first;
    first.start();
    const Start firstStart = startOnce(bigConfig, FirstCategoryArticles);
    std::printf("first start (not counted): %.0f ms from outside, %.0f ms in the process\n", first.nsecsElapsed() / 1e6,
                firstStart.ms);
    startOnce(sampleConfig, 1);

    std::vector<double> bigMs, bigCpu, sampleMs, sampleCpu, beyond, beyondCpu, rss, peak, small, sampleRss;
    for (int run = 0; run < runs; ++run) {
        const Start s = startOnce(sampleConfig, 1);
        const Start b = startOnce(bigConfig, FirstCategoryArticles);
        sampleMs.push_back(s.ms);
        sampleCpu.push_back(s.cpu);
        sampleRss.push_back(s.rss);
        bigMs.push_back(b.ms);
        bigCpu.push_back(b.cpu);
        beyond.push_back(b.ms - s.ms);
        beyondCpu.push_back(b.cpu - s.cpu);
        rss.push_back(b.rss);
        peak.push_back(b.peak);
        small.push_back(b.small);
    }

    check(sqlite3_open_v2(big.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    std::vector<double> bareGroups, bareList, bareSum;
    for (int run = 0; run < runs; ++run) {
        const double groups = bareQuery(db, kCategorySql, CollectionCategories);
        const double list = bareQuery(db, kFirstCategorySql, FirstCategoryArticles);
        bareGroups.push_back(groups);
        bareList.push_back(list);
        bareSum.push_back(groups + list);
    }
    const std::string plan = QueryPlan(db, kFirstCategorySql);
    sqlite3_close(db);

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("start-up to the first category's %d articles listed and painted (%d runs, load %.2f %.2f %.2f)\n",
                FirstCategoryArticles, runs, load[0], load[1], load[2]);
    printLine("large collection", bigMs);
    printLine("  CPU time", bigCpu);
    printLine("sample collection", sampleMs);
    printLine("  CPU time", sampleCpu);
    printLine("beyond the sample (target <= 300 ms)", beyond);
    printLine("  CPU time", beyondCpu);
    printLine("bare query: all categories", bareGroups);
    printLine("bare query: first category's short columns", bareList);
    printLine("bare queries together", bareSum);
    std::printf("  plan of the list query: %s\n", plan.c_str());
    std::printf("  ratio beyond / bare (median) %.2f   (fastest) %.2f   target <= 1.30\n",
                median(beyond) / median(bareSum), fastest(beyond) / fastest(bareSum));
    printLine("resident memory, list open (target <= 120)", rss, "MiB");
    printLine("  peak resident memory", peak, "MiB");
    printLine("  the same on the sample collection", sampleRss, "MiB");
    printLine("opening the 10-article category (target <= 20)", small);
    return 0;
}
