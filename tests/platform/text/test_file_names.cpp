// File names made from titles and category names, and the import rule's
// line between text and binary data.
#include "platform/text/AnsiText.h"
#include "platform/text/ImportedText.h"
#include "platform/text/SafeFileName.h"
#include "platform/text/TUniqueFileNames.h"

#include <QtTest>

class TestFileNames : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a title with the file name SafeFileName must make of it with ".txt" added.
    // The rows cover path separators, leading dots and dashes, surrounding blanks, characters
    // other systems refuse, and control and format characters. A title that is empty or only dots
    // falls back to the default name.
    void safeNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "春江花月夜"
                               << "春江花月夜.txt";
        QTest::newRow("slashes") << "a/b\\c"
                                 << "a_b_c.txt";
        // Each slash becomes an underscore, and only the leading dots are dropped. So
        // "../../etc/passwd" becomes ".._.._etc_passwd" and then "_.._etc_passwd".
        QTest::newRow("up the tree") << "../../etc/passwd"
                                     << "_.._etc_passwd.txt";
        QTest::newRow("dot names") << ".."
                                   << "未命名.txt";
        QTest::newRow("hidden") << ".bashrc"
                                << "bashrc.txt";
        QTest::newRow("an option") << "-rf *"
                                   << "rf _.txt";
        // Blanks and dots are trimmed at the ends of the title, including the blank before the
        // final dot.
        QTest::newRow("blanks around") << "  标题 . "
                                       << "标题.txt";
        QTest::newRow("empty") << ""
                               << "未命名.txt";
        QTest::newRow("what other systems refuse") << "a:b*c?d\"e<f>g|h"
                                                   << "a_b_c_d_e_f_g_h.txt";
        // Tab, LF, CR, \x01, DEL and U+0085 each become one underscore, which is why three
        // underscores follow "d".
        QTest::newRow("controls and breaks")
            << QStringLiteral("a\tb\nc\rd\x01") + QChar(0x7F) + QChar(0x85) << "a_b_c_d___.txt";
        // U+202E, which reverses the display order, is replaced like a control character, so the
        // name reads "txt_exe" and keeps its ".txt" ending.
        QTest::newRow("reversing display order")
            << QStringLiteral("txt") + QChar(0x202E) + QStringLiteral("exe") << "txt_exe.txt";
        QTest::newRow("line separator") << QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") << "a_b.txt";
        // An unpaired high surrogate becomes an underscore, while the valid surrogate pair in the
        // next row comes through whole.
        QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << "a_b.txt";
        QTest::newRow("character outside the BMP") << QStringLiteral("𠀀") << "𠀀.txt";
    }
    void safeNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        // The extension is passed apart from the text, so it is added after the text is cleaned
        // and never replaced.
        QCOMPARE(SafeFileName(text, QStringLiteral(".txt")), name);
    }

    // Long names are cut between characters, never inside one, to fit.
    void lengthInBytes()
    {
        // The units take one, three and four bytes in UTF-8. Each is repeated 300 times, so the
        // cut is tried with each width of character.
        for (const QString &unit : {QStringLiteral("a"), QStringLiteral("长"), QStringLiteral("𠀀")}) {
            QString text;
            for (int i = 0; i < 300; ++i)
                text += unit;
            const QString name = SafeFileName(text, QStringLiteral(".txt"));
            QVERIFY(name.toUtf8().size() <= MaxFileNameBytes);
            // Lower bound: the name, ".txt" included, may fall short of the limit by less than
            // four bytes plus one unit, so the cut stops near the limit.
            QVERIFY(name.toUtf8().size() > MaxFileNameBytes - 4 - unit.toUtf8().size());
            // Fails if the cut split the surrogate pair of 𠀀.
            QVERIFY(name.isValidUtf16());
            QVERIFY(name.endsWith(QStringLiteral(".txt")));
        }
    }

    void uniqueNames()
    {
        // One instance serves every call, so each Take sees the names reserved and taken before
        // it.
        TUniqueFileNames names;
        // Reserve marks a name as used without returning one, so the first Take of "已有" already
        // gets " (2)".
        names.Reserve(QStringLiteral("已有.txt"));
        QCOMPARE(names.Take(QStringLiteral("已有"), QStringLiteral(".txt")), QStringLiteral("已有 (2).txt"));
        QCOMPARE(names.Take(QStringLiteral("Title"), QStringLiteral(".txt")), QStringLiteral("Title.txt"));
        // Letter case does not tell names apart.
        QCOMPARE(names.Take(QStringLiteral("TITLE"), QStringLiteral(".txt")), QStringLiteral("TITLE (2).txt"));
        // "Title", "TITLE" and "title" share one count, so they get no number, then (2), then (3).
        QCOMPARE(names.Take(QStringLiteral("title"), QStringLiteral(".txt")), QStringLiteral("title (3).txt"));
        // Texts that become the same safe name are numbered too.
        QCOMPARE(names.Take(QStringLiteral("a/b")), QStringLiteral("a_b"));
        QCOMPARE(names.Take(QStringLiteral("a\\b")), QStringLiteral("a_b (2)"));
        // The number fits within the limit: the name gives up its end.
        const QString longText(300, QChar(u'长'));
        // The same long text twice: the second call must cut the name further to make room for "
        // (2)" and still stay within MaxFileNameBytes.
        const QString first = names.Take(longText, QStringLiteral(".txt"));
        const QString second = names.Take(longText, QStringLiteral(".txt"));
        QVERIFY(second.endsWith(QStringLiteral(" (2).txt")));
        QVERIFY(second.toUtf8().size() <= MaxFileNameBytes);
        QVERIFY(first != second);
    }

    // Each row says whether the bytes count as text for import. Decoding must report success, and
    // the decoded text must hold no binary controls. Tab, form feed, escape and Ctrl+Z are
    // allowed; NUL and other controls are not. Bytes cut in the middle of a sequence, or valid in
    // no encoding, fail decoding.
    void binaryOrText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("text");
        QTest::newRow("UTF-8") << QStringLiteral("中文 text\r\n").toUtf8() << true;
        QTest::newRow("GB18030") << QByteArray("\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4") << true;
        QTest::newRow("UTF-16 with its mark") << QByteArray("\xFF\xFE\x2D\x4E\x0A\x00", 6) << true;
        QTest::newRow("tab, form feed, escape, Ctrl+Z") << QByteArray("a\tb\x0c\x1b[0m\x1a") << true;
        QTest::newRow("NUL") << QByteArray("ab\0cd", 5) << false;
        // The UTF-16 mark makes these bytes decode, but the result holds a NUL character.
        QTest::newRow("NUL in UTF-16") << QByteArray("\xFF\xFE\x00\x00", 4) << false;
        QTest::newRow("other control") << QByteArray("a\x01") << false;
        QTest::newRow("valid in no encoding") << QByteArray("ok \x80\xFF") << false;
        QTest::newRow("cut UTF-16") << QByteArray("\xFF\xFE\x2D", 3) << false;
        QTest::newRow("cut UTF-8 after its mark") << QByteArray("\xEF\xBB\xBF\x61\xE4\xB8") << false;
        QTest::newRow("cut GB18030") << QByteArray("\xD6\xD0\xCE") << false;
    }
    void binaryOrText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, text);
        bool valid = false;
        const QString decoded = DecodeAnsiText(bytes, &valid);
        // Both conditions are needed: the validity flag from decoding, and HoldsBinaryControls on
        // the decoded text.
        QCOMPARE(valid && !HoldsBinaryControls(decoded), text);
        // The flag does not change what is decoded.
        QCOMPARE(decoded, DecodeAnsiText(bytes));
    }
};

// No widgets are shown, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestFileNames)

#include "test_file_names.moc"
