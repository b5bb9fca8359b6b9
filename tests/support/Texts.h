#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

// UTF-8 literals as a list of texts, for tables of expected rows:
// Texts({"甲", "乙"}).
inline QStringList Texts(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *text : texts)
        out << QString::fromUtf8(text);
    return out;
}
