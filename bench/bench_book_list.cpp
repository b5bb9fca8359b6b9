// Cost of opening a category of 10,000 articles of about 4 KB each, as the
// main window does it (the article list loaded whole, the grid filled and
// the first article shown in the reading pane), against the bare SQLite
// query that reads the same rows with the C library.
// Prints the median and fastest of several runs and their ratio.

#include "folianta/store/TdmFolianta.h"
#include "platform/db/TDataSource.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBGridModel.h"
#include "platform/ui/TDBMemo.h"
#include "tools/makedb/TDatabaseMaker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ArticleCount = 10000;
constexpr int OtherArticles = 10000;
constexpr int TextBytes = 4096;

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Articles in category 1 and as many in category 2, with texts of about
// 4 KB mixing Chinese and ASCII.
void seed(const QString &file)
{
    TDatabaseMaker::Create(file, false);
    sqlite3 *db = nullptr;
    check(sqlite3_open(file.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO TMYBOOK VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr), db);
    std::mt19937 random(7);
    const std::string words[] = {"文章", "管理", "分类", "数据库", " the ", " text ", "，", "。\r\n", "测试", "内容"};
    for (int id = 0; id < ArticleCount + OtherArticles; ++id) {
        std::string text;
        while (text.size() < TextBytes)
            text += words[random() % 10];
        const std::string title = "标题 " + std::to_string(id);
        char date[16];
        std::snprintf(date, sizeof date, "20%02d-%02d-%02d", int(random() % 25), int(1 + random() % 12),
                      int(1 + random() % 28));
        sqlite3_bind_int(insert, 1, id);
        sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, "作者", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 6, id);
        sqlite3_bind_int(insert, 7, id < ArticleCount ? 1 : 2);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// The same rows through the C library on a connection already open (as the
// program's is): every column of every row read, nothing kept.
double bareQuery(sqlite3 *db)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *select = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT * FROM TMYBOOK WHERE BOOK_GROUP=1 ORDER BY BOOK_DATE DESC, BOOK_ORDER", -1,
                             &select, nullptr),
          db);
    std::size_t rows = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(select); ++c) {
            const auto *text = sqlite3_column_text(select, c);
            bytes += sqlite3_column_bytes(select, c) + (text ? text[0] : 0);
        }
    }
    sqlite3_finalize(select);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (rows != ArticleCount || bytes == 0)
        std::exit(1);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    seed(file);

    TdmFolianta dm(nullptr);
    if (!dm.ConnectSaved())
        return 1;
    TDBGridModel model(dm.dsBook, {{QStringLiteral("title"), QStringLiteral("BOOK_NAME"), QStringLiteral("标题名称"), 269}, {QStringLiteral("author"), QStringLiteral("BOOK_AUTOR"), QStringLiteral("作者"), 80},
                                   {QStringLiteral("date"), QStringLiteral("BOOK_DATE"), QStringLiteral("日期"), 109}});
    TDBGrid grid(QStringLiteral("grid"), &model);
    grid.resize(460, 145);
    grid.show();
    TDBMemo memo(QStringLiteral("memo"));
    memo.setReadOnly(true);
    memo.SetDataSource(dm.dsBook, QStringLiteral("BOOK_MEMO"));
    memo.resize(460, 300);
    memo.show();
    app.processEvents();

    sqlite3 *bareDb = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &bareDb, SQLITE_OPEN_READWRITE, nullptr), bareDb);

    constexpr int Runs = 15;
    std::vector<double> ours, bare;
    for (int run = 0; run < Runs + 1; ++run) {
        dm.OpenBookList(QStringLiteral("2")); // leave the category, as a user would
        app.processEvents();
        QElapsedTimer timer;
        timer.start();
        dm.OpenBookList(QStringLiteral("1"));
        app.processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        const double bareMs = bareQuery(bareDb);
        if (run == 0)
            continue; // warm-up
        if (model.rowCount() != ArticleCount || memo.toPlainText().isEmpty())
            return 1;
        ours.push_back(ms);
        bare.push_back(bareMs);
    }
    sqlite3_close(bareDb);
    const double fastOurs = *std::min_element(ours.begin(), ours.end());
    const double fastBare = *std::min_element(bare.begin(), bare.end());
    std::printf("open a category of %d articles of ~%d bytes (%d runs)\n", ArticleCount, TextBytes, Runs);
    std::printf("%-34s median %8.2f ms   fastest %8.2f ms\n", "list filled, first article shown", median(ours), fastOurs);
    std::printf("%-34s median %8.2f ms   fastest %8.2f ms\n", "bare SQLite query", median(bare), fastBare);
    std::printf("ratio (median) %.2f   ratio (fastest) %.2f   target <= 2.00\n", median(ours) / median(bare),
                fastOurs / fastBare);
    return 0;
}
