/*
 * A character is blank when its UTF-16 code is 32 or less; TrimBlank strips such characters from
 * both ends and IsBlankText is true for a text of only them, including an empty one.
 */
#include "platform/text/BlankText.h"

namespace {

bool isBlankChar(QChar c)
{
    return c.unicode() <= 32;
}

} // namespace

QString TrimBlank(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankChar(text.at(begin)))
        ++begin;
    while (end > begin && isBlankChar(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool IsBlankText(const QString &text)
{
    for (QChar c : text) {
        if (!isBlankChar(c))
            return false;
    }
    return true;
}
