#include "platform/db/TCaseFoldingLike.h"

#include "platform/error/AppError.h"

#include <QString>
#include <QtGlobal>
#include <sqlite3.h>
#include <unicode/ucasemap.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const UCaseMap *CaseMap()
{
    static const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map = [] {
        UErrorCode error = U_ZERO_ERROR;
        UCaseMap *created = ucasemap_open("", U_FOLD_CASE_DEFAULT, &error);
        if (U_FAILURE(error))
            throw AppError(QStringLiteral("不能准备忽略大小写的比较：%1").arg(QString::fromLatin1(u_errorName(error))));
        return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(created, &ucasemap_close);
    }();
    return map.get();
}

// What full case folding does to single characters, asked of ICU once:
// whether it leaves each character below U+10000 as it is, so that most of
// the texts' characters (Chinese, punctuation, digits) need no trip through
// ICU; and which ASCII characters the folding of a character outside ASCII
// yields ("k" from KELVIN SIGN, "ss" from "ß", "st" from its ligature).
class TFoldingTables
{
public:
    TFoldingTables()
    {
        for (UChar32 c = 0; c < 0x10000; ++c) {
            if (c < 0xD800 || c > 0xDFFF) // surrogates are no characters
                Learn(c);
        }
        // Above U+FFFF only the characters that folding changes.
        UErrorCode error = U_ZERO_ERROR;
        const std::unique_ptr<USet, decltype(&uset_close)> changed(
            uset_openPattern(u"[[:Changes_When_Casefolded:]-[\\u0000-\\uffff]]", -1, &error), &uset_close);
        if (U_FAILURE(error))
            throw AppError(QStringLiteral("不能准备忽略大小写的比较：%1").arg(QString::fromLatin1(u_errorName(error))));
        for (int32_t range = 0; range < uset_getRangeCount(changed.get()); ++range) {
            UChar32 first = 0;
            UChar32 last = 0;
            uset_getItem(changed.get(), range, &first, &last, nullptr, 0, &error);
            for (UChar32 c = first; c <= last; ++c)
                Learn(c);
        }
    }
    bool Unchanged(char32_t c) const { return (m_unchanged[c >> 6] >> (c & 63)) & 1; }
    bool YieldedByOthers(unsigned char ascii) const { return (m_asciiFromOthers[ascii >> 6] >> (ascii & 63)) & 1; }

private:
    void Learn(UChar32 c)
    {
        UChar single[2];
        int32_t singleLength = 0;
        U16_APPEND_UNSAFE(single, singleLength, c);
        UChar folded[8];
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(folded, 8, single, singleLength, U_FOLD_CASE_DEFAULT, &error);
        if (U_FAILURE(error))
            return;
        if (c <= 0xFFFF && length == 1 && folded[0] == single[0])
            m_unchanged[std::size_t(c) >> 6] |= quint64(1) << (c & 63);
        if (c < 0x80)
            return;
        for (int32_t i = 0; i < length; ++i) {
            if (folded[i] < 0x80)
                m_asciiFromOthers[folded[i] >> 6] |= quint64(1) << (folded[i] & 63);
        }
    }

    quint64 m_unchanged[0x10000 / 64] = {};
    quint64 m_asciiFromOthers[2] = {};
};

const TFoldingTables &FoldingTables()
{
    static const TFoldingTables tables;
    return tables;
}

// The full case folding of text by ICU into out (resized to fit).
std::string_view FoldWithIcu(std::string_view text, std::string &out)
{
    if (out.size() < text.size() + 16)
        out.resize(text.size() + 16);
    for (;;) {
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length = ucasemap_utf8FoldCase(CaseMap(), out.data(), int32_t(out.size()), text.data(),
                                                     int32_t(text.size()), &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(std::size_t(length));
            continue;
        }
        if (U_FAILURE(error))
            return text; // compared as it is
        return std::string_view(out.data(), std::size_t(length));
    }
}

