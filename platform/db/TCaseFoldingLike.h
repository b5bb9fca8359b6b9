#pragma once

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// LIKE as the article database compares texts: "%" matches any run of
// characters, "_" any one character, and there is no escape character, so
// every other character (quotes and backslashes too) stands for itself.
// Letter case is ignored for every script by full Unicode case folding
// ("Äpfel" matches "äpfel", "ß" matches "SS", "ΣΟΦΙΑ" matches "σοφια");
// nothing else is normalised: combining marks stay as they are. "_" matches
// one character of the folded text. Texts are UTF-8; malformed bytes are
// compared as they are.
class TCaseFoldingLike
{
public:
    explicit TCaseFoldingLike(std::string_view pattern);

    // Not thread-safe: one matcher keeps one buffer for the folded text.
    bool Matches(std::string_view text);
    std::string_view Pattern() const { return m_pattern; }

    // The full case folding of text, as every match here compares texts:
    // into buffer (grown to fit, never shrunk, so that a reused buffer stops
    // allocating), or text itself when it cannot be folded (malformed
    // UTF-8 that ICU refuses is compared as it is).
    static std::string_view Fold(std::string_view text, std::string &buffer);

    // Makes this the LIKE operator (without ESCAPE) of an SQLite connection.
    // Throws AppError when SQLite refuses.
    static void Register(sqlite3 *db);

private:
    struct Segment {
        std::string bytes; // folded; '_' stands for one character
        bool hasAnyOne = false;
    };

    static bool MatchAt(const Segment &segment, std::string_view text, std::size_t at, std::size_t &end);
    // Whether text holds m_asciiInside with ASCII letters of either case.
    bool HoldsAsciiInside(std::string_view text) const;
    static std::size_t Find(const Segment &segment, std::string_view text, std::size_t from, std::size_t &end);

    std::string m_pattern;           // as given
    std::vector<Segment> m_segments; // the folded pattern split at '%'
    std::string m_folded;            // buffer for the folded text
    // A character every matching text holds, as it is or as its capital.
    bool m_hasAnchor = false;
    char m_anchor = 0;
    char m_anchorCapital = 0;
    // The folded pattern's one segment, between two "%", when it is ASCII
    // without "_" (the search command's patterns, mostly): a text that holds
    // it, its letters in either case, matches without being folded.
    std::string m_asciiInside;
};
