#include "SqliteFile.h"
#include "TestBackend.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TCaseFoldingLike.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unicode/ucasemap.h>

class TestCaseFoldingLike : public QObject
{
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void everyCharacterFoldsAsIcuFoldsIt();
    void randomTextsFoldAsIcuFoldsThem();
    void foldingsIntoAsciiMatchTheirLetters();
    void asciiInsideAgreesWithIcuFolding();
    void throughSql();
    void throughServer_data();
    void throughServer();
    void cleanupTestCase();

private:
    // A server database of each collation, and a connection to each.
    std::unique_ptr<TestDatabase> m_server[2];
    std::unique_ptr<TADOConnection> m_serverConnection[2];
};

void TestCaseFoldingLike::matches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("ASCII") << "%hello%"
                           << "Say HELLO there" << true;
    QTest::newRow("umlaut") << "%Äpfel%"
                            << "grüne äpfel" << true;
    QTest::newRow("umlaut, other way") << "%äpfel%"
                                       << "ÄPFEL" << true;
    QTest::newRow("full width") << "ＡＢＣ"
                                << "ａｂｃ" << true;
    QTest::newRow("Greek") << "ΣΟΦΙΑ"
                           << "σοφια" << true;
    QTest::newRow("Greek final sigma") << "%ΟΔΟΣ"
                                       << "οδος" << true;
    QTest::newRow("Greek final sigma in text") << "%ΟΔΟΣ"
                                               << "οδος" << true;
    QTest::newRow("Cyrillic") << "%МИР%"
                              << "Миру мир" << true;
    QTest::newRow("sharp s as ss") << "%STRASSE%"
                                   << "Hauptstraße 1" << true;
    QTest::newRow("capital sharp s") << "ẞ"
                                     << "ß" << true;
    QTest::newRow("ligature") << "%fi%"
                              << "ﬁsh" << true;
    QTest::newRow("Kelvin sign") << "k"
                                 << "K" << true;
    QTest::newRow("dotless i stays apart") << "ı"
                                           << "I" << false;
    QTest::newRow("dotless i is itself") << "%ı%"
                                         << "ıi" << true;
    QTest::newRow("dotted capital I is i + dot") << "İ"
                                                 << "i\u0307" << true;
    QTest::newRow("dotted capital I is not plain i") << "İ"
                                                     << "i" << false;
    QTest::newRow("combining mark kept") << "e"
                                         << "e\u0301" << false;
    QTest::newRow("composed and decomposed differ") << "\u00e9"
                                                    << "e\u0301" << false;
    QTest::newRow("accents count") << "%cafe%"
                                   << "Café" << false;
    QTest::newRow("Chinese") << "%管理%"
                             << "文章管理系统" << true;
    QTest::newRow("Chinese miss") << "%管理%"
                                  << "文章系统" << false;
    QTest::newRow("% alone") << "%"
                             << "" << true;
    QTest::newRow("%%% anything") << "%%%"
                                  << "任何" << true;
    QTest::newRow("_ one character") << "_"
                                     << "字" << true;
    QTest::newRow("_ not two") << "_"
                               << "字字" << false;
    QTest::newRow("_ not none") << "%_%"
                                << "" << false;
    QTest::newRow("_ after fold") << "a_c"
                                  << "AßC" << false; // ß folds to two characters
    QTest::newRow("_ inside") << "%a_c%"
                              << "xxABCxx" << true;
    QTest::newRow("_ at the end") << "%b_"
                                  << "abc" << true;
    QTest::newRow("_ at the end, too far") << "%b_"
                                           << "abcd" << false;
    QTest::newRow("anchored start") << "ab%"
                                    << "xab" << false;
    QTest::newRow("anchored end") << "%ab"
                                  << "abx" << false;
    QTest::newRow("prefix and suffix overlap") << "ab%ba"
                                               << "aba" << false;
    QTest::newRow("prefix and suffix") << "ab%ba"
                                       << "abba" << true;
    QTest::newRow("segments in order") << "%b%a%"
                                       << "ab" << false;
    QTest::newRow("leftmost leaves room") << "%ab%abc"
                                          << "ababc" << true;
    QTest::newRow("leftmost, no room") << "%ab%abc"
                                       << "abbc" << false;
    QTest::newRow("repeated") << "%aab%"
                              << "aaab" << true;
    QTest::newRow("apostrophe") << "%O'Neil%"
                                << "o'neil" << true;
    QTest::newRow("double quote") << "%\"x\"%"
                                  << "a \"X\" b" << true;
    QTest::newRow("backslash is plain") << "%\\%"
                                        << "a\\b" << true;
    QTest::newRow("backslash escapes nothing") << "\\%"
                                               << "%" << false;
    QTest::newRow("no escape") << "%!%%"
                               << "!a" << true;
    QTest::newRow("emoji") << "%😀%"
                           << "a😀b" << true;
    QTest::newRow("emoji is one character") << "a_b"
                                            << "a😀b" << true;
    QTest::newRow("only letters change case") << "%a{%"
                                              << "{ A[" << false;
    QTest::newRow("empty pattern") << ""
                                   << "" << true;
    QTest::newRow("empty pattern, text") << ""
                                         << "a" << false;
}