// Lead bytes of three-byte characters of which folding changes none:
// U+3000 to U+9FFF (Chinese and Japanese characters and signs), U+B000 to
// U+CFFF (Korean syllables), U+E000 to U+EFFF (private use).
constexpr bool NeverFoldsLead(unsigned char lead)
{
    return (lead >= 0xE3 && lead <= 0xE9) || lead == 0xEB || lead == 0xEC || lead == 0xEE;
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Folds sixteen bytes at a time from at on, while a block holds only ASCII
// and whole characters of the leads above: letters are lowered, the rest
// copied. Returns where it stopped, always at the start of a character:
// the end of the last whole block, or the first character of another kind
// in the block after it, up to which that block is folded.
std::size_t FoldBlocks(const unsigned char *in, char *to, std::size_t size, std::size_t at)
{
#if defined(__SSE2__)
    unsigned carry = 0; // continuation bytes that the last block's leads expect in the next
    for (; at + 16 <= size; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + at));
        const __m128i upper =
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
        const __m128i folded = _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8('a' - 'A')));
        const auto high = unsigned(_mm_movemask_epi8(v));
        if (high == 0 && carry == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at), folded);
            continue;
        }
        // As signed bytes: continuations lie below 0xC0, the leads between
        // 0xE2 and 0xEF, without 0xEA and 0xED.
        const auto continuations = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(char(0xC0)))));
        const __m128i range =
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(char(0xE2))), _mm_cmplt_epi8(v, _mm_set1_epi8(char(0xEF))));
        const __m128i excluded =
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xEA))), _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xED))));
        const auto leads = unsigned(_mm_movemask_epi8(_mm_andnot_si128(excluded, range)));
        const unsigned others = high & ~continuations & ~leads;
        const unsigned expected = carry | leads << 1 | leads << 2;
        if (others == 0 && continuations == (expected & 0xFFFF)) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at), folded);
            carry = expected >> 16;
            continue;
        }
        if (others != 0) {
            // Whole characters up to the first of another kind.
            const unsigned first = unsigned(__builtin_ctz(others));
            const unsigned below = (1u << first) - 1;
            const unsigned leadsBelow = leads & below;
            const unsigned expectedBelow = carry | leadsBelow << 1 | leadsBelow << 2;
            if ((expectedBelow & ~below) == 0 && (continuations & below) == expectedBelow) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at), folded);
                return at + first;
            }
        }
        break;
    }
    // Back to the lead of a character that the last block cut.
    at -= carry == 0b11 ? 1 : carry == 0b01 ? 2 : 0;
    // The rest, shorter than a block, as the last sixteen bytes of the text
    // (folding again what is folded already changes nothing), when it
    // holds only whole characters of these kinds. It starts at a character
    // (the lead of one the last block cut included), so only its own bytes
    // are checked.
    if (at < size && at + 16 > size && size >= 16) {
        const std::size_t start = size - 16;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + start));
        const unsigned rest = 0xFFFFu << (at - start) & 0xFFFFu;
        const auto high = unsigned(_mm_movemask_epi8(v)) & rest;
        const auto continuations = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(char(0xC0))))) & rest;
        const __m128i range =
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(char(0xE2))), _mm_cmplt_epi8(v, _mm_set1_epi8(char(0xEF))));
        const __m128i excluded =
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xEA))), _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xED))));
        const auto leads = unsigned(_mm_movemask_epi8(_mm_andnot_si128(excluded, range))) & rest;
        if ((high & ~continuations & ~leads) == 0 && continuations == ((leads << 1 | leads << 2) & 0x1FFFFu)) {
            const __m128i upper =
                _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + start),
                             _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8('a' - 'A'))));
            return size;
        }
    }
#else
    Q_UNUSED(in);
    Q_UNUSED(to);
    Q_UNUSED(size);
#endif
    return at;
}

// Folds the character at at: its length, or 0 when ICU has to fold the
// text (a character that folding changes, or bytes that are no character).
std::size_t FoldCharacter(const unsigned char *in, char *to, std::size_t size, std::size_t at)
{
    const unsigned char lead = in[at];
    if (lead < 0x80) {
        to[at] = char(unsigned(lead - 'A') < 26u ? lead + ('a' - 'A') : lead);
        return 1;
    }
    if (NeverFoldsLead(lead)) {
        if (at + 2 >= size || !IsContinuation(in[at + 1]) || !IsContinuation(in[at + 2]))
            return 0;
        to[at] = char(lead);
        to[at + 1] = char(in[at + 1]);
        to[at + 2] = char(in[at + 2]);
        return 3;
    }
    char32_t c = 0;
    std::size_t length = 0;
    if (lead >= 0xE0 && lead <= 0xEF && at + 2 < size && IsContinuation(in[at + 1]) && IsContinuation(in[at + 2])) {
        c = char32_t(lead & 0x0F) << 12 | char32_t(in[at + 1] & 0x3F) << 6 | char32_t(in[at + 2] & 0x3F);
        length = c >= 0x800 && (c < 0xD800 || c > 0xDFFF) ? 3 : 0; // not overlong, no surrogate
    } else if (lead >= 0xC2 && lead <= 0xDF && at + 1 < size && IsContinuation(in[at + 1])) {
        c = char32_t(lead & 0x1F) << 6 | char32_t(in[at + 1] & 0x3F);
        length = 2;
    }
    if (length == 0 || !FoldingTables().Unchanged(c))
        return 0;
    for (std::size_t i = 0; i < length; ++i)
        to[at + i] = char(in[at + i]);
    return length;
}

