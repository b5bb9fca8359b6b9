/*
 * Checks TDataProtection, which seals strings as the mark "{protected:v1}" followed by base64 of a
 * payload. As these tests treat it, the payload starts with a 24-byte nonce, with the tag from
 * byte 24 and the ciphertext at the end. Keys come from a 32-byte key file created on the first
 * Protect. init() gives each test a fresh temporary folder, so keyPath() starts out absent and no
 * key carries over between tests. The helpers split and rebuild marked text so that tests can
 * damage payload bytes, and fileMode reads permission bits to check how the key file is made and
 * which key files are refused.
 */
#include "platform/error/AppError.h"
#include "platform/protect/TDataProtection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Must match the mark TDataProtection writes; IsProtected is only true when the text starts with
// exactly this string.
const QString Mark = QStringLiteral("{protected:v1}");

// Strips the mark and decodes the rest; it gives the raw nonce, tag and ciphertext bytes that the
// tests inspect or damage.
QByteArray payload(const QString &text)
{
    return QByteArray::fromBase64(text.mid(Mark.size()).toLatin1());
}

QString withPayload(const QByteArray &bytes)
{
    return Mark + QString::fromLatin1(bytes.toBase64());
}

mode_t fileMode(const QString &path)
{
    struct stat st {};
    // Keeps only the permission and special bits, so 0600 compares directly; a failed stat yields
    // 0, which no expected mode equals.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

class TestProtect : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaultKeyPath();
    void roundTrip_data();
    void roundTrip();
    void freshNonceEachTime();
    void unmarkedTextUnchanged_data();
    void unmarkedTextUnchanged();
    void damagedTextThrows_data();
    void damagedTextThrows();
    void otherKeyThrows();
    void keyFileCreatedPrivate();
    void badKeyFileRefused_data();
    void badKeyFileRefused();
    void missingKeyOnUnprotect();

private:
    // The key sits one folder deep, under "mochuan", inside the per-test temporary folder, so
    // creating it also means creating that folder.
    QString keyPath() const { return m_dir->filePath(QStringLiteral("mochuan/protect.key")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProtect::init()
{
    // Runs before each test function and each data row, so every one of them starts with no key
    // file.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProtect::defaultKeyPath()
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    // The default path is built from XDG_CONFIG_HOME with "mochuan/protect.key" appended.
    QCOMPARE(TDataProtection::DefaultKeyPath(), QStringLiteral("/somewhere/config/mochuan/protect.key"));
    qputenv("XDG_CONFIG_HOME", saved);
}

void TestProtect::roundTrip_data()
{
    QTest::addColumn<QString>("secret");
    // An empty secret still comes back sealed and marked, not as an empty string.
    QTest::newRow("empty") << QString();
    QTest::newRow("ASCII with separators") << QStringLiteral("p@ss;word=\"1\"");
    QTest::newRow("Chinese") << QStringLiteral("墨川密码");
    QTest::newRow("long") << QString(5000, QLatin1Char('k'));
}

void TestProtect::roundTrip()
{
    QFETCH(QString, secret);
    const TDataProtection protection(keyPath());
    const QString sealed = protection.Protect(secret);

    QVERIFY(sealed.startsWith(Mark));
    QVERIFY(TDataProtection::IsProtected(sealed));
    // An empty secret is contained in any string, so the leak checks only make sense for non-empty
    // secrets.
    if (!secret.isEmpty()) {
        QVERIFY(!sealed.contains(secret));
        QVERIFY(!payload(sealed).contains(secret.toUtf8()));
    }
    QCOMPARE(protection.Unprotect(sealed), secret);
    // A second instance (a later run) finds the same key.
    QCOMPARE(TDataProtection(keyPath()).Unprotect(sealed), secret);
}

void TestProtect::freshNonceEachTime()
{
    const TDataProtection protection(keyPath());
    const QString first = protection.Protect(QStringLiteral("secret"));
    const QString second = protection.Protect(QStringLiteral("secret"));
    QVERIFY(first != second);
    // The first 24 payload bytes are the nonce; two seals of the same secret must differ there,
    // not just somewhere later.
    QVERIFY(payload(first).left(24) != payload(second).left(24));
    QCOMPARE(protection.Unprotect(first), QStringLiteral("secret"));
    QCOMPARE(protection.Unprotect(second), QStringLiteral("secret"));
}

void TestProtect::unmarkedTextUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("plain password") << QStringLiteral("Password=secret");
    // A leading space means the text does not start with the mark, so it is left as plain text.
    QTest::newRow("mark not at the start") << QStringLiteral(" {protected:v1}abc");
    // A different version tag is not recognised as protected and is passed through unchanged.
    QTest::newRow("other version") << QStringLiteral("{protected:v2}abc");
}

void TestProtect::unmarkedTextUnchanged()
{
    QFETCH(QString, text);
    const TDataProtection protection(keyPath());
    QVERIFY(!TDataProtection::IsProtected(text));
    QCOMPARE(protection.Unprotect(text), text);
    // Reading plain text needs no key and makes none.
    QVERIFY(!QFile::exists(keyPath()));
}

void TestProtect::damagedTextThrows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ciphertext bit flipped") << "cipher";
    QTest::newRow("tag bit flipped") << "tag";
    QTest::newRow("nonce bit flipped") << "nonce";
    QTest::newRow("last byte cut off") << "truncated";
    QTest::newRow("shorter than nonce and tag") << "short";
    QTest::newRow("mark only") << "markOnly";
    QTest::newRow("not base64") << "notBase64";
    QTest::newRow("non-Latin characters") << "chinese";
}

void TestProtect::damagedTextThrows()
{
    QFETCH(QString, kind);
    const TDataProtection protection(keyPath());
    const QString sealed = protection.Protect(QStringLiteral("correct horse"));
    QByteArray bytes = payload(sealed);

    QString damaged;
    // Each kind damages the sealed text differently while keeping the mark. The cipher kind flips
    // the low bit of the last byte, and the tag kind flips the high bit of byte 24, the first byte
    // after the nonce. Cutting to 39 bytes leaves less than the 24-byte nonce plus the tag.
    // Appending "*!" breaks the base64, and Chinese characters after the mark cannot be Latin-1
    // base64 at all.
    if (kind == QStringLiteral("cipher"))
        damaged = withPayload(bytes.replace(bytes.size() - 1, 1, QByteArray(1, bytes.back() ^ 0x01)));
    else if (kind == QStringLiteral("tag"))
        damaged = withPayload(bytes.replace(24, 1, QByteArray(1, bytes.at(24) ^ 0x80)));
    else if (kind == QStringLiteral("nonce"))
        damaged = withPayload(bytes.replace(0, 1, QByteArray(1, bytes.at(0) ^ 0x01)));
    else if (kind == QStringLiteral("truncated"))
        damaged = withPayload(bytes.chopped(1));
    else if (kind == QStringLiteral("short"))
        damaged = withPayload(bytes.left(39));
    else if (kind == QStringLiteral("markOnly"))
        damaged = Mark;
    else if (kind == QStringLiteral("notBase64"))
        damaged = sealed + QStringLiteral("*!");
    else
        damaged = Mark + QStringLiteral("密码");

    // Every damaged form still looks protected, so Unprotect must reject it instead of returning
    // it unchanged as plain text.
    QVERIFY(TDataProtection::IsProtected(damaged));
    QVERIFY_THROWS_EXCEPTION(AppError, protection.Unprotect(damaged));
    // The undamaged text still opens, so the exception came from the damage and not from a broken
    // key.
    QCOMPARE(protection.Unprotect(sealed), QStringLiteral("correct horse"));
}

void TestProtect::otherKeyThrows()
{
    const QString sealed = TDataProtection(keyPath()).Protect(QStringLiteral("secret"));
    const TDataProtection other(m_dir->filePath(QStringLiteral("other/protect.key")));
    // The second key file works for its own texts, so the failure below comes from the mismatched
    // key alone.
    QCOMPARE(other.Unprotect(other.Protect(QStringLiteral("x"))), QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(AppError, other.Unprotect(sealed));
}

void TestProtect::keyFileCreatedPrivate()
{
    QVERIFY(!QFile::exists(keyPath()));
    TDataProtection(keyPath()).Protect(QStringLiteral("secret"));
    QVERIFY(QFile::exists(keyPath()));
    // Only the owner may read and write the key file, whatever the process umask would otherwise
    // give.
    QCOMPARE(fileMode(keyPath()), mode_t(0600));
    // The key file holds exactly 32 raw bytes; the refusal tests below treat any other length as
    // bad.
    QCOMPARE(QFileInfo(keyPath()).size(), 32);
    // Only the key itself is left in the folder: no temporary file remains.
    QCOMPARE(QDir(QFileInfo(keyPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("protect.key")});

    // Reads the key made above, so the next Protect can be shown to reuse the file instead of
    // replacing it.
    const QByteArray key = [&] {
        QFile f(keyPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    TDataProtection(keyPath()).Protect(QStringLiteral("again"));
    QFile f(keyPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), key);
}

void TestProtect::badKeyFileRefused_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("mode");
    // 31 and 33 bytes sit one either side of the required 32 bytes.
    QTest::newRow("too short") << 31 << 0600;
    QTest::newRow("too long") << 33 << 0600;
    QTest::newRow("empty") << 0 << 0600;
    // Any read or write bit for the group or others makes the file unacceptable, even with the
    // right length.
    QTest::newRow("readable by all") << 32 << 0644;
    QTest::newRow("readable by the group") << 32 << 0640;
    QTest::newRow("writable by others") << 32 << 0602;
}

void TestProtect::badKeyFileRefused()
{
    QFETCH(int, size);
    QFETCH(int, mode);
    // A sound protected text, made before the key file went bad.
    const QString sealed = TDataProtection(keyPath()).Protect(QStringLiteral("secret"));
    // The sound key is removed so that QFile creates a new file with default permissions, which
    // chmod then sets.
    QFile::remove(keyPath());
    // The bytes are filler: only the length and the mode decide whether the file is accepted.
    const QByteArray contents(size, '\x5a');
    {
        QFile f(keyPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    // chmod is applied after writing, so the mode under test is exactly the one in the row and not
    // one masked by the umask.
    QCOMPARE(::chmod(QFile::encodeName(keyPath()).constData(), mode_t(mode)), 0);

    const TDataProtection protection(keyPath());
    // Protect must refuse the bad file instead of falling back to a new key.
    QVERIFY_THROWS_EXCEPTION(AppError, protection.Protect(QStringLiteral("secret")));
    QVERIFY_THROWS_EXCEPTION(AppError, protection.Unprotect(sealed));
    // The bad file is neither replaced nor repaired.
    QFile f(keyPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The contents and the mode both stay exactly as written, so refusing a file leaves it
    // untouched.
    QCOMPARE(f.readAll(), contents);
    QCOMPARE(fileMode(keyPath()), mode_t(mode));
}

void TestProtect::missingKeyOnUnprotect()
{
    const QString sealed = TDataProtection(keyPath()).Protect(QStringLiteral("secret"));
    QVERIFY(QFile::remove(keyPath()));
    // Unprotect does not make a new key when none exists, since a fresh key could not open text
    // sealed with the old one; it throws instead.
    QVERIFY_THROWS_EXCEPTION(AppError, TDataProtection(keyPath()).Unprotect(sealed));
    // The failed Unprotect left no key file behind.
    QVERIFY(!QFile::exists(keyPath()));
}

QTEST_GUILESS_MAIN(TestProtect)
#include "tst_protect.moc"
