#pragma once

// The large collection of the start-up and search benchmarks: 1,000,000
// articles of about 2 KB in 100,000 categories, made once and kept between
// runs (about 2 GB: texts of 1,900 bytes leave room for two rows in each
// 4 KB page, which a few more bytes would not). Category 0, the first in the tree, holds 100,000
// articles; category 1, the second top-level one, holds 10; the others hold
// about 9 each. Titles and authors hold " rare " in every 100th article and
// " common " in every other even one, among Chinese words.
//
// The file is FOLIANTA_BENCH_COLLECTION when that is set (any collection of
// this shape, made by another tool, may be measured that way), else
// collection-1m-v1.mdb in the build's bench-data folder. It is made under a
// temporary name and renamed when complete, so a seeding cut short is
// never taken for the collection.

#include "BenchArticles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <random>
#include <string>

constexpr int CollectionArticles = 1'000'000;
constexpr int CollectionCategories = 100'000;
constexpr int FirstCategoryArticles = 100'000;
constexpr int SmallCategoryArticles = 10;
constexpr int CollectionTextBytes = 1900;

inline int collectionGroupOf(int article)
{
    if (article < FirstCategoryArticles)
        return 0;
    if (article < FirstCategoryArticles + SmallCategoryArticles)
        return 1;
    return 2 + (article - FirstCategoryArticles - SmallCategoryArticles) % (CollectionCategories - 2);
}

inline std::string collectionMark(int article)
{
    return article % 100 == 0 ? " rare " : article % 2 == 0 ? " common " : " ";
}

inline void seedCollection(const QString &file)
{
    TBenchArticles collection(file);
    // A tree of random shape, as categories made over years: most new ones
    // below the one made just before or below any earlier one, a few at
    // the top; no deeper than the tree shows.
    std::mt19937 random(23);
    std::vector<int> depth(CollectionCategories, 0);
    for (int id = 0; id < CollectionCategories; ++id) {
        const int roll = int(random() % 100);
        int parent = -1;
        if (id > 1 && roll >= 3)
            parent = roll < 60 ? id - 1 : int(random() % unsigned(id));
        if (parent >= 0 && depth[parent] >= 40)
            parent = -1;
        depth[id] = parent < 0 ? 0 : depth[parent] + 1;
        collection.AddGroup(id, "分类" + std::to_string(id), parent);
    }
    for (int id = 0; id < CollectionArticles; ++id) {
        const std::string mark = collectionMark(id);
        const std::string text = randomText(random, CollectionTextBytes);
        const std::string title = randomTitle(random, "标题 " + std::to_string(id) + mark);
        const std::string author = "作者" + randomWord(random) + mark;
        collection.Add(id, title, author, randomDate(random), text, collectionGroupOf(id));
        if (id % 100'000 == 99'999) {
            std::printf("  %d articles\n", id + 1);
            std::fflush(stdout);
        }
    }
}

// The collection's file, seeded first when it is missing.
inline QString collectionFile()
{
    const QByteArray given = qgetenv("FOLIANTA_BENCH_COLLECTION");
    if (!given.isEmpty())
        return QFileInfo(QString::fromLocal8Bit(given)).absoluteFilePath();
    const QString folder = QStringLiteral(FOLIANTA_BENCH_DATA_DIR);
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("collection-1m-v1.mdb"));
    if (QFileInfo::exists(file))
        return file;
    const QString part = file + QStringLiteral(".part");
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    std::printf("seeding %d articles of ~%d bytes in %d categories into %s (once; a few minutes)...\n",
                CollectionArticles, CollectionTextBytes, CollectionCategories, qPrintable(file));
    std::fflush(stdout);
    seedCollection(part);
    if (!QFile::rename(part, file)) {
        std::fprintf(stderr, "cannot rename %s\n", qPrintable(part));
        std::exit(1);
    }
    return file;
}