void TestCaseFoldingLike::matches()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, expected);
    const QByteArray p = pattern.toUtf8();
    TCaseFoldingLike like({p.constData(), std::size_t(p.size())});
    const QByteArray t = text.toUtf8();
    QCOMPARE(like.Matches({t.constData(), std::size_t(t.size())}), expected);
    // The buffer is reused from row to row: what a longer text left in it
    // does not count.
    like.Matches(std::string(300, 'X') + "\xff\xfe stray bytes ü");
    QCOMPARE(like.Matches({t.constData(), std::size_t(t.size())}), expected);
}

// Texts whose characters all fold to themselves are folded without ICU, in
// blocks of sixteen bytes where they can be; one character that does not
// sends the whole text through ICU. The pattern "x…x" + c + "y…y%" takes
// the short ways whenever c is taken to fold to itself, the text
// "x…x" + c + "y…yİ" always goes through ICU: they match for every
// character, inside a block, across the end of one and in the rest after
// the last, only when the short ways are right about each.
void TestCaseFoldingLike::everyCharacterFoldsAsIcuFoldsIt()
{
    QStringList wrong;
    for (const auto &[before, after] : {std::pair(1, 16), std::pair(14, 16), std::pair(15, 16), std::pair(20, 0)}) {
        const QString prefix(before, u'x');
        const QString suffix(after, u'y');
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const QString character = QString::fromUcs4(&c, 1);
            const QByteArray pattern = (prefix + character + suffix + u'%').toUtf8();
            const QByteArray text = (prefix + character + suffix + u'\u0130').toUtf8();
            TCaseFoldingLike like({pattern.constData(), std::size_t(pattern.size())});
            if (!like.Matches({text.constData(), std::size_t(text.size())}))
                wrong.append(QStringLiteral("U+%1 after %2").arg(quint32(c), 4, 16, QLatin1Char('0')).arg(before));
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 20).join(QStringLiteral(", "))));
}

// Random texts of common, folding and broken characters: each matches the
// pattern that is its folding by ICU (or itself, where ICU refuses it),
// whichever way it was folded.
void TestCaseFoldingLike::randomTextsFoldAsIcuFoldsThem()
{
    const QList<QByteArray> pieces = {"a",
                                      "Z",
                                      "Q",
                                      "7",
                                      " ",
                                      "\r\n",
                                      "文",
                                      "章",
                                      "。",
                                      "，",
                                      "Ａ",
                                      "ｚ",
                                      "Σ",
                                      "ß",
                                      "İ",
                                      "\xe2\x84\xaa",
                                      "é",
                                      "É",
                                      "가",
                                      "\xee\x80\x80",
                                      "\xef\xbf\xbd",
                                      "\x80",
                                      "\xff",
                                      "\xe4\xb8",
                                      "\xed\xa0\x80",
                                      "\xc0\x80",
                                      "\xe0\x80\x80",
                                      "\xf0\x9f\x98\x80"};
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status),
                                                                   &ucasemap_close);
    QVERIFY(U_SUCCESS(status));
    // The first nine pieces are folded sixteen bytes at a time; texts of
    // only those, half of the rounds, go through the blocks and the rest
    // after them wherever their characters fall.
    const qsizetype blockPieces = 9;
    QRandomGenerator random(23);
    for (int round = 0; round < 20000; ++round) {
        QByteArray text;
        const int count = int(random.bounded(40));
        const int choices = int(round % 2 == 0 ? pieces.size() : blockPieces);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(choices)];
        QByteArray folded(text.size() * 3 + 16, '\0');
        status = U_ZERO_ERROR;
        const int32_t length = ucasemap_utf8FoldCase(map.get(), folded.data(), int32_t(folded.size()), text.constData(),
                                                     int32_t(text.size()), &status);
        folded = U_SUCCESS(status) ? folded.left(length) : text;
        TCaseFoldingLike like({folded.constData(), std::size_t(folded.size())});
        QVERIFY2(like.Matches({text.constData(), std::size_t(text.size())}), text.toHex().constData());
    }
}

