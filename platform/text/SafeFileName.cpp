/*
 * Turns a text into a file name: code points are collected with refused characters replaced by
 * "_", leading and trailing dots, dashes or blanks trimmed, then cut to the byte room left beside
 * the suffix and trimmed again.
 */
#include "platform/text/SafeFileName.h"

#include <QList>

#include <algorithm>

namespace {

bool Refused(char32_t c)
{
    // C0 controls and DEL with the C1 range.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    switch (c) {
    case U'/':
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
    case 0x2028:
    case 0x2029: // line and paragraph separators
    case 0x200E:
    case 0x200F:
    case 0x061C: // direction marks
    case 0xFFFE:
    case 0xFFFF:
        return true;
    default:
        // Embeddings, overrides and isolates change the order in which the
        // rest of the name is shown.
        return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    }
}

bool Blank(char32_t c)
{
    return QChar::isSpace(c);
}

int Utf8Bytes(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

} // namespace

QString SafeFileName(const QString &text, const QString &suffix, int maxBytes)
{
    // Code points, with a lone surrogate (no character at all) refused.
    QList<char32_t> chars;
    // A valid surrogate pair becomes one code point, a lone surrogate "_".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            chars.append(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else if (c.isSurrogate() || Refused(c.unicode())) {
            chars.append(U'_');
        } else {
            chars.append(c.unicode());
        }
    }
    const auto trim = [&chars] {
        qsizetype first = 0;
        while (first < chars.size() && (chars[first] == U'.' || chars[first] == U'-' || Blank(chars[first])))
            ++first;
        chars.remove(0, first);
        // Only the front drops "-"; a trailing dash is kept.
        while (!chars.isEmpty() && (chars.last() == U'.' || Blank(chars.last())))
            chars.removeLast();
    };
    trim();
    const int suffixBytes = int(suffix.toUtf8().size());
    // For maxBytes 200 and ".txt", room is 196: 65 three-byte Chinese characters fit (195 bytes).
    // The room never drops below 1 byte.
    const int room = std::max(1, maxBytes - suffixBytes);
    int bytes = 0;
    qsizetype kept = 0;
    for (; kept < chars.size(); ++kept) {
        if (bytes + Utf8Bytes(chars[kept]) > room)
            break;
        bytes += Utf8Bytes(chars[kept]);
    }
    chars.resize(kept);
    // Cutting can expose a trailing dot or blank, so trimming is repeated.
    trim();
    if (chars.isEmpty())
        return QStringLiteral("未命名") + suffix;
    return QString::fromUcs4(chars.constData(), chars.size()) + suffix;
}
