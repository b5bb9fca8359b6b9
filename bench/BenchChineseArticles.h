#pragma once

// Large benchmark collections of Chinese articles, made once and kept in
// the build folder (bench/data/), as the full-text benchmark needs them:
// about 2 KB of text per article, characters drawn from some 3,500 by a
// Zipf-like frequency, with punctuation, line breaks and a few ASCII words;
// marked articles carry rare words the benchmark searches for.

#include "BenchArticles.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

// What the marked articles hold: every 100th a 6-character phrase, every
// 50th a rare character, every 100th (another) a rare pair.
inline const char kBenchPhrase[] = "全文检索基准";
inline const char kBenchRareCharacter[] = "龘";
inline const char kBenchRarePair[] = "鼹鼠";

inline std::string chineseText(std::mt19937 &random, std::size_t bytes)
{
    // Rank r is drawn with weight about 1/(r+10): common characters often,
    // rare ones now and then.
    static const std::vector<double> cumulative = [] {
        std::vector<double> c(3500);
        double sum = 0;
        for (std::size_t r = 0; r < c.size(); ++r)
            c[r] = sum += 1.0 / double(r + 10);
        return c;
    }();
    std::uniform_real_distribution<double> pick(0, cumulative.back());
    std::string text;
    while (text.size() < bytes) {
        const auto rank =
            std::size_t(std::lower_bound(cumulative.begin(), cumulative.end(), pick(random)) - cumulative.begin());
        const char32_t c = 0x4E00 + char32_t(rank * 5); // spread over the block
        text += char(0xE0 | (c >> 12));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
        const auto roll = random() % 100;
        if (roll < 6)
            text += "，";
        else if (roll < 8)
            text += "。\r\n";
        else if (roll < 9)
            text += " Qt ";
    }
    return text;
}

// The benchmark database of count articles in folder, made when missing.
inline QString cachedChineseArticles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("chinese-%1.mdb").arg(count));
    if (QFileInfo::exists(file))
        return file;
    const QString partial = file + QStringLiteral(".part");
    QFile::remove(partial);
    std::printf("making %d articles of ~2 KB in %s (once)...\n", count, qPrintable(file));
    std::fflush(stdout);
    {
        TBenchArticles articles(partial);
        std::mt19937 random(24);
        for (int id = 0; id < count; ++id) {
            std::string text = chineseText(random, 2000);
            if (id % 100 == 7)
                text.insert(text.size() / 2, kBenchPhrase);
            if (id % 50 == 3)
                text.insert(text.size() / 3, kBenchRareCharacter);
            if (id % 100 == 41)
                text.insert(text.size() / 4, kBenchRarePair);
            articles.Add(id, "标题" + std::to_string(id) + chineseText(random, 20), chineseText(random, 6),
                         randomDate(random), text, id % 50);
        }
    }
    QFile::rename(partial, file);
    return file;
}