// Bytes of the character that starts at text[at]: a lead byte and its
// continuation bytes; a stray byte counts as one character.
std::size_t CharacterLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF7)
        length = 4;
    else if (lead >= 0xE0)
        length = lead <= 0xEF ? 3 : 1;
    else if (lead >= 0xC0)
        length = 2;
    return std::min(length, text.size() - at);
}

void LikeFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[1]));
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    // The folded pattern stays with the statement while the pattern is a
    // constant (a literal or a bound value); SQLite drops it as soon as the
    // pattern is another. While it is there, each row only folds its own
    // text and the pattern is not read again.
    auto *like = static_cast<TCaseFoldingLike *>(sqlite3_get_auxdata(context, 0));
    if (!like) {
        const auto *patternText = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
        if (!patternText) {
            sqlite3_result_null(context);
            return;
        }
        const std::string_view pattern(patternText, std::size_t(sqlite3_value_bytes(arguments[0])));
        try {
            like = new TCaseFoldingLike(pattern);
        } catch (const std::exception &) {
            sqlite3_result_error_nomem(context);
            return;
        }
        sqlite3_set_auxdata(context, 0, like, [](void *p) { delete static_cast<TCaseFoldingLike *>(p); });
        like = static_cast<TCaseFoldingLike *>(sqlite3_get_auxdata(context, 0));
        if (!like) {
            // SQLite could not keep it and has freed it already.
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    sqlite3_result_int(context, like->Matches(std::string_view(text, std::size_t(sqlite3_value_bytes(arguments[1])))));
}

} // namespace

std::string_view TCaseFoldingLike::Fold(std::string_view text, std::string &out)
{
    // Folding goes character by character: ASCII letters are lowered and
    // well-formed characters that fold to themselves copied; a text with
    // any other character goes through ICU whole. This runs for every row
    // a search reads, so the common characters go sixteen bytes at a time,
    // the others one by one.
    if (out.size() < text.size())
        out.resize(text.size());
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    char *to = out.data();
    const std::size_t size = text.size();
    for (std::size_t at = 0; at < size;) {
        at = FoldBlocks(in, to, size, at);
        // One character where the blocks stopped, or the rest of the text.
        for (const std::size_t stop = size - at < 16 ? size : at + 1; at < stop;) {
            const std::size_t length = FoldCharacter(in, to, size, at);
            if (length == 0)
                return FoldWithIcu(text, out);
            at += length;
        }
    }
    return std::string_view(out.data(), size);
}

