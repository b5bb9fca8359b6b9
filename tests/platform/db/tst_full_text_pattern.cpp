/*
 * Tests TFullTextPattern against fixed tables and random input. It checks whether a case-folded
 * pattern matches UTF-8 text, the folded pattern's length, and whether the pattern can use the
 * trigram index. It also checks the spans Occurrences marks in a QString, and how folded bytes are
 * judged and rewritten before they reach the index. The fixed cases pin exact results. Two
 * randomized tests compare Occurrences with Contains, a plain fold-then-find reading, and check
 * that IndexText output stays index-safe and loses no index-safe piece. Each randomized test
 * prints its seed and puts it in every failure message, so a failing run can be traced.
 */
#include "platform/db/TCaseFoldingLike.h"
#include "platform/db/TFullTextPattern.h"

#include <QRandomGenerator>
#include <QtTest>

using Span = TFullTextPattern::Span;
// Registers QList<Span> as a metatype so it can be a QTest column and be fetched and compared by
// QTEST.
Q_DECLARE_METATYPE(QList<Span>)

namespace {

// A plain reading of the rule: the folded pattern occurs in the folded text.
bool Contains(const QString &text, const QString &pattern)
{
    // Scratch buffers handed to Fold, one per string. Each folded result is copied into its own
    // std::string at once.
    std::string a, b;
    const QByteArray t = text.toUtf8();
    const QByteArray p = pattern.toUtf8();
    const std::string folded(TCaseFoldingLike::Fold(std::string_view(t.constData(), std::size_t(t.size())), a));
    const std::string needle(TCaseFoldingLike::Fold(std::string_view(p.constData(), std::size_t(p.size())), b));
    // An empty needle is found at offset 0 of any text. The random test skips empty patterns, so
    // this case is never asked of it.
    return folded.find(needle) != std::string::npos;
}

// Characters whose foldings meet: ß and ss, final and plain sigma, full
// width, İ and i, a surrogate pair, quotes, wildcards and line breaks.
const QStringList kAlphabet = {
    QStringLiteral("s"),  QStringLiteral("S"), QStringLiteral("ß"),      QStringLiteral("ẞ"),  QStringLiteral("σ"),
    QStringLiteral("ς"),  QStringLiteral("Σ"), QStringLiteral("ａ"),     QStringLiteral("Ａ"), QStringLiteral("a"),
    QStringLiteral("i"),  QStringLiteral("İ"), QStringLiteral("\u0307"), QStringLiteral("文"), QStringLiteral("章"),
    QStringLiteral("😀"),  QStringLiteral("%"), QStringLiteral("_"),      QStringLiteral("\""), QStringLiteral(" "),
    QStringLiteral("\n"), QStringLiteral("ﬁ"), QStringLiteral("f"),
};

// random.bounded(maxLength + 1) yields 0 to maxLength inclusive, so the length counts alphabet
// entries, not QChars. The surrogate-pair entry adds two QChars, so text.size() can exceed
// maxLength.
QString RandomText(QRandomGenerator &random, int maxLength)
{
    QString text;
    const int length = int(random.bounded(maxLength + 1));
    for (int i = 0; i < length; ++i)
        text += kAlphabet[int(random.bounded(qsizetype(kAlphabet.size())))];
    return text;
}

} // namespace

