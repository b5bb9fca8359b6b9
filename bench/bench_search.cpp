// Searching 200,000 articles of about 2 KB by title and by author, in all
// categories, as the search command does it (SearchBooks with the
// case-folding LIKE, the grid filled and the first hit shown), against the
// bare SQLite query of the same rows with SQLite's own LIKE on a connection
// of its own, in the same run: a pattern that hits 1% of the rows and one
// that hits 50%. Prints medians and fastest runs, the ratios and the target.

#include "BenchArticles.h"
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
#include <random>
#include <string>
#include <vector>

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

// The list's short columns of the hits with SQLite's own LIKE: every value
// read, nothing kept. Returns the time; rows gets the count.
double bareQuery(sqlite3 *db, const char *column, const std::string &pattern, int &rows)
{
    QElapsedTimer timer;
    timer.start();
    const std::string sql = std::string("SELECT BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_ORDER, BOOK_GROUP FROM TMYBOOK WHERE ")
                          + column + " LIKE ? ORDER BY BOOK_DATE DESC, BOOK_ORDER";
    sqlite3_stmt *select = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db);
    sqlite3_bind_text(select, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    rows = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(select); ++c) {
            const auto *text = sqlite3_column_text(select, c);
            bytes += sqlite3_column_bytes(select, c) + (text ? text[0] : 0);
        }
    }
    sqlite3_finalize(select);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    QDir::setCurrent(dir.path());
    const QString file = dir.filePath(QStringLiteral("Folianta.mdb"));
    std::printf("seeding %d articles of ~%d bytes...\n", ArticleCount, TextBytes);
    std::fflush(stdout);
    seed(file);

    TdmFolianta dm(nullptr);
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
    dm.OpenBookList(QStringLiteral("1"));
    app.processEvents();

    sqlite3 *bareDb = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &bareDb, SQLITE_OPEN_READWRITE, nullptr), bareDb);

    struct Case {
        const char *name;
        int kind;
        const char *column;
        const char *text;
    };
    const Case cases[] = {{"title, 1% of the rows", 1, "BOOK_NAME", "RARE"},
                          {"title, 50% of the rows", 1, "BOOK_NAME", "Common"},
                          {"author, 1% of the rows", 5, "BOOK_AUTOR", "RARE"},
                          {"author, 50% of the rows", 5, "BOOK_AUTOR", "Common"}};
    std::printf("search %d articles of ~%d bytes, all categories (%d runs)\n", ArticleCount, TextBytes, Runs);
    for (const Case &c : cases) {
        std::vector<double> ours, bare, oursCpu, bareCpu;
        int hits = 0;
        for (int run = 0; run < Runs + 1; ++run) {
            dm.OpenBookList(QStringLiteral("1")); // as before a search
            app.processEvents();
            QElapsedTimer timer;
            timer.start();
            double cpu = cpuMs();
            dm.SearchBooks(c.kind, QString::fromLatin1(c.text), QStringLiteral("1"));
            app.processEvents();
            const double ms = timer.nsecsElapsed() / 1e6;
            const double msCpu = cpuMs() - cpu;
            cpu = cpuMs();
            const double bareMs = bareQuery(bareDb, c.column, std::string("%") + c.text + "%", hits);
            const double bareMsCpu = cpuMs() - cpu;
            if (model.rowCount() != hits || hits == 0 || memo.toPlainText().isEmpty())
                return 1;
            if (run == 0)
                continue; // warm-up
            ours.push_back(ms);
            bare.push_back(bareMs);
            oursCpu.push_back(msCpu);
            bareCpu.push_back(bareMsCpu);
        }
        std::printf("%s: %d hits\n", c.name, hits);
        std::printf("  %-36s median %8.2f ms   fastest %8.2f ms   CPU %8.2f ms\n", "hits listed, first one shown",
                    median(ours), fastest(ours), median(oursCpu));
        std::printf("  %-36s median %8.2f ms   fastest %8.2f ms   CPU %8.2f ms\n", "bare SQLite query, SQLite's LIKE",
                    median(bare), fastest(bare), median(bareCpu));
        std::printf("  ratio (median) %.2f   (fastest) %.2f   (CPU) %.2f   target <= 1.50\n", median(ours) / median(bare),
                    fastest(ours) / fastest(bare), median(oursCpu) / median(bareCpu));
    }
    sqlite3_close(bareDb);
    return 0;
}
