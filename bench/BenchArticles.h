#pragma once

// Filling the article table of a benchmark database: random texts, titles
// and dates mixing Chinese and ASCII, written through SQLite's C library in
// one transaction. Each benchmark draws from its own seeded generator, in
// its own order, so its data stay the same from run to run.

#include "folianta/store/TFoliantaSchema.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

// Ends the benchmark on an SQLite failure.
inline void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

inline const std::string &randomWord(std::mt19937 &random)
{
    static const std::string words[] = {"文章",   "管理", "分类",   "数据库", " the ",
                                        " text ", "，",   "。\r\n", "测试",   "内容"};
    return words[random() % 10];
}

// Words up to at least bytes bytes.
inline std::string randomText(std::mt19937 &random, std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += randomWord(random);
    return text;
}

// A title padded with words up to a length drawn anew before each word
// (30 to 89 bytes).
inline std::string randomTitle(std::mt19937 &random, std::string title)
{
    while (title.size() < 30 + random() % 60)
        title += randomWord(random);
    return title;
}

// An ISO date between 2000 and 2024.
inline std::string randomDate(std::mt19937 &random)
{
    char date[16];
    std::snprintf(date, sizeof date, "20%02d-%02d-%02d", int(random() % 25), int(1 + random() % 12),
                  int(1 + random() % 28));
    return date;
}

// A new database file with the program's tables, open for adding articles
// (and categories) until the object goes, which commits them.
class TBenchArticles
{
public:
    explicit TBenchArticles(const QString &file)
    {
        TFoliantaSchema::Create(file, false);
        check(sqlite3_open(file.toUtf8().constData(), &m_db), m_db);
        // Indexes made with the tables grow in key order, not row order: a
        // cache that holds them spares the seeding a read per row.
        check(sqlite3_exec(m_db, "PRAGMA cache_size = -262144", nullptr, nullptr, nullptr), m_db);
        check(sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr), m_db);
        check(sqlite3_prepare_v2(m_db, "INSERT INTO TMYBOOK VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &m_insert, nullptr),
              m_db);
        check(sqlite3_prepare_v2(m_db, "INSERT INTO TMYGROUP VALUES (?, ?, ?, ?)", -1, &m_insertGroup, nullptr), m_db);
    }
    ~TBenchArticles()
    {
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_insertGroup);
        check(sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr), m_db);
        sqlite3_close(m_db);
    }
    TBenchArticles(const TBenchArticles &) = delete;
    TBenchArticles &operator=(const TBenchArticles &) = delete;

    // The id is also the article's order.
    void Add(int id, const std::string &title, const std::string &author, const std::string &date,
             const std::string &text, int group)
    {
        sqlite3_bind_int(m_insert, 1, id);
        sqlite3_bind_text(m_insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 3, author.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 4, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 5, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(m_insert, 6, id);
        sqlite3_bind_int(m_insert, 7, group);
        check(sqlite3_step(m_insert), m_db);
        sqlite3_reset(m_insert);
    }

    // The id is also the category's order.
    void AddGroup(int id, const std::string &name, int parent)
    {
        sqlite3_bind_int(m_insertGroup, 1, id);
        sqlite3_bind_text(m_insertGroup, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(m_insertGroup, 3, id);
        sqlite3_bind_int(m_insertGroup, 4, parent);
        check(sqlite3_step(m_insertGroup), m_db);
        sqlite3_reset(m_insertGroup);
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    sqlite3_stmt *m_insertGroup = nullptr;
};

// Gives the benchmark a settings and working folder of its own, home, in
// which a data module's default connection opens "Folianta.mdb": that file,
// filled by seed with count articles of about textBytes. Returns its path.
inline QString SeedDefaultDatabase(const QTemporaryDir &home, int count, int textBytes,
                                   const std::function<void(const QString &file)> &seed)
{
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QDir::setCurrent(home.path());
    const QString file = home.filePath(QStringLiteral("Folianta.mdb"));
    std::printf("seeding %d articles of ~%d bytes...\n", count, textBytes);
    std::fflush(stdout);
    seed(file);
    return file;
}