class TestFullTextPattern : public QObject
{
    Q_OBJECT

private slots:
    // foldedLength is the pattern's length after folding. For example, "STRASSE" gives 7 and "ß"
    // gives 2, because it folds to "ss" and can then match "MASS".
    void matches_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<int>("foldedLength");
        QTest::newRow("Chinese, one character") << "管"
                                                << "文章管理" << true << 1;
        QTest::newRow("Chinese, miss") << "理文"
                                       << "文章管理" << false << 2;
        QTest::newRow("sharp s finds ss") << "STRASSE"
                                          << "hauptstraße" << true << 7;
        QTest::newRow("ss finds sharp s") << "ß"
                                          << "MASS" << true << 2;
        QTest::newRow("half of a sharp s") << "sa"
                                           << "ßa" << true << 2;
        QTest::newRow("full width") << "ＡＢＣ"
                                    << "xabcx" << false << 3;
        QTest::newRow("full width, both") << "ＡＢＣ"
                                          << "ａｂｃ" << true << 3;
        QTest::newRow("Greek final sigma") << "ΟΔΟΣ"
                                           << "οδος" << true << 4;
        QTest::newRow("percent is a character") << "1%"
                                                << "100" << false << 2;
        QTest::newRow("percent found") << "0%"
                                       << "增长10%" << true << 2;
        QTest::newRow("underscore is a character") << "a_b"
                                                   << "axb" << false << 3;
        QTest::newRow("underscore found") << "a_b"
                                          << "A_B" << true << 3;
        QTest::newRow("quotes") << "\"说\""
                                << "他\"说\"" << true << 3;
        QTest::newRow("spaces only") << "  "
                                     << "a  b" << true << 2;
        QTest::newRow("spaces only, miss") << "  "
                                           << "a b" << false << 2;
        QTest::newRow("control characters") << "\t\x01"
                                            << "x\t\x01y" << true << 2;
        QTest::newRow("dotted capital I folds to two") << "İ"
                                                       << "i\u0307" << true << 2;
        // A lone high surrogate cannot be encoded, so it becomes U+FFFD on the way to UTF-8. The
        // pattern therefore does not match a literal "?".
        QTest::newRow("unpaired surrogate is U+FFFD, not ?") << QString(QChar(0xD800)) << "?" << false << 1;
        QTest::newRow("empty finds everything") << ""
                                                << "x" << true << 0;
    }
    // Matches is given the text as UTF-8 bytes, while the pattern comes in as a QString. Indexable
    // must be exactly FoldedLength() >= 3. So "管" (1) and "sa" (2) are not indexable, and
    // "STRASSE" (7) is.
    void matches()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        const TFullTextPattern p(pattern);
        const QByteArray utf8 = text.toUtf8();
        QTEST(p.Matches(std::string_view(utf8.constData(), std::size_t(utf8.size()))), "expected");
        QTEST(p.FoldedLength(), "foldedLength");
        QCOMPARE(p.Indexable(), p.FoldedLength() >= 3);
    }

    // Spans are {start, length} in UTF-16 offsets of the unfolded text, and overlapping matches
    // are all reported. A span covers every whole character that the folded match touches. For
    // "ss" in "ßSS", the ß alone folds to "ss" and gives {0,1}. The folded ß's second s plus the
    // first S gives {0,2}. "SS" gives {1,2}. In "😀x😀x" each emoji is two units, so the x's sit at
    // 2 and 5.
    void occurrences_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Span>>("spans");
        QTest::newRow("every one") << "管理"
                                   << "管理文章管理" << QList<Span>{{0, 2}, {4, 2}};
        QTest::newRow("overlapping") << "aa"
                                     << "aaa" << QList<Span>{{0, 2}, {1, 2}};
        QTest::newRow("ss in sharp s: one span") << "s"
                                                 << "ßx" << QList<Span>{{0, 1}};
        QTest::newRow("across a sharp s") << "sx"
                                          << "aßx" << QList<Span>{{1, 2}};
        QTest::newRow("sharp s after it, offsets of the text") << "b"
                                                               << "ßßb" << QList<Span>{{2, 1}};
        QTest::newRow("ss in, across and after a sharp s") << "ss"
                                                           << "ßSS" << QList<Span>{{0, 1}, {0, 2}, {1, 2}};
        QTest::newRow("surrogate pair") << "x"
                                        << "😀x😀x" << QList<Span>{{2, 1}, {5, 1}};
        QTest::newRow("dotted capital I, plain i inside") << "i"
                                                          << "İi" << QList<Span>{{0, 1}, {1, 1}};
        QTest::newRow("full width letters") << "Ｂ"
                                            << "ａｂｃ" << QList<Span>{{1, 1}};
        // Its own folding is three characters, though Unicode's "changes
        // when casefolded" says no (that is asked of the decomposed form).
        QTest::newRow("iota with dialytika and tonos") << "ΐ"
                                                       << "xΐ" << QList<Span>{{1, 1}};
        QTest::newRow("none") << "xyz"
                              << "abc" << QList<Span>{};
    }
    void occurrences()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        // QTEST compares the whole list, so the order and count of the spans matter as well as
        // their values.
        QTEST(TFullTextPattern(pattern).Occurrences(text), "spans");
    }

    // The marks agree with the search on any text: some occurrence exactly
    // when the text matches, and each span folds to something holding the
    // pattern.
    void occurrencesAgreeWithMatches()
    {
        // A fresh seed on each run widens coverage over time. The seed is logged and repeated in
        // each failure message.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        for (int round = 0; round < 3000; ++round) {
            const QString text = RandomText(random, 12);
            const QString pattern = RandomText(random, 3);
            // An empty pattern would match every text, so it has nothing to tell here.
            if (pattern.isEmpty())
                continue;
            const TFullTextPattern p(pattern);
            const QList<Span> spans = p.Occurrences(text);
            const bool expected = Contains(text, pattern);
            // Fails both when spans are missing but the reference finds the pattern, and when
            // spans exist but the reference does not.
            if (spans.isEmpty() == expected)
                QFAIL(qPrintable(QStringLiteral("seed %1: \"%2\" in \"%3\"").arg(seed).arg(pattern, text)));
            // Each span, cut out of the original text and folded on its own, must still contain
            // the pattern. This shows that a span never stops partway through the characters the
            // match needs.
            for (const Span &span : spans)
                QVERIFY2(Contains(text.mid(span.start, span.length), pattern),
                         qPrintable(QStringLiteral("seed %1: \"%2\" in \"%3\"").arg(seed).arg(pattern, text)));
        }
    }

    // Whether the trigram tokenizer reads a text as it is, and what the
    // index is given of it: the text itself when safe, else a replacement
    // character for each character it would misread and each byte that
    // starts no well-formed one.
    void indexSafe_data()
    {
        QTest::addColumn<QByteArray>("folded");
        QTest::addColumn<bool>("safe");
        QTest::addColumn<QByteArray>("indexed");
        QTest::newRow("Chinese and ASCII") << QByteArray("文章 abc") << true << QByteArray("文章 abc");
        QTest::newRow("four-byte character") << QByteArray("\xF0\x9F\x98\x80") << true << QByteArray("😀");
        QTest::newRow("U+FFFD itself") << QByteArray("a\uFFFD") << true << QByteArray("a\uFFFD");
        // The explicit length keeps the NUL, since the literal alone would end there.
        QTest::newRow("NUL ends the tokenizer's reading") << QByteArray("a\0b", 3) << false << QByteArray("a\uFFFDb");
        QTest::newRow("U+FFFF read as U+FFFD") << QByteArray("文\xEF\xBF\xBF章") << false << QByteArray("文\uFFFD章");
        QTest::newRow("U+FFFE read as U+FFFD") << QByteArray("\xEF\xBF\xBE") << false << QByteArray("\uFFFD");
        QTest::newRow("stray continuation byte") << QByteArray("a\x80"
                                                               "b")
                                                 << false << QByteArray("a\uFFFDb");
        // Each byte that starts no well-formed character gets its own replacement. So the two
        // bytes of this cut-off sequence become two U+FFFD.
        QTest::newRow("truncated sequence") << QByteArray("\xE6\x96") << false << QByteArray("\uFFFD\uFFFD");
        // The next character is read whole, though the lead before it
        // expected it as its continuation.
        QTest::newRow("truncated sequence before a character")
            << QByteArray("\xE6\x96文章管") << false << QByteArray("\uFFFD\uFFFD文章管");
        // Only the lone lead byte is replaced; the following character survives intact.
        QTest::newRow("four-byte lead before a character") << QByteArray("\xF0文") << false << QByteArray("\uFFFD文");
        // Overlong forms, encoded surrogates and values above U+10FFFF are all replaced byte by
        // byte, giving 2, 3 and 4 replacement characters here.
        QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << false << QByteArray("\uFFFD\uFFFD");
        QTest::newRow("surrogate encoded") << QByteArray("\xED\xA0\x80") << false << QByteArray("\uFFFD\uFFFD\uFFFD");
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false
                                         << QByteArray("\uFFFD\uFFFD\uFFFD\uFFFD");
    }
    // IndexText returns a view that is either the input itself or refers into buffer. So buffer
    // must stay alive until `given` has been copied for the comparison.
    void indexSafe()
    {
        QFETCH(QByteArray, folded);
        QFETCH(QByteArray, indexed);
        const std::string_view text(folded.constData(), std::size_t(folded.size()));
        QTEST(TFullTextPattern::IndexSafe(text), "safe");
        std::string buffer;
        const std::string_view given = TFullTextPattern::IndexText(text, buffer);
        QCOMPARE(QByteArray(given.data(), qsizetype(given.size())), indexed);
    }

    // On any bytes, what the index is given is read as it is, and every
    // indexable piece of the text is still in it.
    void indexTextKeepsEveryIndexablePiece()
    {
        // Well-formed characters mixed with broken or misread sequences from the indexSafe table.
        // Random joins of them also build new combinations, such as a cut-off lead byte before a
        // whole character.
        const QByteArray pieces[] = {"文",           "a",        "😀",
                                     "\uFFFD",       "\x80",     "\xE6\x96",
                                     "\xF0\x9F",     "\xFF",     QByteArray("\0", 1),
                                     "\xEF\xBF\xBF", "\xC0\xAF", "\xED\xA0\x80"};
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        // A single buffer is reused across rounds, so content left from an earlier round must not
        // show up in a later result.
        std::string buffer;
        for (int round = 0; round < 3000; ++round) {
            QByteArray text;
            // bounded(12) gives 0 to 11 pieces per text, empty text included.
            for (int i = int(random.bounded(12)); i > 0; --i)
                text += pieces[random.bounded(int(std::size(pieces)))];
            const std::string_view given =
                TFullTextPattern::IndexText(std::string_view(text.constData(), std::size_t(text.size())), buffer);
            QVERIFY2(TFullTextPattern::IndexSafe(given), qPrintable(QStringLiteral("seed %1").arg(seed)));
            // Every byte substring of the raw text that is index-safe by itself must appear
            // unchanged in what the index is given. This is checked for every start and length, so
            // the cost grows with the square of the text length.
            for (qsizetype from = 0; from < text.size(); ++from) {
                for (qsizetype length = 1; from + length <= text.size(); ++length) {
                    const std::string_view piece(text.constData() + from, std::size_t(length));
                    if (TFullTextPattern::IndexSafe(piece) && given.find(piece) == std::string_view::npos)
                        QFAIL(qPrintable(
                            QStringLiteral("seed %1: piece at %2 of %3 bytes lost").arg(seed).arg(from).arg(length)));
                }
            }
        }
    }

    // MatchQuery folds the pattern, wraps it in double quotes and doubles any quote inside. So OR
    // and * are read as plain text: a"B OR c* becomes "a""b or c*".
    void matchQueryQuotesEverything()
    {
        QCOMPARE(QString::fromStdString(TFullTextPattern(QStringLiteral("a\"B OR c*")).MatchQuery()),
                 QStringLiteral("\"a\"\"b or c*\""));
        // NUL and U+FFFF cannot go through the index.
        QVERIFY(!TFullTextPattern(QString::fromUtf16(u"ab\u0000c", 4)).Indexable());
        QVERIFY(!TFullTextPattern(QStringLiteral("ab\uFFFF")).Indexable());
        // A 10000-character pattern is still indexable, so no upper length limit applies at that
        // size.
        QVERIFY(TFullTextPattern(QString(10000, u'管')).Indexable());
    }
};

// QTEST_APPLESS_MAIN runs the tests without an application object, which none of these tests need.
QTEST_APPLESS_MAIN(TestFullTextPattern)
#include "tst_full_text_pattern.moc"
