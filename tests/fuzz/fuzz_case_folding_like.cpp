// The search pattern matcher. The input, split at its first NUL, is a
// pattern and a text (UTF-8, possibly malformed). What a match implies
// holds: a pattern with "%" around it matches wherever it did, a text
// matches itself taken as a pattern when it has no wildcard, the folded
// and "%" matches everything.
#include "FuzzCheck.h"
#include "platform/db/TCaseFoldingLike.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [patternBytes, textBytes] = SplitAtNul(data, size);
    const std::string pattern = patternBytes.toStdString();
    const std::string text = textBytes.toStdString();

    TCaseFoldingLike like(pattern);
    FUZZ_CHECK(like.Pattern() == pattern);
    const bool matches = like.Matches(text);
    FUZZ_CHECK(like.Matches(text) == matches);

    TCaseFoldingLike anyBefore('%' + pattern);
    TCaseFoldingLike anyAfter(pattern + '%');
    TCaseFoldingLike around('%' + pattern + '%');
    if (matches)
        FUZZ_CHECK(anyBefore.Matches(text) && anyAfter.Matches(text) && around.Matches(text));
    if (anyBefore.Matches(text) || anyAfter.Matches(text))
        FUZZ_CHECK(around.Matches(text));
    // Whatever comes before or after a match, "%" on that side takes it
    // (malformed pieces could join into one character, so only whole ones).
    const bool whole = IsUtf8(patternBytes) && IsUtf8(textBytes);
    if (matches && whole) {
        FUZZ_CHECK(anyBefore.Matches(pattern + text));
        FUZZ_CHECK(anyAfter.Matches(text + pattern));
    }

    TCaseFoldingLike any("%");
    FUZZ_CHECK(any.Matches(text) && any.Matches(pattern));
    if (text.find_first_of("%_") == std::string::npos) {
        TCaseFoldingLike itself(text);
        FUZZ_CHECK(itself.Matches(text));
        if (whole)
            FUZZ_CHECK(TCaseFoldingLike('%' + text + '%').Matches(pattern + text + pattern));
    }
    return 0;
}