// A character whose folding by ICU holds ASCII ("k" of KELVIN SIGN, "ss" of
// "ß", "st" of its ligature) matches a pattern of each of those characters
// alone, although the text holds neither it nor its capital.
void TestCaseFoldingLike::foldingsIntoAsciiMatchTheirLetters()
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status),
                                                                   &ucasemap_close);
    QVERIFY(U_SUCCESS(status));
    int found = 0;
    QStringList wrong;
    for (char32_t c = 0x80; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QByteArray text = QString::fromUcs4(&c, 1).toUtf8();
        char folded[32];
        status = U_ZERO_ERROR;
        const int32_t length = ucasemap_utf8FoldCase(map.get(), folded, int32_t(sizeof folded), text.constData(),
                                                     int32_t(text.size()), &status);
        QVERIFY(U_SUCCESS(status));
        for (int32_t i = 0; i < length; ++i) {
            if (static_cast<unsigned char>(folded[i]) >= 0x80)
                continue;
            ++found;
            const char pattern[] = {'%', folded[i], '%'};
            TCaseFoldingLike like({pattern, sizeof pattern});
            if (!like.Matches({text.constData(), std::size_t(text.size())}))
                wrong.append(
                    QStringLiteral("U+%1 (%2)").arg(quint32(c), 4, 16, QLatin1Char('0')).arg(QLatin1Char(folded[i])));
        }
    }
    QVERIFY2(found >= 20, qPrintable(QString::number(found)));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
}

// "%text%" with an ASCII text, the search command's usual pattern, is looked
// for in the text as it is before any folding: random texts of ASCII
// letters, characters that fold into ASCII letters, Chinese and broken
// bytes, at every length around the sixteen-byte blocks, match exactly when
// ICU's folding of the text holds the folded pattern.
void TestCaseFoldingLike::asciiInsideAgreesWithIcuFolding()
{
    const QList<QByteArray> pieces = {"a", "B",  "c",  "S",  "k",    "\xe2\x84\xaa", "ß",    "ﬆ",        "ſ",
                                      "İ", "文", "，", "Ａ", "\xc3", "\xc3\x80\x43", "\xff", "\xe4\xb8", " ",
                                      "[", "{"};
    const QList<QByteArray> patterns = {"%a%", "%Bc%",   "%ss%",   "%ST%", "%kas%",
                                        "%I%", "%aaBc%", "%c ca%", "%ck%", "%a{%"};
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status),
                                                                   &ucasemap_close);
    QVERIFY(U_SUCCESS(status));
    const auto icuFolded = [&](const QByteArray &text) {
        QByteArray folded(text.size() * 3 + 16, '\0');
        status = U_ZERO_ERROR;
        const int32_t length = ucasemap_utf8FoldCase(map.get(), folded.data(), int32_t(folded.size()), text.constData(),
                                                     int32_t(text.size()), &status);
        return U_SUCCESS(status) ? folded.left(length) : text;
    };
    QRandomGenerator random(31);
    int matched = 0;
    for (int round = 0; round < 30000; ++round) {
        const QByteArray &pattern = patterns[random.bounded(int(patterns.size()))];
        QByteArray text;
        // Mostly letters, so that the patterns are often there.
        while (text.size() < 1 + round % 48)
            text += pieces[random.bounded(random.bounded(4) == 0 ? int(pieces.size()) : 5)];
        const bool expected = icuFolded(text).contains(icuFolded(pattern.mid(1, pattern.size() - 2)));
        matched += expected;
        TCaseFoldingLike like({pattern.constData(), std::size_t(pattern.size())});
        QVERIFY2(like.Matches({text.constData(), std::size_t(text.size())}) == expected,
                 QByteArray(pattern + " in " + text.toHex()).constData());
    }
    // Both answers came often enough to count.
    QVERIFY2(matched > 3000 && matched < 27000, qPrintable(QString::number(matched)));
}

