#pragma once

#include "folianta/store/TBookRecord.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The text file of one exported article, which a folder import reads back
// as that article: UTF-8 without a byte-order mark, and four lines before
// the article's text, each ended by CR LF:
//
//     标题: <title>
//     作者: <author>
//     日期: <date: yyyy-MM-dd, or yyyy-MM-dd HH:mm:ss, or nothing>
//     <an empty line>
//
// followed by the text exactly as stored. In the three values a backslash
// is written "\\", a CR "\r" and a LF "\n"; any other backslash stands for
// itself.
class TArticleFile
{
public:
    static QByteArray Write(const TBookRecord &book);
    // The article of a file's text (decoded, line breaks normalised to
    // CR LF) that begins with the four lines; nothing for any other text.
    // The id stays empty.
    static std::optional<TBookRecord> Read(const QString &text);

private:
    static QString Escaped(const QString &value);
    static std::optional<QString> Unescaped(QStringView value);
};
