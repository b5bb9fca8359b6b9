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
    if (!verifier.BeginData(signature))
        throw AppError(QStringLiteral("plain form"));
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
        runMinisign({"-G", "-W", "-p", path("good.pub"), "-s", path("good.key")});
        runMinisign({"-G", "-W", "-p", path("other.pub"), "-s", path("other.key")});
        QByteArray package;
        for (int i = 0; i < 300000; ++i)
            package.append(char(i * 7 + i / 251));
        writeAll(path("package.bin"), package);
        for (const char *form : {"hashed", "legacy"}) {
            QStringList args{"-S", "-s", path("good.key"), "-m", path("package.bin"),
                             "-x", path(QStringLiteral("%1.minisig").arg(form)), "-t", "release 2.0 \xE5\xA2\xA8"};
            if (QByteArray(form) == "legacy")
                args << "-l";
            runMinisign(args);
            runMinisign({"-S", "-s", path("other.key"), "-m", path("package.bin"), "-x",
                         path(QStringLiteral("%1.other.minisig").arg(form))});
        }
    }

    void verify_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("valid");
        for (const QString form : {"hashed", "legacy"}) {
            const auto row = [&](const char *fault, bool valid) {
                QTest::addRow("%s %s", qPrintable(form), fault) << form << QString(fault) << valid;
            };
            row("none", true);
            row("crlf", true);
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

        QByteArray file = readAll(path("package.bin"));
        QByteArray signature = readAll(path(form + ".minisig"));
        const QByteArray otherSignature = readAll(path(form + ".other.minisig"));
        QString key = QString::fromUtf8(readAll(path("good.pub")));
        QList<QByteArray> lines = signature.split('\n');

        if (fault == "crlf") {
            signature.replace("\n", "\r\n");
        } else if (fault == "tampered file") {
            file[file.size() / 2] = char(file[file.size() / 2] ^ 0x01);
        } else if (fault == "truncated file") {
            file.chop(1);
        } else if (fault == "wrong key") {
            key = QString::fromUtf8(readAll(path("other.pub")));
        } else if (fault == "other key with our key id") {
            // Bytes 2..9 of the signature line are the key id.
            QByteArray ours = QByteArray::fromBase64(lines[1]);
            QByteArray theirs = QByteArray::fromBase64(otherSignature.split('\n')[1]);
            theirs.replace(2, 8, ours.mid(2, 8));
            lines[1] = theirs.toBase64();
            signature = lines.join('\n');
        } else if (fault == "missing") {
            signature.clear();
        } else if (fault == "malformed") {
            lines[1] = lines[1].left(lines[1].size() - 8);
            signature = lines.join('\n');
        } else if (fault == "altered trusted comment") {
            lines[2].replace("2.0", "2.1");
            signature = lines.join('\n');
        } else if (fault == "trusted comment of another signature") {
            const QList<QByteArray> other = otherSignature.split('\n');
            lines[2] = other[2];
            lines[3] = other[3];
            signature = lines.join('\n');
        }
        writeAll(path("checked.bin"), file);

        const QString comment = QString::fromUtf8("release 2.0 \xE5\xA2\xA8");
        MinisignVerifier verifier(key);
        if (valid) {
            QCOMPARE(verifier.VerifyFile(path("checked.bin"), signature), comment);
        } else {
            QVERIFY_THROWS_EXCEPTION(AppError, verifier.VerifyFile(path("checked.bin"), signature));
        }
        if (form == QLatin1String("legacy")) {
            if (valid)
                QVERIFY(!verifier.BeginData(signature));
        } else if (valid) {
            QCOMPARE(verifyInBlocks(verifier, file, signature), comment);
        } else {
            QVERIFY_THROWS_EXCEPTION(AppError, verifyInBlocks(verifier, file, signature));
        }
    }

    void emptyFile()
    {
        writeAll(path("empty.bin"), QByteArray());
        runMinisign({"-S", "-l", "-s", path("good.key"), "-m", path("empty.bin")});
        const MinisignVerifier verifier(QString::fromUtf8(readAll(path("good.pub"))));
        verifier.VerifyFile(path("empty.bin"), readAll(path("empty.bin.minisig")));
    }

    void publicKeyForms_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        const QString file = QString::fromUtf8(readAll(path("good.pub")));
        QTest::newRow("key file") << file << true;
        QTest::newRow("key line") << file.split('\n')[1] << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("cut short") << file.left(file.size() - 10) << false;
        QTest::newRow("not base64") << QStringLiteral("RWT!!notakey!!") << false;
    }

    void publicKeyForms()
    {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        if (valid)
            MinisignVerifier{key}.VerifyFile(path("package.bin"), readAll(path("hashed.minisig")));
        else
            QVERIFY_THROWS_EXCEPTION(AppError, MinisignVerifier{key});
    }
};

QTEST_GUILESS_MAIN(TestMinisign)
#include "test_minisign.moc"