// The operator of every connection: bound patterns, NULLs and numbers.
void TestCaseFoldingLike::throughSql()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Folianta.mdb"));
    QVERIFY(SqliteFile::Exec(
        file, QStringLiteral("CREATE TABLE TMYBOOK (BOOK_ID INTEGER, BOOK_NAME VARCHAR(100),"
                             " BOOK_AUTOR VARCHAR(50), BOOK_DATE DATE, BOOK_MEMO TEXT, BOOK_ORDER INTEGER,"
                             " BOOK_GROUP INTEGER);")
                  + QStringLiteral("INSERT INTO TMYBOOK VALUES (0, 'ÄPFEL', NULL, '2024-01-01', '', 0, 0),"
                                   " (1, NULL, 'x', '2024-01-01', '', 1, 0),"
                                   " (2, 1234, 'x', '2024-01-01', '', 2, 0),"
                                   " (3, 'äpfel und birnen', 'x', '2024-01-01', '', 3, 0),"
                                   " (4, NULL, 'Tee', '2024-01-01', 'TEE', 4, 0),"
                                   " (5, NULL, 'Tea', '2024-01-01', 'TEA', 5, 0),"
                                   " (6, NULL, 'Tee', '2024-01-01', 'XYZ', 6, 0);")));
    TADOConnection connection;
    connection.SetConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(file));
    connection.SetConnected(true);
    TADODataSet ds;
    ds.SetConnection(&connection);
    const auto ids = [&](const QString &pattern) {
        ds.Close();
        ds.SetCommandText(QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_NAME LIKE :p ORDER BY BOOK_ID"));
        if (pattern.isNull()) // each row's own pattern, of the same length
            ds.SetCommandText(QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_AUTOR LIKE BOOK_MEMO ORDER BY BOOK_ID"));
        else
            ds.SetParameter(QStringLiteral("p"), pattern);
        ds.Open();
        QStringList found;
        for (ds.First(); !ds.Eof(); ds.Next())
            found << ds.FieldByName(QStringLiteral("BOOK_ID")).AsString();
        return found.join(u',');
    };
    QCOMPARE(ids(QStringLiteral("%äpfel%")), QStringLiteral("0,3"));
    QCOMPARE(ids(QStringLiteral("%23%")), QStringLiteral("2"));
    QCOMPARE(ids(QStringLiteral("%")), QStringLiteral("0,2,3")); // NULL matches nothing
    QCOMPARE(ids(QStringLiteral("%UND%")), QStringLiteral("3"));
    QCOMPARE(ids(QString()), QStringLiteral("4,5"));
}

void TestCaseFoldingLike::throughServer_data()
{
    matches_data();
}

// The same table through a server's LIKE (TADOConnection::CaseFoldingLike),
// with the rows where the server's lower and upper cannot follow full case
// folding named: they must keep differing as known, no more. The same on a
// database whose own collation is the C library's, not ICU.
void TestCaseFoldingLike::throughServer()
{
    REQUIRE_SERVER();
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, expected);
    // Upper case of "ı" is "I", whose lower case is "i".
    static const QStringList differs{QStringLiteral("dotless i stays apart")};
    for (TServerCollation collation : {TServerCollation::Icu, TServerCollation::Libc}) {
        const int which = int(collation);
        if (!m_serverConnection[which]) {
            m_server[which] = std::make_unique<TestDatabase>(TBackend::Server, QString(), QString(), collation);
            m_serverConnection[which] = std::make_unique<TADOConnection>();
            m_serverConnection[which]->SetConnectionString(m_server[which]->ConnectionString());
            m_serverConnection[which]->SetConnected(true);
        }
        TADODataSet ds;
        ds.SetConnection(m_serverConnection[which].get());
        ds.SetCommandText(
            QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END AS M")
                .arg(m_serverConnection[which]->CaseFoldingLike(QStringLiteral(":t"), QStringLiteral(":p"))));
        ds.SetParameter(QStringLiteral("t"), text);
        ds.SetParameter(QStringLiteral("p"), pattern);
        ds.Open();
        const bool matched = ds.FieldByName(QStringLiteral("M")).AsString() == QLatin1String("1");
        QVERIFY2(matched == (differs.contains(QString::fromUtf8(QTest::currentDataTag())) ? !expected : expected),
                 collation == TServerCollation::Icu ? "ICU database" : "libc database");
    }
}

void TestCaseFoldingLike::cleanupTestCase()
{
    for (int i = 0; i < 2; ++i) {
        m_serverConnection[i].reset();
        m_server[i].reset();
    }
}

QTEST_GUILESS_MAIN(TestCaseFoldingLike)
#include "tst_case_folding_like.moc"
