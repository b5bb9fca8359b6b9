// Searching 200,000 articles of about 2 KB by title and by author, in all
// categories, as the search command does it (SearchBooks with the
// case-folding LIKE, the grid filled and the first hit shown), against the
// bare SQLite query of the same rows with SQLite's own LIKE on a connection
// of its own, in the same run: a pattern that hits 1% of the rows and one
// that hits 50%. Prints medians and fastest runs, the ratios and the target.

#include "BenchArticles.h"
#include "BenchPlatform.h"
#include "BenchSearchRuns.h"
#include "platform/db/ListMemory.h"

#include <QApplication>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr int ArticleCount = 200000;
constexpr int TextBytes = 2048;
constexpr int Runs = 5;

// Titles and authors hold "Rare" in every 100th article and "Common" in
// every other one, among Chinese words; the articles spread over 50
// categories.
void seed(const QString &file)
{
    TBenchArticles articles(file);
    std::mt19937 random(11);
    for (int id = 0; id < ArticleCount; ++id) {
        const std::string text = randomText(random, TextBytes);
        const std::string mark = id % 100 == 0 ? " rare " : id % 2 == 0 ? " common " : " ";
        const std::string title = randomTitle(random, "标题 " + std::to_string(id) + mark);
        const std::string author = "作者" + randomWord(random) + mark;
        articles.Add(id, title, author, randomDate(random), text, id % 50);
    }
}

} // namespace

int main(int argc, char **argv)
{
    KeepListMemory();
    drawOffscreenUnlessTold();
    QApplication app(argc, argv);
    const QTemporaryDir home;
    const QString file = SeedDefaultDatabase(home, ArticleCount, TextBytes, seed);

    TdmFolianta dm(nullptr);
    if (!dm.ConnectSaved())
        return 1;
    TBenchListView view(dm.BookSource());
    dm.OpenBookList(QStringLiteral("1"));
    app.processEvents();

    sqlite3 *bareDb = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &bareDb, SQLITE_OPEN_READWRITE, nullptr), bareDb);

    std::printf("search %d articles of ~%d bytes, all categories (%d runs)\n", ArticleCount, TextBytes, Runs);
    for (const TBenchSearchCase &c : BenchSearchCases) {
        TBenchSearchTimes times;
        if (!TimeSearch(app, dm, view, bareDb, c, Runs, times))
            return 1;
        PrintSearchTimes(c, times, 0, 1.50);
    }
    sqlite3_close(bareDb);
    return 0;
}
