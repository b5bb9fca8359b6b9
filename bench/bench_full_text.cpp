// Full-text search of N articles of about 2 KB of Chinese text (N = 200,000
// and 1,000,000 by default, or the numbers given), each figure beside the
// bare engine in the same run:
//   - a 6-character phrase in 1% of the articles, and a rare character and
//     pair (1- and 2-character patterns, scanned): from the search asked to
//     the hits listed in the article grid and the first one's text shown,
//     against a bare SQLite scan of the three columns (instr) on a
//     connection of its own; the longest gap between two ticks of a 10 ms
//     timer of the window thread while each search runs, and the window
//     thread's time from the answer to the list shown;
//   - building the index from nothing: time, index size per MB of text,
//     the process's resident memory before and at most while it builds;
//   - editing one article: PostBook before the index exists (as before),
//     and with it (the window's part, and until a search finds the edit),
//     against a bare UPDATE on a connection of its own.
// Databases are made once in bench/data/ of the build folder (about 2 GB
// for a million); the index lives there too. Building it takes most of an
// hour for a million articles, so --keep-index keeps an index a previous run
// left: the build figure is then the start's check of it against the table
// (or the build, if it was missing or out of date).
//
//   build/release/bench/bench_full_text [--keep-index] [N...]

#include "BenchChineseArticles.h"
#include "BenchFigures.h"
#include "BenchGaps.h"
#include "BenchListView.h"
#include "BenchPlatform.h"
#include "folianta/store/TFullTextSearch.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/ListMemory.h"
#include "platform/db/TADODataSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int Runs = 5;

