/*
 * Table-driven tests of two text rules. TrimBlank and IsBlankText treat codes 0 to 32 as blank, as
 * the rows show, while 33, DEL, the no-break space and the ideographic space are not blank.
 * DecodeAnsiText turns bytes into text: it honours a UTF-8 or UTF-16 mark, takes unmarked bytes as
 * UTF-8 or GBK/GB18030, drops only the first mark, and puts U+FFFD for bad bytes without losing
 * what follows them.
 */
#include "platform/text/AnsiText.h"
#include "platform/text/BlankText.h"

#include <QTest>

class TestText : public QObject
{
    Q_OBJECT

private slots:
    void blankRule_data();
    void blankRule();
    void decode_data();
    void decode();
};

void TestText::blankRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("spaces only") << QStringLiteral("   ") << QString();
    // Tab, CR, LF, \x01 and \x1f all count as blank, so a text made only of them trims to nothing.
    QTest::newRow("control characters only") << QStringLiteral("\t\r\n\x01\x1f ") << QString();
    QTest::newRow("NUL counts as blank") << QString(QChar(0)) << QString();
    QTest::newRow("inner blanks kept") << QStringLiteral(" \t a  b \r\n") << QStringLiteral("a  b");
    QTest::newRow("leading only") << QStringLiteral("  1") << QStringLiteral("1");
    QTest::newRow("code 33 is not blank") << QStringLiteral("!") << QStringLiteral("!");
    QTest::newRow("DEL is not blank") << QStringLiteral("\x7f") << QStringLiteral("\x7f");
    QTest::newRow("ideographic space is not blank")
        << QStringLiteral("\u3000墨\u3000") << QStringLiteral("\u3000墨\u3000");
    // Only the plain spaces around U+00A0 are trimmed; the no-break space itself stays.
    QTest::newRow("no-break space is not blank") << QStringLiteral(" \u00a0 ") << QStringLiteral("\u00a0");
}

void TestText::blankRule()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(TrimBlank(text), trimmed);
    // IsBlankText must agree with TrimBlank: a text is blank exactly when trimming leaves nothing.
    QCOMPARE(IsBlankText(text), trimmed.isEmpty());
}

void TestText::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // The title is used both as UTF-8 and, through the GBK bytes below, as ANSI text, so each row
    // with it expects the same string.
    const QString title = QStringLiteral("墨川文章管理");
    // "墨川文章管理" in GBK.
    const QByteArray gbkTitle("\xc4\xab\xb4\xa8\xce\xc4\xd5\xc2\xb9\xdc\xc0\xed");
    const QString replacement(QChar(0xFFFD));

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ASCII") << QByteArray("[ver]\r\nS1=v2.0\r\n") << QStringLiteral("[ver]\r\nS1=v2.0\r\n");
    QTest::newRow("UTF-8 without mark") << title.toUtf8() << title;
    QTest::newRow("UTF-8 mark dropped") << QByteArray("\xEF\xBB\xBF") + title.toUtf8() << title;
    // A mark with nothing after it decodes to an empty string, not to U+FEFF.
    QTest::newRow("UTF-8 mark only") << QByteArray("\xEF\xBB\xBF") << QString();
    // Only the first mark is the mark; U+FEFF after it belongs to the text.
    QTest::newRow("UTF-8 second mark kept") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") << QStringLiteral("\uFEFF");
    QTest::newRow("UTF-16LE second mark kept") << QByteArray("\xFF\xFE\xFF\xFE") << QStringLiteral("\uFEFF");
    QTest::newRow("UTF-16BE second mark kept") << QByteArray("\xFE\xFF\xFE\xFF") << QStringLiteral("\uFEFF");
    {
        QByteArray le("\xFF\xFE");
        QByteArray be("\xFE\xFF");
        // Each code unit is written after its mark in both byte orders. "a墨" mixes an ASCII unit
        // with a CJK one, so reading the bytes in the wrong order could not give the same text.
        for (QChar c : QStringLiteral("a墨\r\n")) {
            le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
            be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        }
        QTest::newRow("UTF-16LE with mark") << le << QStringLiteral("a墨\r\n");
        QTest::newRow("UTF-16BE with mark") << be << QStringLiteral("a墨\r\n");
    }
    QTest::newRow("GBK") << gbkTitle << title;
    QTest::newRow("GBK mixed with ASCII")
        << QByteArray("S1=") + gbkTitle + QByteArray("\r\n") << QStringLiteral("S1=") + title + QStringLiteral("\r\n");
    QTest::newRow("GB18030 four-byte sequence") << QByteArray("\x81\x30\x84\x36\xa2\xe3", 6) << QStringLiteral("¥€");
    // The four leading bytes are taken as GB18030's mark, as the row name says, and are dropped
    // like the UTF-8 mark.
    QTest::newRow("GB18030 mark dropped") << QByteArray("\x84\x31\x95\x33") + gbkTitle << title;
    QTest::newRow("GB18030 outside the BMP") << QByteArray("\x94\x39\xfc\x36") << QStringLiteral("\U0001F600");
    // The first four bytes are two characters. The bad byte after them yields one U+FFFD, and
    // decoding resumes on the next byte, so the expected text is title.left(2), U+FFFD,
    // title.mid(2).
    QTest::newRow("invalid byte inside GBK keeps the rest")
        << gbkTitle.left(4) + QByteArray("\xff") + gbkTitle.mid(4) << title.left(2) + replacement + title.mid(2);
    // A lead byte followed by a space is one bad sequence. It gives one U+FFFD, and the space is
    // not swallowed as its trail byte, so " end" comes through whole.
    QTest::newRow("bad trail byte keeps the following ASCII")
        << gbkTitle.left(2) + QByteArray("\x81") + QByteArray(" end")
        << title.left(1) + replacement + QStringLiteral(" end");
    // A lead byte with no trail left at the end of the data gives one U+FFFD after the decoded
    // title.
    QTest::newRow("lead byte cut off at the end") << gbkTitle + QByteArray("\xc4") << title + replacement;
}

void TestText::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // The call without the validity flag must still decode each row.
    QCOMPARE(DecodeAnsiText(bytes), text);
}

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
