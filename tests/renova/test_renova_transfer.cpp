#include "TestServer.h"

#include "renova/RenovaCommU.h"
#include "renova/TRenovaTransfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QDate kRelease(2024, 5, 17);

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

bool minisign(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("minisign"), args);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// Bytes with many line ends, which an FTP transfer in ASCII type would alter.
QByteArray packageBytes(int size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = (i % 7 == 0) ? '\n' : (i % 11 == 0) ? '\r' : char((i * 31 + seed) & 0xFF);
    return data;
}

} // namespace

// Packages signed with keys made for the test, served by real HTTP and FTP
// servers on 127.0.0.1; the cache folder, where packages go, is the test's
// own.
class TestRenovaTransfer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_keys;
    QTemporaryDir m_root;
    QTemporaryDir m_cache;
    QString m_ftpLog;
    std::unique_ptr<TestServer> m_http;
    std::unique_ptr<TestServer> m_ftp;      // user and password, size announced, logged
    std::unique_ptr<TestServer> m_ftpAnon;  // anonymous
    std::unique_ptr<TestServer> m_ftpSlow;  // anonymous, slow
    std::unique_ptr<TestServer> m_ftpStall; // anonymous, final reply 4 s late
    std::unique_ptr<TestServer> m_ftpShort; // anonymous, sends half of what it announces
    QList<QPair<qint64, qint64>> m_progress;
    std::unique_ptr<TRenovaTransfer> m_transfer;

    QString rootFile(const QString &name) const { return m_root.filePath(name); }
    static QString packageFile(const QString &name) { return QDir(TRenovaTransfer::PackageFolder()).filePath(name); }

    // Signs name as the package of the release date kRelease, or as
    // claimed (a trusted comment) when given.
    void addSigned(const QString &name, int size, const QStringList &extra = {}, const QString &claim = {})
    {
        QVERIFY(writeAll(rootFile(name), packageBytes(size, int(name.size()))));
        const QString comment = claim.isEmpty() ? PackageClaim(QFileInfo(name).fileName(), kRelease) : claim;
        QVERIFY(minisign(QStringList{QStringLiteral("-S"), QStringLiteral("-s"),
                                     m_keys.filePath(QStringLiteral("good.key")), QStringLiteral("-t"), comment,
                                     QStringLiteral("-m"), rootFile(name)}
                         + extra));
    }

    QStringList leftovers() const
    {
        return QDir(TRenovaTransfer::PackageFolder()).entryList({QStringLiteral("*.part")}, QDir::Files);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_keys.isValid() && m_root.isValid() && m_cache.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
        QCOMPARE(TRenovaTransfer::PackageFolder(), m_cache.filePath(QStringLiteral("renova/packages")));
        QVERIFY(minisign({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                          m_keys.filePath(QStringLiteral("good.pub")), QStringLiteral("-s"),
                          m_keys.filePath(QStringLiteral("good.key"))}));
        QVERIFY(minisign({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                          m_keys.filePath(QStringLiteral("other.pub")), QStringLiteral("-s"),
                          m_keys.filePath(QStringLiteral("other.key"))}));

        addSigned(QStringLiteral("pkg.bin"), 300000);
        addSigned(QStringLiteral("a/b/c/p"), 20000);
        addSigned(QStringLiteral("legacy.bin"), 5000, {QStringLiteral("-l")});
        // Packages the publisher did sign, but for another name or release.
        addSigned(QStringLiteral("renamed.bin"), 5000, {}, PackageClaim(QStringLiteral("pkg.bin"), kRelease));
        addSigned(QStringLiteral("older.bin"), 5000, {},
                  PackageClaim(QStringLiteral("older.bin"), kRelease.addDays(-1)));
        addSigned(QStringLiteral("plain.bin"), 5000, {}, QStringLiteral("timestamp:1715904000 file:plain.bin hashed"));
        addSigned(QStringLiteral("big.bin"), 1000000);
        addSigned(QStringLiteral("tampered.bin"), 5000);
        QVERIFY(writeAll(rootFile(QStringLiteral("tampered.bin")), packageBytes(5000, 99)));
        QVERIFY(writeAll(rootFile(QStringLiteral("unsigned.bin")), packageBytes(5000, 1)));
        QVERIFY(writeAll(rootFile(QStringLiteral("other.bin")), packageBytes(5000, 2)));
        QVERIFY(minisign({QStringLiteral("-S"), QStringLiteral("-s"), m_keys.filePath(QStringLiteral("other.key")),
                          QStringLiteral("-m"), rootFile(QStringLiteral("other.bin"))}));
        // "北京" in GBK, as existing servers publish their lists.
        QVERIFY(writeAll(rootFile(QStringLiteral("iserver.ini")),
                         "[server_name]\r\nS1=\xB1\xB1\xBE\xA9\r\n[server_url]\r\nS1=h\r\n[server_dir]\r\nS1=d\r\n"));

        m_ftpLog = m_keys.filePath(QStringLiteral("ftp.log"));
        m_http = std::make_unique<TestServer>(QStringLiteral("http_server.py"), QStringList{m_root.path()});
        m_ftp = std::make_unique<TestServer>(QStringLiteral("ftp_server.py"),
                                             QStringList{m_root.path(), QStringLiteral("--user"),
                                                         QStringLiteral("renova"), QStringLiteral("--password"),
                                                         QStringLiteral("s3cret"), QStringLiteral("--announce-size"),
                                                         QStringLiteral("--log"), m_ftpLog});
        m_ftpAnon = std::make_unique<TestServer>(QStringLiteral("ftp_server.py"),
                                                 QStringList{m_root.path(), QStringLiteral("--anonymous")});
        m_ftpSlow = std::make_unique<TestServer>(
            QStringLiteral("ftp_server.py"),
            QStringList{m_root.path(), QStringLiteral("--anonymous"), QStringLiteral("--slow")});
        m_ftpStall = std::make_unique<TestServer>(QStringLiteral("ftp_server.py"),
                                                  QStringList{m_root.path(), QStringLiteral("--anonymous"),
                                                              QStringLiteral("--stall-final"), QStringLiteral("4")});
        m_ftpShort = std::make_unique<TestServer>(
            QStringLiteral("ftp_server.py"), QStringList{m_root.path(), QStringLiteral("--anonymous"),
                                                         QStringLiteral("--announce-size"), QStringLiteral("--short")});
        QVERIFY(m_http->Port() && m_ftp->Port() && m_ftpAnon->Port() && m_ftpSlow->Port() && m_ftpStall->Port()
                && m_ftpShort->Port());
    }

    void init()
    {
        m_transfer = std::make_unique<TRenovaTransfer>();
        m_transfer->SetPublicKey(QString::fromUtf8(readAll(m_keys.filePath(QStringLiteral("good.pub")))));
        const auto record = [this](qint64 progress, qint64 maxValue) { m_progress.append({progress, maxValue}); };
        connect(m_transfer.get(), &TRenovaTransfer::HttpPacketRecvd, this, record);
        connect(m_transfer.get(), &TRenovaTransfer::FtpPacketRecvd, this, record);
        m_progress.clear();
        QFile::remove(m_ftpLog);
    }

    void fetchText_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("gbk list") << m_http->HttpUrl(QStringLiteral("/iserver.ini")) << true
                                  << QStringLiteral("S1=北京");
        QTest::newRow("error page is a body")
            << m_http->HttpUrl(QStringLiteral("/status/404")) << true << QStringLiteral("<html>error</html>");
        QTest::newRow("no scheme") << m_http->HttpUrl(QStringLiteral("/iserver.ini")).mid(7) << true
                                   << QStringLiteral("S1=北京");
        QTest::newRow("too large") << m_http->HttpUrl(QStringLiteral("/size/5000000")) << false << QStringLiteral("");
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:1/iserver.ini") << false << "";
    }

    void fetchText()
    {
        QFETCH(QString, url);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QString body;
        QCOMPARE(m_transfer->FetchText(url, [&](const QString &read) { body = read; }), ok);
        if (ok)
            QVERIFY2(body.contains(text), qPrintable(body));
    }

    void downloadHttp_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("source"); // empty: the download fails
        QTest::addColumn<qint64>("maxValue");
        const QString host = QStringLiteral("127.0.0.1:%1").arg(m_http->Port());
        const auto url = [&](const char *path) { return m_http->HttpUrl(QString::fromUtf8(path)); };
        QTest::newRow("full address") << url("/pkg.bin") << ""
                                      << "pkg.bin" << qint64(300000);
        QTest::newRow("path on version host") << "/pkg.bin" << host << "pkg.bin" << qint64(300000);
        QTest::newRow("no scheme") << host + QStringLiteral("/pkg.bin") << QStringLiteral("")
                                   << QStringLiteral("pkg.bin") << qint64(300000);
        QTest::newRow("no content length") << url("/nolen/pkg.bin") << ""
                                           << "pkg.bin" << qint64(0);
        QTest::newRow("redirected") << url("/redirect/3/a/b/c/p") << ""
                                    << "a/b/c/p" << qint64(20000);
        QTest::newRow("unsigned") << url("/unsigned.bin") << ""
                                  << "" << qint64(0);
        QTest::newRow("other key") << url("/other.bin") << ""
                                   << "" << qint64(0);
        QTest::newRow("tampered") << url("/tampered.bin") << ""
                                  << "" << qint64(0);
        QTest::newRow("legacy signature") << url("/legacy.bin") << ""
                                          << "" << qint64(0);
        QTest::newRow("signed for another name") << url("/renamed.bin") << ""
                                                 << "" << qint64(0);
        QTest::newRow("signed for another release") << url("/older.bin") << ""
                                                    << "" << qint64(0);
        QTest::newRow("no claim") << url("/plain.bin") << ""
                                  << "" << qint64(0);
        QTest::newRow("missing") << url("/missing.bin") << ""
                                 << "" << qint64(0);
        QTest::newRow("cut short") << url("/short/pkg.bin") << ""
                                   << "" << qint64(0);
        QTest::newRow("endless redirection") << url("/loop") << ""
                                             << "" << qint64(0);
        QTest::newRow("refused") << "http://127.0.0.1:1/pkg.bin"
                                 << ""
                                 << "" << qint64(0);
        QTest::newRow("empty name") << url("/a/") << ""
                                    << "" << qint64(0);
        QTest::newRow("dot dot") << url("/..") << ""
                                 << "" << qint64(0);
        QTest::newRow("dot") << url("/.") << ""
                             << "" << qint64(0);
        QTest::newRow("backslash") << url("/..\\pkg.bin") << ""
                                   << "" << qint64(0);
        QTest::newRow("colon") << url("/c:pkg.bin") << ""
                               << "" << qint64(0);
        QTest::newRow("nul") << url("/pkg.bin") + QChar(0) << ""
                             << "" << qint64(0);
        QTest::newRow("no host") << "/pkg.bin"
                                 << ""
                                 << "" << qint64(0);
    }

    void downloadHttp()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(QString, source);
        QFETCH(qint64, maxValue);
        const std::optional<QString> package = m_transfer->DownloadHttp(url, host, kRelease);
        QVERIFY2(package.has_value() == !source.isEmpty(), qPrintable(m_transfer->LastError()));
        QCOMPARE(leftovers(), QStringList());
        if (!package)
            return;
        const QString local = packageFile(QFileInfo(source).fileName());
        QCOMPARE(*package, local);
        QVERIFY(readAll(local) == readAll(rootFile(source)));
        QVERIFY(!m_progress.isEmpty());
        QCOMPARE(m_progress.last(), qMakePair(qint64(readAll(local).size()), maxValue));
    }

    // A failed or forged transfer leaves an earlier package of the same name
    // as it was; a good one replaces it.
    void earlierPackageKept()
    {
        const QString local = packageFile(QStringLiteral("pkg.bin"));
        QVERIFY(writeAll(local, "earlier"));
        QVERIFY(m_transfer->DownloadHttp(m_http->HttpUrl(QStringLiteral("/pkg.bin")), QString(), kRelease));
        QVERIFY(readAll(local) == readAll(rootFile(QStringLiteral("pkg.bin"))));
        QVERIFY(!m_transfer->DownloadHttp(m_http->HttpUrl(QStringLiteral("/short/pkg.bin")), QString(), kRelease));
        QVERIFY(!m_transfer->DownloadHttp(m_http->HttpUrl(QStringLiteral("/pkg.bin")), QString(), kRelease.addDays(1)));
        QVERIFY(readAll(local) == readAll(rootFile(QStringLiteral("pkg.bin"))));
        QCOMPARE(leftovers(), QStringList());
    }

    void downloadFtp_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("source"); // empty: the download fails
        QTest::addColumn<qint64>("maxValue");
        QTest::addColumn<QStringList>("commands"); // sent in this order (user server only)
        const int port = m_ftp->Port();
        const auto ftp = [&](const QString &path) {
            return QStringLiteral("ftp://renova:s3cret@elsewhere.invalid/%1:%2").arg(path).arg(port);
        };
        QTest::newRow("nested, one letter, port")
            << ftp(QStringLiteral("a/b/c/p")) << QStringLiteral("127.0.0.1") << QStringLiteral("a/b/c/p")
            << qint64(20000)
            << QStringList{QStringLiteral("USER renova"),    QStringLiteral("PASS ***"),    QStringLiteral("CWD /"),
                           QStringLiteral("CWD a/b/c/"),     QStringLiteral("PORT "),       QStringLiteral("TYPE I"),
                           QStringLiteral("RETR p.minisig"), QStringLiteral("USER renova"), QStringLiteral("PASS ***"),
                           QStringLiteral("CWD /"),          QStringLiteral("CWD a/b/c/"),  QStringLiteral("PORT "),
                           QStringLiteral("TYPE I"),         QStringLiteral("RETR p"),      QStringLiteral("QUIT")};
        QTest::newRow("at the root") << ftp(QStringLiteral("pkg.bin")) << QStringLiteral("127.0.0.1")
                                     << QStringLiteral("pkg.bin") << qint64(300000)
                                     << QStringList{QStringLiteral("CWD /"), QStringLiteral("TYPE I"),
                                                    QStringLiteral("RETR pkg.bin")};
        QTest::newRow("anonymous") << QStringLiteral("ftp://127.0.0.1/pkg.bin:%1").arg(m_ftpAnon->Port()) << "127.0.0.1"
                                   << "pkg.bin" << qint64(0) << QStringList();
        QTest::newRow("wrong password") << QStringLiteral("ftp://renova:wrong@h/pkg.bin:%1").arg(port) << "127.0.0.1"
                                        << "" << qint64(0) << QStringList();
        QTest::newRow("missing directory") << ftp(QStringLiteral("z/pkg.bin")) << QStringLiteral("127.0.0.1")
                                           << QStringLiteral("") << qint64(0) << QStringList();
        QTest::newRow("missing file") << ftp(QStringLiteral("a/b/q")) << QStringLiteral("127.0.0.1")
                                      << QStringLiteral("") << qint64(0) << QStringList();
        QTest::newRow("other key") << ftp(QStringLiteral("other.bin")) << QStringLiteral("127.0.0.1")
                                   << QStringLiteral("") << qint64(0) << QStringList();
        QTest::newRow("unsigned") << ftp(QStringLiteral("unsigned.bin")) << QStringLiteral("127.0.0.1")
                                  << QStringLiteral("") << qint64(0) << QStringList();
        QTest::newRow("signed for another name") << ftp(QStringLiteral("renamed.bin")) << QStringLiteral("127.0.0.1")
                                                 << QStringLiteral("") << qint64(0) << QStringList();
        QTest::newRow("port not a number") << "ftp://renova:s3cret@h/pkg.bin:2l"
                                           << "127.0.0.1"
                                           << "" << qint64(0) << QStringList();
        QTest::newRow("port out of range") << "ftp://renova:s3cret@h/pkg.bin:70000"
                                           << "127.0.0.1"
                                           << "" << qint64(0) << QStringList();
        QTest::newRow("empty name") << ftp(QStringLiteral("a/")) << QStringLiteral("127.0.0.1") << QStringLiteral("")
                                    << qint64(0) << QStringList();
        QTest::newRow("dot dot") << ftp(QStringLiteral("a/..")) << QStringLiteral("127.0.0.1") << QStringLiteral("")
                                 << qint64(0) << QStringList();
        QTest::newRow("command in directory")
            << ftp(QStringLiteral("a\r\nDELE pkg.bin\r\n/p")) << QStringLiteral("127.0.0.1") << QStringLiteral("")
            << qint64(0) << QStringList();
        QTest::newRow("bad host") << ftp(QStringLiteral("pkg.bin")) << QStringLiteral("127.0.0.1/x")
                                  << QStringLiteral("") << qint64(0) << QStringList();
    }

    void downloadFtp()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(QString, source);
        QFETCH(qint64, maxValue);
        QFETCH(QStringList, commands);
        const std::optional<QString> package = m_transfer->DownloadFtp(url, host, kRelease);
        const bool ok = package.has_value();
        QVERIFY2(ok == !source.isEmpty(), qPrintable(m_transfer->LastError()));
        QVERIFY(!m_transfer->LastError().contains(QStringLiteral("s3cret")));
        QCOMPARE(leftovers(), QStringList());
        // Every command the server saw, in order; the expected ones must appear as a subsequence.
        const QStringList log = QString::fromUtf8(readAll(m_ftpLog)).split(u'\n');
        qsizetype at = 0;
        for (const QString &command : commands) {
            while (at < log.size() && !log[at].startsWith(command))
                ++at;
            QVERIFY2(at < log.size(), qPrintable(command + QStringLiteral(" not in order in:\n") + log.join(u'\n')));
            ++at;
        }
        if (!ok)
            return;
        const QString local = packageFile(QFileInfo(source).fileName());
        QCOMPARE(*package, local);
        QVERIFY(readAll(local) == readAll(rootFile(source)));
        QCOMPARE(m_progress.last(), qMakePair(qint64(readAll(local).size()), maxValue));
    }

    void ftpFailureReasons_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reason");
        const auto ftp = [&](const QString &path) {
            return QStringLiteral("ftp://renova:s3cret@h/%1:%2").arg(path).arg(m_ftp->Port());
        };
        QTest::newRow("missing file") << ftp(QStringLiteral("a/b/q")) << QStringLiteral("The server answered: 550");
        QTest::newRow("missing directory")
            << ftp(QStringLiteral("z/pkg.bin")) << QStringLiteral("The server answered: 550");
        QTest::newRow("wrong password") << QStringLiteral("ftp://renova:wrong@h/pkg.bin:%1").arg(m_ftp->Port())
                                        << QStringLiteral("The server answered: 530");
        QTest::newRow("size mismatch") << QStringLiteral("ftp://h/pkg.bin:%1").arg(m_ftpShort->Port())
                                       << QStringLiteral("150000 of the 300000 bytes announced arrived");
    }

    // A failed FTP download says why: the server's own reply, or how much
    // of the announced size arrived; never a stale message of curl's.
    void ftpFailureReasons()
    {
        QFETCH(QString, url);
        QFETCH(QString, reason);
        QVERIFY(!m_transfer->DownloadFtp(url, QStringLiteral("127.0.0.1"), kRelease));
        QVERIFY2(m_transfer->LastError().contains(reason), qPrintable(m_transfer->LastError()));
        QVERIFY2(!m_transfer->LastError().contains(QStringLiteral("inet_ntop")), qPrintable(m_transfer->LastError()));
    }

    void breakOff_data()
    {
        QTest::addColumn<bool>("ftp");
        QTest::newRow("http") << false;
        QTest::newRow("ftp") << true;
    }

    // Cancel while the package arrives: the transfer stops, nothing is kept
    // nor left behind, and a second Cancel finds no transfer.
    void breakOff()
    {
        QFETCH(bool, ftp);
        QFile::remove(packageFile(QStringLiteral("big.bin")));
        bool brokenOff = false;
        QTimer::singleShot(400, this, [&] {
            QVERIFY(m_transfer->IsDownloading());
            brokenOff = m_transfer->BreakOff();
        });
        const std::optional<QString> package =
            ftp ? m_transfer->DownloadFtp(QStringLiteral("ftp://h/big.bin:%1").arg(m_ftpSlow->Port()),
                                          QStringLiteral("127.0.0.1"), kRelease)
                : m_transfer->DownloadHttp(m_http->HttpUrl(QStringLiteral("/slow/big.bin")), QString(), kRelease);
        QVERIFY(!package);
        QVERIFY(brokenOff);
        QVERIFY(!m_progress.isEmpty());
        QVERIFY(m_progress.last().first < 1000000);
        QVERIFY(!QFile::exists(packageFile(QStringLiteral("big.bin"))));
        QCOMPARE(leftovers(), QStringList());
        QVERIFY(!m_transfer->IsDownloading());
        QVERIFY(!m_transfer->BreakOff());
    }

    // Packages go to a folder only this user may enter: made with mode
    // 0700, tightened when found open to others, refused when it is a link
    // (which another could have aimed elsewhere).
    void packageFolderIsPrivate()
    {
        const QString folder = TRenovaTransfer::PackageFolder();
        QCOMPARE(QFile::permissions(folder) & 0x0077, QFileDevice::Permissions());
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
        QVERIFY(m_transfer->DownloadHttp(m_http->HttpUrl(QStringLiteral("/pkg.bin")), QString(), kRelease));
        QCOMPARE(QFile::permissions(folder) & 0x0077, QFileDevice::Permissions());

        QTemporaryDir elsewhere;
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), folder));
        const auto restore = qScopeGuard([&] { QFile::remove(folder); });
        QVERIFY(!m_transfer->DownloadHttp(m_http->HttpUrl(QStringLiteral("/pkg.bin")), QString(), kRelease));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    // With the temporary folder shared (sticky, writable by all), another
    // user who takes the package's name there first blocks nothing: the
    // package goes to the downloading user's own folder. Runs the download
    // as a user of its own, made for the test; needs root for that.
    void sharedTemporaryFolder()
    {
        if (::geteuid() != 0) {
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL("needs root to run the download as another user");
            QSKIP("needs root to run the download as another user");
        }
        const QByteArray user = "renova-test";
        if (!::getpwnam(user.constData())) {
            QProcess add;
            add.start(QStringLiteral("useradd"),
                      {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"),
                       QStringLiteral("/nonexistent"), QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                       QString::fromLatin1(user)});
            QVERIFY(add.waitForFinished(30000) && add.exitCode() == 0);
        }
        const passwd *account = ::getpwnam(user.constData());
        QVERIFY(account);
        const uid_t uid = account->pw_uid;
        const gid_t gid = account->pw_gid;

        // Everything the other user needs lies in a folder all may enter.
        QTemporaryDir work(QStringLiteral("/tmp/renova-shared-XXXXXX"));
        QVERIFY(work.isValid());
        QVERIFY(QFile::setPermissions(work.path(), QFileDevice::Permissions(0x7755)));
        const QString shared = work.filePath(QStringLiteral("tmp"));
        const QString home = work.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkdir(shared) && ::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        QVERIFY(QDir().mkdir(home) && ::chown(QFile::encodeName(home).constData(), uid, gid) == 0);
        const QString fetch = work.filePath(QStringLiteral("renova-fetch"));
        const QString key = work.filePath(QStringLiteral("good.pub"));
        QVERIFY(QFile::copy(QStringLiteral(RENOVA_FETCH), fetch));
        QVERIFY(QFile::copy(m_keys.filePath(QStringLiteral("good.pub")), key));
        QVERIFY(QFile::setPermissions(key, QFileDevice::Permissions(0x6444)));
        // Another user (root here) takes the package's name first.
        QVERIFY(writeAll(QDir(shared).filePath(QStringLiteral("pkg.bin")), "planted"));

        QProcess download;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("TMPDIR"), shared);
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        download.setProcessEnvironment(environment);
        download.setChildProcessModifier([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(3);
        });
        download.start(fetch, {m_http->HttpUrl(QStringLiteral("/pkg.bin")), kRelease.toString(Qt::ISODate), key});
        QVERIFY(download.waitForFinished(60000));
        QVERIFY2(download.exitCode() == 0, download.readAllStandardError().constData());
        const QString package = QString::fromUtf8(download.readAllStandardOutput()).trimmed();
        const QString folder = home + QStringLiteral("/.cache/renova/packages");
        QCOMPARE(package, folder + QStringLiteral("/pkg.bin"));
        QVERIFY(readAll(package) == readAll(rootFile(QStringLiteral("pkg.bin"))));
        QCOMPARE(readAll(QDir(shared).filePath(QStringLiteral("pkg.bin"))), QByteArray("planted"));
        struct stat info = {};
        QVERIFY(::lstat(QFile::encodeName(folder).constData(), &info) == 0);
        QCOMPARE(info.st_uid, uid);
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }

    // A server that holds its final reply back: the download waits for it
    // (well within the limit) and succeeds; Cancel while it waits ends the
    // download within a moment, where curl alone would wait a minute.
    void stalledFinalReply()
    {
        const QString url = QStringLiteral("ftp://h/pkg.bin:%1").arg(m_ftpStall->Port());
        QVERIFY2(m_transfer->DownloadFtp(url, QStringLiteral("127.0.0.1"), kRelease),
                 qPrintable(m_transfer->LastError()));

        QElapsedTimer sinceBreakOff;
        connect(m_transfer.get(), &TRenovaTransfer::FtpPacketRecvd, this, [&](qint64 progress) {
            if (progress == 300000 && !sinceBreakOff.isValid()) {
                QVERIFY(m_transfer->BreakOff());
                sinceBreakOff.start();
            }
        });
        QVERIFY(!m_transfer->DownloadFtp(url, QStringLiteral("127.0.0.1"), kRelease));
        QVERIFY(sinceBreakOff.isValid());
        QVERIFY2(sinceBreakOff.elapsed() < 2500, qPrintable(QString::number(sinceBreakOff.elapsed())));
        QCOMPARE(leftovers(), QStringList());
    }
};

QTEST_MAIN(TestRenovaTransfer)
#include "test_renova_transfer.moc"
