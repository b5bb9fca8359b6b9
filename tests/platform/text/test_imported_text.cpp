/*
 * Each row's bytes are written to a file in a temporary folder and read back through
 * ImportTextFile, which must recognise the encoding and return every kind of line break as CRLF. A
 * missing path or a folder must make it throw AppError instead of returning text. The folder lives
 * as long as the test object, so all rows share it.
 */
#include "platform/error/AppError.h"
#include "platform/text/ImportedText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestImportedText : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Each call writes the same file and truncates it first, so a row sees only its own bytes. A
    // failed open or short write stops the whole run, so no row can compare against a file left by
    // an earlier row.
    QString write(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("import.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        return path;
    }

private slots:
    void importFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        // "墨川" in GBK.
        const QByteArray gbk("\xc4\xab\xb4\xa8");
        // Builds UTF-16LE by hand: the mark, then the low byte before the high byte of each code
        // unit.
        QByteArray utf16le("\xFF\xFE");
        for (const QChar c : QStringLiteral("墨\n川\r"))
            utf16le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));

        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("no line break") << QByteArray("one line") << QStringLiteral("one line");
        QTest::newRow("LF becomes CRLF") << QByteArray("a\nb\n") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("CR becomes CRLF") << QByteArray("a\rb\r") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("CRLF stays") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\r\nb\r\n");
        // The input holds LF, LF, CR, CR, CRLF, CRLF. Each CRLF counts as one break, so there are
        // six breaks and six CRLFs in the result.
        QTest::newRow("empty lines of each kind")
            << QByteArray("\n\n\r\r\r\n\r\n") << QStringLiteral("\r\n\r\n\r\n\r\n\r\n\r\n");
        // Only CR followed by LF is one break. LF followed by CR is two, so "a\n\rb" gives two
        // CRLFs.
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringLiteral("a\r\n\r\nb");
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QStringLiteral("a\r\nb\r\nc\r\nd");
        QTest::newRow("GBK bytes") << gbk + QByteArray("\n") + gbk << QStringLiteral("墨川\r\n墨川");
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("墨\n川").toUtf8()
                                         << QStringLiteral("墨\r\n川");
        QTest::newRow("UTF-16LE with mark") << utf16le << QStringLiteral("墨\r\n川\r\n");
    }

    void importFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // write returns the path of the freshly written file, and ImportTextFile reads it from
        // there.
        QCOMPARE(ImportTextFile(write(bytes)), text);
    }

    void unreadableFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing.txt"));
        // The folder exists, but it cannot be read as a file, so it must fail like a missing path.
        QTest::newRow("a folder") << m_dir.path();
    }

    void unreadableFile()
    {
        QFETCH(QString, path);
        QVERIFY_THROWS_EXCEPTION(AppError, ImportTextFile(path));
    }
};

QTEST_GUILESS_MAIN(TestImportedText)
#include "test_imported_text.moc"
