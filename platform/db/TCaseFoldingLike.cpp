#include "platform/db/TCaseFoldingLike.h"

#include "platform/error/AppError.h"

#include <QString>
#include <sqlite3.h>
#include <unicode/ucasemap.h>

#include <cstring>
#include <memory>

namespace {

const UCaseMap *CaseMap()
{
    static const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map = [] {
        UErrorCode error = U_ZERO_ERROR;
        UCaseMap *created = ucasemap_open("", U_FOLD_CASE_DEFAULT, &error);
        if (U_FAILURE(error))
            throw AppError(QStringLiteral("Cannot set up case folding: %1").arg(QString::fromLatin1(u_errorName(error))));
        return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(created, &ucasemap_close);
    }();
    return map.get();
}

bool IsAscii(std::string_view text)
{
    unsigned char any = 0;
    for (const char c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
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
    const auto *patternText = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[1]));
    if (!patternText || !text) {
        sqlite3_result_null(context);
        return;
    }
    const std::string_view pattern(patternText, std::size_t(sqlite3_value_bytes(arguments[0])));
    // The folded pattern stays with the statement while the pattern is a
    // constant (a literal or a bound value; SQLite drops it for any other):
    // each row then only folds its own text.
    auto *like = static_cast<TCaseFoldingLike *>(sqlite3_get_auxdata(context, 0));
    if (!like || like->Pattern().size() != pattern.size()) {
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
    if (IsAscii(text)) {
        if (out.size() < text.size())
            out.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            out[i] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
        }
        return std::string_view(out.data(), text.size());
    }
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
    // Searchers last: they point into the segments' bytes, which no longer move.
    for (Segment &segment : m_segments) {
        if (!segment.hasAnyOne && !segment.bytes.empty())
            segment.searcher.emplace(segment.bytes.cbegin(), segment.bytes.cend());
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
    if (segment.searcher) {
        const auto begin = text.begin() + std::ptrdiff_t(from);
        const auto found = std::search(begin, text.end(), *segment.searcher);
        if (found == text.end())
            return std::string_view::npos;
        const auto at = std::size_t(found - text.begin());
        end = at + segment.bytes.size();
        return at;
    }
    for (std::size_t at = from; at <= text.size(); at += at < text.size() ? CharacterLength(text, at) : 1) {
        if (MatchAt(segment, text, at, end))
            return at;
    }
    return std::string_view::npos;
}

bool TCaseFoldingLike::Matches(std::string_view rawText)
{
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
        throw AppError(QStringLiteral("Cannot set up the LIKE operator: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
}
