// The full-text pattern. The input, split at its first NUL, is a typed
// pattern and a text (UTF-8, possibly malformed, read as Qt reads it). The
// marks agree with the search: occurrences exactly when the text matches,
// each within the text and holding the pattern; the FTS5 query is one
// quoted phrase; a pattern the index may answer is safe for it. What the
// index is given of the raw text bytes is safe for it and still holds the
// pattern wherever they do.
#include "FuzzCheck.h"
#include "platform/db/TFullTextPattern.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [patternBytes, textBytes] = SplitAtNul(data, size);
    const QString typed = QString::fromUtf8(patternBytes);
    const QString text = QString::fromUtf8(textBytes);
    const TFullTextPattern pattern(typed);

    const QByteArray shown = text.toUtf8();
    const bool matches = pattern.Matches(std::string_view(shown.constData(), std::size_t(shown.size())));
    const QList<TFullTextPattern::Span> spans = pattern.Occurrences(text);
    if (!pattern.IsEmpty()) {
        FUZZ_CHECK(spans.isEmpty() != matches);
        for (const TFullTextPattern::Span &span : spans) {
            FUZZ_CHECK(span.start >= 0 && span.length > 0 && span.start + span.length <= text.size());
            const QByteArray piece = text.mid(span.start, span.length).toUtf8();
            FUZZ_CHECK(pattern.Matches(std::string_view(piece.constData(), std::size_t(piece.size()))));
        }
    }
    if (pattern.Indexable())
        FUZZ_CHECK(pattern.FoldedLength() >= 3 && TFullTextPattern::IndexSafe(pattern.Folded()));
    const std::string_view raw(textBytes.constData(), std::size_t(textBytes.size()));
    std::string buffer;
    const std::string_view indexed = TFullTextPattern::IndexText(raw, buffer);
    FUZZ_CHECK(TFullTextPattern::IndexSafe(indexed));
    if (pattern.Indexable() && raw.find(pattern.Folded()) != std::string_view::npos)
        FUZZ_CHECK(indexed.find(pattern.Folded()) != std::string_view::npos);
    const std::string query = pattern.MatchQuery();
    FUZZ_CHECK(query.size() >= 2 && query.front() == '"' && query.back() == '"');
    // Inside the quotes every quote is doubled.
    for (std::size_t i = 1; i + 1 < query.size(); ++i) {
        if (query[i] == '"') {
            FUZZ_CHECK(query[i + 1] == '"' && i + 2 < query.size());
            ++i;
        }
    }
    return 0;
}