// Waits for what the benchmark needs; never getting it ends the run.
template <typename Predicate>
void waitFor(Predicate predicate, int timeoutMs)
{
    if (!QTest::qWaitFor(predicate, timeoutMs)) {
        std::fprintf(stderr, "timed out\n");
        std::exit(1);
    }
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

// Hits of the bare engine: instr over the three columns, every row read.
double bareScan(sqlite3 *db, const std::string &pattern, int &hits)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *select = nullptr;
    check(sqlite3_prepare_v2(db,
                             "SELECT rowid FROM TMYBOOK WHERE instr(BOOK_NAME, ?1) OR instr(BOOK_AUTOR, ?1)"
                             " OR instr(BOOK_MEMO, ?1)",
                             -1, &select, nullptr),
          db);
    sqlite3_bind_text(select, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    hits = 0;
    while (sqlite3_step(select) == SQLITE_ROW)
        ++hits;
    sqlite3_finalize(select);
    return timer.nsecsElapsed() / 1e6;
}

void runSize(QApplication &app, int count, bool keepIndex)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    const QString file = cachedChineseArticles(folder, count);
    qputenv("XDG_CACHE_HOME", QStringLiteral("%1/cache-%2").arg(folder).arg(count).toUtf8());
    const QString index = TFullTextSearch::IndexPathFor(file);
    if (!keepIndex)
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(index + QLatin1String(suffix));

    TdmFolianta dm(nullptr);
    dm.SaveConnectionString(TFoliantaSchema::FileConnectionString(file));
    if (!dm.ConnectSaved())
        std::exit(1);
    TBenchListView view(dm.BookSource());
    dm.OpenBookList(QStringLiteral("1"));
    app.processEvents();
    sqlite3 *bare = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &bare, SQLITE_OPEN_READWRITE, nullptr), bare);
    TFullTextSearch *search = dm.FullText();

    std::printf("\n== %d articles, load average %s\n", count, qPrintable(loadAverage()));

    // Editing one article, as before: no index.
    const auto editTimes = [&](const char *word, std::vector<double> &window, std::vector<double> &found) {
        for (int run = 0; run < Runs; ++run) {
            const QString text = QStringLiteral("%1%2号").arg(QString::fromUtf8(word)).arg(run);
            QElapsedTimer timer;
            timer.start();
            dm.Books()->Edit();
            dm.Books()->FieldByName(QStringLiteral("BOOK_MEMO")).SetAsString(text + QStringLiteral("的内容"));
            dm.PostBook();
            window.push_back(timer.nsecsElapsed() / 1e6);
            if (search->IndexReady()) {
                QSignalSpy hits(search, &TFullTextSearch::Found);
                search->Search(text);
                waitFor([&] { return !hits.isEmpty(); }, 60000);
                if (hits.first().at(1).value<QVector<qint64>>().size() != 1)
                    std::exit(1);
            }
            found.push_back(timer.nsecsElapsed() / 1e6);
        }
    };
    std::vector<double> beforeWindow, beforeFound;
    editTimes("修改前", beforeWindow, beforeFound);

    // Building from nothing (or checking a kept index).
    double rssBefore = residentMiB(), rssMax = rssBefore;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { rssMax = std::max(rssMax, residentMiB()); });
    sampler.start(100);
    QElapsedTimer build;
    build.start();
    double buildCpu = cpuMs();
    search->Prepare();
    waitFor([&] { return search->IndexReady(); }, 24 * 3600 * 1000);
    const double buildS = build.nsecsElapsed() / 1e9;
    buildCpu = (cpuMs() - buildCpu) / 1e3;
    sampler.stop();
    sqlite3_stmt *size = nullptr;
    check(sqlite3_prepare_v2(bare,
                             "SELECT sum(length(CAST(BOOK_NAME AS BLOB)) + length(CAST(BOOK_AUTOR AS BLOB))"
                             " + length(CAST(BOOK_MEMO AS BLOB))) FROM TMYBOOK",
                             -1, &size, nullptr),
          bare);
    sqlite3_step(size);
    const double textMB = double(sqlite3_column_int64(size, 0)) / 1e6;
    sqlite3_finalize(size);
    double indexMB = 0;
    for (const char *suffix : {"", "-wal"})
        indexMB += double(QFileInfo(index + QLatin1String(suffix)).size()) / 1e6;
    std::printf("%s: %.1f s (CPU %.1f s), %.0f MB of text, index %.0f MB = %.2f MB per MB of text\n",
                keepIndex ? "index kept, ready (checked or built)" : "build the index", buildS, buildCpu, textMB,
                indexMB, indexMB / textMB);
    std::printf("  resident memory: %.0f MiB before, at most %.0f MiB while building (target <= 150)\n", rssBefore,
                rssMax);

    struct Case {
        const char *name;
        const char *pattern;
    };
    const Case cases[] = {{"6 characters, 1% of the articles", kBenchPhrase},
                          {"1 character, 2% of the articles", kBenchRareCharacter},
                          {"2 characters, 1% of the articles", kBenchRarePair}};
    BenchGaps gaps;
    for (const Case &c : cases) {
        std::vector<double> ours, oursCpu, bareMs, bareCpu, answers;
        qint64 longestGap = 0;
        int hits = 0;
        int handedOver = 0;
        for (int run = 0; run < Runs + 1; ++run) {
            dm.OpenBookList(QStringLiteral("1"));
            app.processEvents();
            QSignalSpy found(search, &TFullTextSearch::Found);
            gaps.Start();
            QElapsedTimer timer;
            timer.start();
            double cpu = cpuMs();
            dm.SearchFullText(QString::fromUtf8(c.pattern), QString());
            waitFor([&] { return !found.isEmpty(); }, 600000);
            QElapsedTimer answer;
            answer.start();
            handedOver += dm.OpenFullTextHits(found.first().at(1).value<QVector<qint64>>(), QString()) ? 1 : 0;
            app.processEvents();
            const double answerMs = answer.nsecsElapsed() / 1e6;
            const double ms = timer.nsecsElapsed() / 1e6;
            const double msCpu = cpuMs() - cpu;
            const qint64 gap = gaps.Stop();
            cpu = cpuMs();
            const double b = bareScan(bare, c.pattern, hits);
            const double bCpu = cpuMs() - cpu;
            if (view.model.rowCount() != hits || hits == 0 || view.memo.toPlainText().isEmpty())
                std::exit(1);
            if (run == 0)
                continue; // warm-up
            ours.push_back(ms);
            oursCpu.push_back(msCpu);
            bareMs.push_back(b);
            bareCpu.push_back(bCpu);
            answers.push_back(answerMs);
            longestGap = std::max(longestGap, gap);
        }
        std::printf("%s (\"%s\"): %d hits\n", c.name, c.pattern, hits);
        std::printf("  %-34s median %9.1f ms  fastest %9.1f ms  CPU %9.1f ms\n", "search, hits listed, first shown",
                    median(ours), fastest(ours), median(oursCpu));
        std::printf("  %-34s median %9.1f ms  fastest %9.1f ms  CPU %9.1f ms\n", "bare scan (instr), same rows",
                    median(bareMs), fastest(bareMs), median(bareCpu));
        std::printf("  ratio (median) %.2f  (fastest) %.2f  (CPU) %.2f; longest repaint gap %lld ms\n",
                    median(ours) / median(bareMs), fastest(ours) / fastest(bareMs), median(oursCpu) / median(bareCpu),
                    qint64(longestGap));
        std::printf("  window thread from the answer to the list shown: median %.1f ms, longest %.1f ms;"
                    " rows read by the search's thread in %d of %d runs\n",
                    median(answers), *std::max_element(answers.begin(), answers.end()), handedOver, Runs + 1);
    }

    // Editing one article with the index kept current.
    std::vector<double> afterWindow, afterFound;
    dm.OpenBookList(QStringLiteral("1"));
    editTimes("修改后", afterWindow, afterFound);
    // A search alone, for what the edits left in the index.
    std::vector<double> searchAlone;
    for (int run = 0; run < Runs; ++run) {
        QSignalSpy hits(search, &TFullTextSearch::Found);
        QElapsedTimer timer;
        timer.start();
        search->Search(QStringLiteral("修改后%1号").arg(run));
        waitFor([&] { return !hits.isEmpty(); }, 60000);
        searchAlone.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Last: another program's edit makes the index be checked again.
    std::vector<double> bareEdit;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const std::string sql = "BEGIN IMMEDIATE; UPDATE TMYBOOK SET BOOK_MEMO = 'bare " + std::to_string(run)
                                + "' WHERE rowid = " + std::to_string(dm.Books()->CurrentRowId()) + "; COMMIT";
        check(sqlite3_exec(bare, sql.c_str(), nullptr, nullptr, nullptr), bare);
        bareEdit.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("edit one article: bare UPDATE by rowid %.1f ms; PostBook without index %.1f ms; with index %.1f ms"
                " (window thread), %.1f ms until a search finds it (a search alone %.1f ms)\n",
                median(bareEdit), median(beforeWindow), median(afterWindow), median(afterFound), median(searchAlone));
    std::printf("  extra for the index: %.1f ms on the window thread, %.1f ms until searchable (target <= 20)\n",
                median(afterWindow) - median(beforeWindow),
                median(afterFound) - median(searchAlone) - median(beforeWindow));
    sqlite3_close(bare);
}

} // namespace

int main(int argc, char **argv)
{
    KeepListMemory();
    drawOffscreenUnlessTold();
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    QApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QList<int> sizes;
    bool keepIndex = false;
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg == QLatin1String("--keep-index"))
            keepIndex = true;
        else
            sizes << arg.toInt();
    }
    if (sizes.isEmpty())
        sizes = {200000, 1000000};
    for (const int count : sizes)
        runSize(app, count, keepIndex);
    return 0;
}
