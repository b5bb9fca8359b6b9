/*
 * Tests MinisignVerifier against signatures made by the minisign command-line tool, which must be
 * on the PATH. initTestCase makes two password-less key pairs and a 300,000-byte package. For both
 * the hashed and the legacy form, it then signs the package once with each key. Each verify row
 * changes the file, key or signature in one way, feeds the data through BeginData, AddData in
 * blocks and FinishData, and expects either the trusted comment back or an AppError.
 */
#include "platform/error/AppError.h"
#include "platform/sign/MinisignVerifier.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// Fails the calling helper if minisign does not finish within 30 seconds or exits non-zero,
// showing its standard error.
void runMinisign(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("minisign"), args);
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

// The data in uneven blocks, as a download delivers them.
QString verifyInBlocks(MinisignVerifier &verifier, const QByteArray &data, const QByteArray &signature)
{
    verifier.BeginData(signature);
    // Blocks of 7777 bytes do not divide 300,000: there are 38 full blocks and a last one of 4474
    // bytes.
    for (qsizetype at = 0; at < data.size(); at += 7777)
        verifier.AddData(QByteArrayView(data.constData() + at, qMin<qsizetype>(7777, data.size() - at)));
    return verifier.FinishData();
}

} // namespace

// Signatures made by the real minisign tool, with two key pairs of the test's own.
class TestMinisign : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // -W makes a key pair without a password, so signing later never prompts.
        runMinisign({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), path(QStringLiteral("good.pub")),
                     QStringLiteral("-s"), path(QStringLiteral("good.key"))});
        runMinisign({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                     path(QStringLiteral("other.pub")), QStringLiteral("-s"), path(QStringLiteral("other.key"))});
        QByteArray package;
        // The bytes are computed from the index, so every run signs the same content; the char
        // conversion keeps only the low byte.
        for (int i = 0; i < 300000; ++i)
            package.append(char(i * 7 + i / 251));
        writeAll(path(QStringLiteral("package.bin")), package);
        for (const char *form : {"hashed", "legacy"}) {
            // The trusted comment holds a non-ASCII character, which verify compares with its
            // UTF-8 spelling.
            QStringList args{QStringLiteral("-S"),
                             QStringLiteral("-s"),
                             path(QStringLiteral("good.key")),
                             QStringLiteral("-m"),
                             path(QStringLiteral("package.bin")),
                             QStringLiteral("-x"),
                             path(QStringLiteral("%1.minisig").arg(QLatin1String(form))),
                             QStringLiteral("-t"),
                             QStringLiteral("release 2.0 墨")};
            // -l makes minisign's legacy signature, which signs the file itself instead of its
            // hash.
            if (QByteArray(form) == "legacy")
                args << QStringLiteral("-l");
            runMinisign(args);
            // No -t here, so these signatures carry minisign's default trusted comment.
            runMinisign({QStringLiteral("-S"), QStringLiteral("-s"), path(QStringLiteral("other.key")),
                         QStringLiteral("-m"), path(QStringLiteral("package.bin")), QStringLiteral("-x"),
                         path(QStringLiteral("%1.other.minisig").arg(QLatin1String(form)))});
        }
    }

    void verify_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("valid");
        for (const QString &form : {QStringLiteral("hashed"), QStringLiteral("legacy")}) {
            const auto row = [&](const char *fault, bool valid) {
                QTest::addRow("%s %s", qPrintable(form), fault) << form << QString::fromLatin1(fault) << valid;
            };
            // The legacy form is refused however good its signature.
            const bool ok = form == QLatin1String("hashed");
            row("none", ok);
            row("crlf", ok);
            row("tampered file", false);
            row("truncated file", false);
            row("wrong key", false);
            row("other key with our key id", false);
            row("missing", false);
            row("malformed", false);
            row("altered trusted comment", false);
            row("trusted comment of another signature", false);
        }
    }

    void verify()
    {
        QFETCH(QString, form);
        QFETCH(QString, fault);
        QFETCH(bool, valid);

        QByteArray file = readAll(path(QStringLiteral("package.bin")));
        QByteArray signature = readAll(path(form + QStringLiteral(".minisig")));
        const QByteArray otherSignature = readAll(path(form + QStringLiteral(".other.minisig")));
        QString key = QString::fromUtf8(readAll(path(QStringLiteral("good.pub"))));
        // A signature file has four lines: the untrusted comment, the signature, the trusted
        // comment and the global signature, indexed 0 to 3.
        QList<QByteArray> lines = signature.split('\n');

        if (fault == QStringLiteral("crlf")) {
            // The same signature with CRLF line endings must still verify.
            signature.replace("\n", "\r\n");
        } else if (fault == QStringLiteral("tampered file")) {
            file[file.size() / 2] = char(file[file.size() / 2] ^ 0x01);
        } else if (fault == QStringLiteral("truncated file")) {
            file.chop(1);
        } else if (fault == QStringLiteral("wrong key")) {
            key = QString::fromUtf8(readAll(path(QStringLiteral("other.pub"))));
        } else if (fault == QStringLiteral("other key with our key id")) {
            // Bytes 2..9 of the signature line are the key id.
            QByteArray ours = QByteArray::fromBase64(lines[1]);
            QByteArray theirs = QByteArray::fromBase64(otherSignature.split('\n')[1]);
            // Puts our key id into the other key's signature, so the verifier accepts the id and
            // must then fail on the signature bytes themselves.
            theirs.replace(2, 8, ours.mid(2, 8));
            lines[1] = theirs.toBase64();
            signature = lines.join('\n');
        } else if (fault == QStringLiteral("missing")) {
            signature.clear();
        } else if (fault == QStringLiteral("malformed")) {
            // Drops the last 8 base64 characters, leaving a signature line of the wrong length.
            lines[1] = lines[1].left(lines[1].size() - 8);
            signature = lines.join('\n');
        } else if (fault == QStringLiteral("altered trusted comment")) {
            // The global signature covers the trusted comment, so changing a single character of
            // it must fail verification.
            lines[2].replace("2.0", "2.1");
            signature = lines.join('\n');
        } else if (fault == QStringLiteral("trusted comment of another signature")) {
            const QList<QByteArray> other = otherSignature.split('\n');
            // Takes the trusted comment together with its global signature from the other
            // signature. The pair is self-consistent, but it was signed over another signature, so
            // it must be refused.
            lines[2] = other[2];
            lines[3] = other[3];
            signature = lines.join('\n');
        }
        // The same text as passed to -t, written as UTF-8 bytes.
        const QString comment = QString::fromUtf8("release 2.0 \xE5\xA2\xA8");
        MinisignVerifier verifier(key);
        // Valid rows must return the trusted comment; every other row must throw AppError.
        if (valid)
            QCOMPARE(verifyInBlocks(verifier, file, signature), comment);
        else
            QVERIFY_THROWS_EXCEPTION(AppError, verifyInBlocks(verifier, file, signature));
    }

    // AddData is never called, so the verifier must handle zero bytes of data. The default trusted
    // comment names the signed file.
    void emptyFile()
    {
        writeAll(path(QStringLiteral("empty.bin")), QByteArray());
        // No -x is given, so minisign writes empty.bin.minisig next to the file.
        runMinisign({QStringLiteral("-S"), QStringLiteral("-s"), path(QStringLiteral("good.key")), QStringLiteral("-m"),
                     path(QStringLiteral("empty.bin"))});
        MinisignVerifier verifier(QString::fromUtf8(readAll(path(QStringLiteral("good.pub")))));
        verifier.BeginData(readAll(path(QStringLiteral("empty.bin.minisig"))));
        QVERIFY(verifier.FinishData().contains(QStringLiteral("empty.bin")));
    }

    // A public key is accepted either as the whole .pub file or as its base64 line alone.
    void publicKeyForms_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        const QString file = QString::fromUtf8(readAll(path(QStringLiteral("good.pub"))));
        QTest::newRow("key file") << file << true;
        QTest::newRow("key line") << file.split(QLatin1Char('\n'))[1] << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("cut short") << file.left(file.size() - 10) << false;
        QTest::newRow("not base64") << QStringLiteral("RWT!!notakey!!") << false;
    }

    void publicKeyForms()
    {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        // Valid keys must verify the hashed signature without throwing; bad keys must already
        // throw in the constructor.
        if (valid) {
            MinisignVerifier verifier(key);
            verifyInBlocks(verifier, readAll(path(QStringLiteral("package.bin"))),
                           readAll(path(QStringLiteral("hashed.minisig"))));
        } else
            QVERIFY_THROWS_EXCEPTION(AppError, MinisignVerifier{key});
    }
};

QTEST_GUILESS_MAIN(TestMinisign)
#include "test_minisign.moc"
