#pragma once

#include <QList>
#include <QString>

#include <string>
#include <string_view>

// What a full-text search looks for: the typed text, folded as the title
// search folds (TCaseFoldingLike::Fold), found anywhere in a text whose
// folding contains it. Every character stands for itself: "%", "_", quotes
// and control characters too. The typed text goes to UTF-8 as Qt converts
// it (an unpaired surrogate becomes U+FFFD).
//
// A trigram index of folded texts answers the pattern exactly when the
// folded pattern has three characters or more and the trigram tokenizer
// reads each of them as it is (see IndexSafe); shorter ones are scanned.
class TFullTextPattern
{
public:
    // An occurrence in a text as shown: UTF-16 positions.
    struct Span {
        int start = 0;
        int length = 0;
        bool operator==(const Span &) const = default;
    };

    explicit TFullTextPattern(const QString &typed);

    QString Typed() const { return m_typed; }
    const std::string &Folded() const { return m_folded; }
    bool IsEmpty() const { return m_folded.empty(); }
    // Characters (code points) of the folded pattern.
    int FoldedLength() const { return m_foldedLength; }
    // Whether a trigram index of folded texts gives exactly its hits.
    bool Indexable() const;
    // The FTS5 query of the folded pattern: one phrase in double quotes,
    // inner quotes doubled, so nothing in it is read as query syntax.
    std::string MatchQuery() const;

    // Whether the folding of text (UTF-8) contains the pattern. Not
    // thread-safe: one pattern keeps one buffer for the folded text.
    bool Matches(std::string_view text) const;
    // Whether an already folded text contains the pattern.
    bool InFolded(std::string_view folded) const;

    // Every occurrence in text, in order: where the folded pattern starts
    // and ends in the folded text, mapped back to the characters it came
    // from (a match that begins or ends inside the folding of one character,
    // such as "s" in "ß", covers that character). Equal spans are one.
    QList<Span> Occurrences(const QString &text) const;

    // Whether the trigram tokenizer reads folded (UTF-8) as it is, one
    // token per three characters: well-formed UTF-8 without U+0000 (which
    // ends its reading), U+FFFE or U+FFFF (which it reads as U+FFFD).
    static bool IndexSafe(std::string_view folded);
    // What the trigram index is given of a folded text: the text itself
    // when IndexSafe, else a copy in buffer with each character it would
    // not read as it is, and each byte that starts no well-formed one,
    // replaced by U+FFFD. Every well-formed run stays as it was, so every
    // occurrence of an indexable pattern is still there, and one of a
    // pattern without U+FFFD lies inside such a run; a pattern holding
    // U+FFFD may match a replacement (see MeetsReplacements), and its hits
    // in such a text are to be checked against the text itself.
    static std::string_view IndexText(std::string_view folded, std::string &buffer);
    // Whether the folded pattern holds U+FFFD, which IndexText puts in.
    bool MeetsReplacements() const;

private:
    QString m_typed;
    std::string m_folded;
    int m_foldedLength = 0;
    mutable std::string m_buffer;
};