TCaseFoldingLike::TCaseFoldingLike(std::string_view pattern) : m_pattern(pattern)
{
    std::string buffer;
    const std::string_view folded = Fold(pattern, buffer);
    Segment current;
    for (const char c : folded) {
        if (c == '%') {
            m_segments.push_back(std::move(current));
            current = Segment();
            continue;
        }
        current.hasAnyOne |= c == '_';
        current.bytes.push_back(c);
    }
    m_segments.push_back(std::move(current));
    if (m_segments.size() == 3 && m_segments[0].bytes.empty() && m_segments[2].bytes.empty() && !m_segments[1].hasAnyOne
        && !m_segments[1].bytes.empty()) {
        const std::string &inside = m_segments[1].bytes;
        if (std::all_of(inside.begin(), inside.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            m_asciiInside = inside;
    }
    // An ASCII character of the pattern that folding yields from no other
    // character than itself and its capital: a text that holds neither
    // cannot match, whatever the rest of it folds to, and is not folded.
    for (const Segment &segment : m_segments) {
        for (const char c : segment.bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '_' || byte >= 0x80 || FoldingTables().YieldedByOthers(byte))
                continue;
            m_anchor = c;
            m_anchorCapital = c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
            m_hasAnchor = true;
            return;
        }
    }
}

// Whether segment matches text from at on; end is where its match ends.
bool TCaseFoldingLike::MatchAt(const Segment &segment, std::string_view text, std::size_t at, std::size_t &end)
{
    for (const char c : segment.bytes) {
        if (at >= text.size())
            return false;
        if (c == '_') {
            at += CharacterLength(text, at);
        } else {
            if (text[at] != c)
                return false;
            ++at;
        }
    }
    end = at;
    return true;
}

// The first place from from on where segment matches, npos when none.
std::size_t TCaseFoldingLike::Find(const Segment &segment, std::string_view text, std::size_t from, std::size_t &end)
{
    if (!segment.hasAnyOne) {
        // Titles and authors are short: the library's search for the first
        // byte, then a comparison, beats building skip tables.
        const std::size_t at = text.find(segment.bytes, from);
        if (at != std::string_view::npos)
            end = at + segment.bytes.size();
        return at;
    }
    for (std::size_t at = from; at <= text.size(); at += at < text.size() ? CharacterLength(text, at) : 1) {
        if (MatchAt(segment, text, at, end))
            return at;
    }
    return std::string_view::npos;
}

// Folding maps each character on its own, and an ASCII byte is always a
// character of its own (never part of another, even among broken bytes):
// ASCII letters of either case in text that spell the folded segment are
// there in the folded text as well. Only a text without them needs folding
// to tell, for characters outside ASCII may fold into ASCII letters.
bool TCaseFoldingLike::HoldsAsciiInside(std::string_view text) const
{
    const std::size_t length = m_asciiInside.size();
    if (text.size() < length)
        return false;
    const std::size_t lastStart = text.size() - length;
    const auto lowered = [](char c) { return unsigned(c - 'A') < 26u ? char(c + ('a' - 'A')) : c; };
    const auto holdsAt = [&](std::size_t at) {
        for (std::size_t i = 1; i < length; ++i) {
            if (lowered(text[at + i]) != m_asciiInside[i])
                return false;
        }
        return true;
    };
    std::size_t at = 0;
#if defined(__SSE2__)
    // Where the segment's first byte is, sixteen bytes at a time; the rest
    // as the last sixteen bytes of the text, without the ones seen.
    const __m128i first = _mm_set1_epi8(m_asciiInside.front());
    const auto firstBytes = [&](std::size_t from) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + from));
        const __m128i upper =
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
        const __m128i folded = _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8('a' - 'A')));
        return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, first)));
    };
    const auto holdsAmong = [&](std::size_t from, unsigned found) {
        for (; found != 0; found &= found - 1) {
            const std::size_t start = from + unsigned(__builtin_ctz(found));
            if (start > lastStart)
                return false;
            if (holdsAt(start))
                return true;
        }
        return false;
    };
    for (; at + 16 <= text.size() && at <= lastStart; at += 16) {
        if (holdsAmong(at, firstBytes(at)))
            return true;
    }
    if (at <= lastStart && text.size() >= 16) {
        const std::size_t from = text.size() - 16;
        return holdsAmong(from, firstBytes(from) & (0xFFFFu << (at - from)) & 0xFFFFu);
    }
#endif
    for (; at <= lastStart; ++at) {
        if (lowered(text[at]) == m_asciiInside.front() && holdsAt(at))
            return true;
    }
    return false;
}

bool TCaseFoldingLike::Matches(std::string_view rawText)
{
    if (m_hasAnchor && rawText.find(m_anchor) == std::string_view::npos
        && (m_anchorCapital == m_anchor || rawText.find(m_anchorCapital) == std::string_view::npos))
        return false;
    if (!m_asciiInside.empty() && HoldsAsciiInside(rawText))
        return true;
    const std::string_view text = Fold(rawText, m_folded);
    std::size_t end = 0;
    const Segment &first = m_segments.front();
    if (m_segments.size() == 1)
        return MatchAt(first, text, 0, end) && end == text.size();
    if (!MatchAt(first, text, 0, end))
        return false;
    std::size_t position = end;
    // Between two "%" the leftmost match leaves the most room for the rest.
    for (std::size_t i = 1; i + 1 < m_segments.size(); ++i) {
        if (m_segments[i].bytes.empty())
            continue;
        if (Find(m_segments[i], text, position, end) == std::string_view::npos)
            return false;
        position = end;
    }
    // The last segment ends the text; without "_" its length is known.
    const Segment &last = m_segments.back();
    if (!last.hasAnyOne) {
        return text.size() - position >= last.bytes.size()
               && text.compare(text.size() - last.bytes.size(), last.bytes.size(), last.bytes) == 0;
    }
    for (std::size_t at = position; at < text.size(); at += CharacterLength(text, at)) {
        if (MatchAt(last, text, at, end) && end == text.size())
            return true;
    }
    return false;
}

void TCaseFoldingLike::Register(sqlite3 *db)
{
    const int rc = sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                              nullptr, &LikeFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw AppError(QStringLiteral("不能准备 LIKE 运算：%1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
}
