#include "platform/db/TFullTextPattern.h"

#include "platform/db/TCaseFoldingLike.h"

#include <cstring>

namespace {

void AppendUtf8(char32_t c, std::string &out)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// The code point at text[at] and how many UTF-16 units it takes; an
// unpaired surrogate reads as U+FFFD (Qt's own conversion would make it
// "?", which a text may well hold).
char32_t CodePointAt(const QString &text, int at, int &units)
{
    const char16_t unit = text.at(at).unicode();
    units = 1;
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && QChar::isLowSurrogate(text.at(at + 1).unicode())) {
        units = 2;
        return QChar::surrogateToUcs4(unit, text.at(at + 1).unicode());
    }
    if (QChar::isSurrogate(unit))
        return 0xFFFD;
    return unit;
}

std::string Utf8Of(const QString &text)
{
    std::string out;
    out.reserve(std::size_t(text.size()) * 3);
    for (int at = 0, units = 0; at < text.size(); at += units)
        AppendUtf8(CodePointAt(text, at, units), out);
    return out;
}

// The next code point of well-formed UTF-8 at text[at], advancing at; -1
// for anything else (a stray or missing continuation byte, an overlong
// form, a surrogate, a value beyond U+10FFFF).
long NextCodePoint(std::string_view text, std::size_t &at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    int length = 0;
    long c = 0;
    long least = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    if (text.size() - at < std::size_t(length))
        return -1;
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + std::size_t(i)]);
        if ((next & 0xC0) != 0x80)
            return -1;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return -1;
    at += std::size_t(length);
    return c;
}

// U+FFFD in UTF-8: what IndexText puts in place of what it cannot keep.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int CodePointCount(std::string_view text)
{
    int count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

} // namespace

TFullTextPattern::TFullTextPattern(const QString &typed) : m_typed(typed)
{
    const std::string utf8 = Utf8Of(typed);
    std::string buffer;
    m_folded = std::string(TCaseFoldingLike::Fold(utf8, buffer));
    m_foldedLength = CodePointCount(m_folded);
}

bool TFullTextPattern::Indexable() const
{
    return m_foldedLength >= 3 && IndexSafe(m_folded);
}

std::string TFullTextPattern::MatchQuery() const
{
    std::string query = "\"";
    for (const char c : m_folded) {
        if (c == '"')
            query += '"';
        query += c;
    }
    query += '"';
    return query;
}

bool TFullTextPattern::InFolded(std::string_view folded) const
{
    if (m_folded.empty())
        return true;
    return memmem(folded.data(), folded.size(), m_folded.data(), m_folded.size()) != nullptr;
}

bool TFullTextPattern::Matches(std::string_view text) const
{
    return InFolded(TCaseFoldingLike::Fold(text, m_buffer));
}

QList<TFullTextPattern::Span> TFullTextPattern::Occurrences(const QString &text) const
{
    QList<Span> spans;
    if (m_folded.empty())
        return spans;
    // The folded text, and for each of its bytes the character it came from.
    std::string folded;
    std::vector<int> from; // UTF-16 start of that character
    std::vector<int> to;   // and its end
    folded.reserve(std::size_t(text.size()) * 3);
    std::string one;
    std::string buffer;
    for (int at = 0, units = 0; at < text.size(); at += units) {
        const char32_t c = CodePointAt(text, at, units);
        one.clear();
        AppendUtf8(c, one);
        // Case folding maps each character on its own, without context, so
        // folding character by character gives the folding of the whole.
        // Every character is folded: Unicode's "changes when casefolded"
        // is defined on the decomposed form, so it is false for "ΐ"
        // (U+0390), whose own folding is three characters.
        const std::string_view piece = TCaseFoldingLike::Fold(one, buffer);
        folded.append(piece);
        from.insert(from.end(), piece.size(), at);
        to.insert(to.end(), piece.size(), at + units);
    }
    const char *begin = folded.data();
    const char *end = begin + folded.size();
    for (const char *hit = begin; hit < end;) {
        hit = static_cast<const char *>(memmem(hit, std::size_t(end - hit), m_folded.data(), m_folded.size()));
        if (!hit)
            break;
        const auto first = std::size_t(hit - begin);
        const auto last = first + m_folded.size() - 1;
        const Span span{from[first], to[last] - from[first]};
        if (spans.isEmpty() || !(spans.last() == span))
            spans.append(span);
        // The next match may overlap this one; it starts at a character.
        ++hit;
        while (hit < end && (static_cast<unsigned char>(*hit) & 0xC0) == 0x80)
            ++hit;
    }
    return spans;
}

bool TFullTextPattern::IndexSafe(std::string_view folded)
{
    for (std::size_t at = 0; at < folded.size();) {
        const long c = NextCodePoint(folded, at);
        if (c <= 0 || c == 0xFFFE || c == 0xFFFF)
            return false;
    }
    return true;
}

std::string_view TFullTextPattern::IndexText(std::string_view folded, std::string &buffer)
{
    if (IndexSafe(folded))
        return folded;
    buffer.clear();
    buffer.reserve(folded.size() + 8);
    for (std::size_t at = 0; at < folded.size();) {
        const std::size_t start = at;
        const long c = NextCodePoint(folded, at);
        if (c > 0 && c != 0xFFFE && c != 0xFFFF) {
            buffer.append(folded.substr(start, at - start));
            continue;
        }
        buffer.append(kReplacement);
        // A byte that starts nothing well-formed is one replacement, and the
        // reading goes on at the next byte: a well-formed character begins
        // at a byte no character before it can hold, so each is read whole.
        if (c < 0)
            at = start + 1;
    }
    return buffer;
}

bool TFullTextPattern::MeetsReplacements() const
{
    return m_folded.find(kReplacement) != std::string::npos;
}
