/*
 * Drives the update wizard end to end, as a user would, against local servers. initTestCase builds
 * one shared fixture for every slot: a fresh minisign key pair, HTTP and FTP servers serving
 * m_root, the server lists, version lists and signed packages, and an opener hook that records
 * targets in m_opened. init and cleanup bracket each slot with a new scripted prompt and an
 * emptied m_opened list, and they destroy the window, so slots share only files, servers and the
 * settings store. Each slot builds a TfrmRenova with startWizard or toVersions. It then checks the
 * page index, labels, buttons and the messages the prompt recorded.
 */
#include "AccessibleTree.h"
#include "Find.h"
#include "TScriptedPrompt.h"
#include "TestServer.h"

#include "platform/ui/TShell.h"
#include "platform/ui/TerminationSignals.h"
#include "renova/RenovaBuildSettings.h"
#include "renova/RenovaCommU.h"
#include "renova/TRenovaTransfer.h"
#include "renova/TfrmRenova.h"
#include "renova/TfrmRenovaHelp.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <csignal>

namespace {

// messages() treats this caption as the usual one; any other caption is added as its own "(caption
// …)" entry, so a wrong caption fails the comparison.
const QString kPrompt = QStringLiteral("提示");
const QString kNoServer = QStringLiteral("请选择下载服务器!");
const QString kNoConnection = QStringLiteral("连接服务器失败!");
const QString kDownloadFailed = QStringLiteral("下载失败,请重试!");

// Parent folders are created first, so a path such as "download/iserver.ini" works in an empty
// root; returns false if the open fails or fewer bytes are written.
bool writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A missing or unreadable file yields an empty array, so a comparison against it fails instead of
// aborting.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the tool finishes within 30 seconds, exits normally and returns 0; a tool that
// cannot be started fails waitForFinished and gives false.
bool minisign(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("minisign"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Item texts in row order, for comparing a whole list at once.
QStringList rows(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// Indexes of rows whose state is exactly Checked; partially checked rows are left out.
QList<int> checkedRows(const QListWidget *list)
{
    QList<int> checked;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->checkState() == Qt::Checked)
            checked << row;
    }
    return checked;
}

} // namespace

// The wizard driven through its steps by clicks and keys, against real HTTP
// and FTP servers on 127.0.0.1, with packages signed by minisign. Message
// boxes are answered by a scripted prompt; the desktop's opener is replaced
// so the test sees what would be opened.
class TestRenovaWizard : public QObject
{
    Q_OBJECT

private:
    // Both servers serve m_root; m_keys holds the key pair; m_temp and m_config become the cache
    // and settings homes in initTestCase.
    QTemporaryDir m_root;
    QTemporaryDir m_keys;
    QTemporaryDir m_temp;
    QTemporaryDir m_config;
    std::unique_ptr<TestServer> m_http;
    std::unique_ptr<TestServer> m_ftp;
    QString m_publicKey;
    QStringList m_opened;
    std::unique_ptr<TScriptedPrompt> m_prompt;
    // Rebuilt by startWizard and destroyed in cleanup, so every slot starts on a new window.
    std::unique_ptr<TfrmRenova> w;

    QString root(const QString &name) const { return m_root.filePath(name); }

    // A package of size bytes, signed by the publisher's tool for date.
    void addPackage(const QString &path, int size, const QDate &date)
    {
        // Byte i is (i*13 + size) & 0xFF, so packages of different sizes differ in content; for
        // size 5000, byte 1 is 5013 & 0xFF = 149.
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char((i * 13 + size) & 0xFF);
        QVERIFY(writeAll(root(path), data));
        // The signing script is found under SOURCE_DIR. It signs with the secret key and the given
        // ISO date, and it writes path + ".minisig" next to the package.
        QProcess sign;
        sign.start(QStringLiteral("bash"),
                   {QDir(qEnvironmentVariable("SOURCE_DIR")).filePath(QStringLiteral("tools/renova-sign/renova-sign")),
                    QStringLiteral("-s"), m_keys.filePath(QStringLiteral("k.key")), QStringLiteral("-d"),
                    date.toString(Qt::ISODate), root(path)});
        QVERIFY(sign.waitForFinished(30000));
        QVERIFY2(sign.exitCode() == 0, sign.readAllStandardError().constData());
        // The signature file must contain the UTF-8 text PackageClaim builds from this file name
        // and date, checked here so a wrong date fails at setup.
        QVERIFY(readAll(root(path + QStringLiteral(".minisig")))
                    .contains(PackageClaim(QFileInfo(path).fileName(), date).toUtf8()));
    }

    QByteArray versionList(const QList<QStringList> &versions) const
    {
        // Builds an update.ini: a [ver] section naming each version as S1, S2, … in order, then
        // one section per name with url, up_date and host. Lines end in CRLF, and each entry is
        // {name, url, date}.
        QByteArray text = "[ver]\r\n";
        for (int i = 0; i < versions.size(); ++i)
            text += "S" + QByteArray::number(i + 1) + "=" + versions[i][0].toUtf8() + "\r\n";
        for (const QStringList &v : versions)
            text += "[" + v[0].toUtf8() + "]\r\nurl=" + v[1].toUtf8() + "\r\nup_date=" + v[2].toUtf8()
                    + "\r\nhost=127.0.0.1\r\n";
        return text;
    }

    QString http(const QString &path) const { return m_http->HttpUrl(path); }

    void writeVersions(const QList<QStringList> &extra = {})
    {
        const QString ftp = QStringLiteral("ftp://127.0.0.1/ftp/mc-ftp.bin:%1").arg(m_ftp->Port());
        // The tests rely on these row indexes: 0 HTTP, 1 FTP, 2 bad signature, 3 replayed package,
        // 4 missing file, 5 slow transfer, 6 unreadable date. The count of 7 in lbVer comes from
        // here, and any extra entries take index 7 onward.
        QList<QStringList> versions = {
            {QStringLiteral("HTTP版"), http(QStringLiteral("/pkg/mc-http.bin")), QStringLiteral("2024-5-17")},
            {QStringLiteral("FTP版"), ftp, QStringLiteral("2024-6-1")},
            {QStringLiteral("坏签名"), http(QStringLiteral("/pkg/tampered.bin")), QStringLiteral("2024-5-17")},
            {QStringLiteral("旧包"), http(QStringLiteral("/pkg/mc-new.bin")), QStringLiteral("2024-5-17")},
            {QStringLiteral("缺包"), http(QStringLiteral("/pkg/missing.bin")), QStringLiteral("2024-5-17")},
            {QStringLiteral("慢包"), http(QStringLiteral("/slow/pkg/slow.bin")), QStringLiteral("2024-5-17")},
            {QStringLiteral("坏日期"), http(QStringLiteral("/pkg/mc-http.bin")), QStringLiteral("soon")},
        };
        versions += extra;
        // Always written under s1, the folder of the first server, which toVersions uses.
        QVERIFY(writeAll(root(QStringLiteral("s1/update.ini")), versionList(versions)));
    }

    // The public key from initTestCase is set before showing; the default list has three servers.
    void startWizard(const QString &serverList = QStringLiteral("/download/iserver.ini"))
    {
        w = std::make_unique<TfrmRenova>();
        w->SetServerListUrl(http(serverList));
        w->SetPublicKey(m_publicKey);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // From step 1 to step 3 with the first server, and the version of row selected.
    void toVersions(int row = -1)
    {
        // The first Next goes to step 1 with the first server checked; the second Next fetches
        // that server's version list and lands on step 2.
        startWizard();
        auto *lbVer = Find<QListWidget>(w.get(), "lbVer");
        click(Find<QPushButton>(w.get(), "btnNext"));
        click(Find<QPushButton>(w.get(), "btnNext"));
        QCOMPARE(Find<QStackedWidget>(w.get(), "pcMain")->currentIndex(), 2);
        // The row is selected by a mouse click at the centre of its rectangle, not by setting the
        // selection directly.
        if (row >= 0)
            QTest::mouseClick(lbVer->viewport(), Qt::LeftButton, {}, lbVer->visualItemRect(lbVer->item(row)).center());
    }

    // Texts in the order they were shown; a caption is listed only when it differs from kPrompt.
    QStringList messages() const
    {
        QStringList texts;
        for (const TScriptedPrompt::Message &m : m_prompt->messages) {
            texts << m.text;
            if (m.caption != kPrompt)
                texts << QStringLiteral("(caption %1)").arg(m.caption);
        }
        return texts;
    }

    // An idle step: the given page index, its tip from StepTexts, the Next label and Previous
    // state, Next enabled and the progress bar hidden.
    void checkStep(int step, const QString &next, bool prevEnabled)
    {
        QCOMPARE(Find<QStackedWidget>(w.get(), "pcMain")->currentIndex(), step);
        QCOMPARE(Find<QLabel>(w.get(), "lbTip")->text(), TfrmRenova::StepTexts[step]);
        QCOMPARE(Find<QPushButton>(w.get(), "btnNext")->text(), next);
        QCOMPARE(Find<QPushButton>(w.get(), "btnPrev")->isEnabled(), prevEnabled);
        QVERIFY(Find<QPushButton>(w.get(), "btnNext")->isEnabled());
        QVERIFY(Find<QProgressBar>(w.get(), "gaugeDownload")->isHidden());
    }

private slots:
    void initTestCase()
    {
        // Both environment variables are set before any window or transfer exists, so packages and
        // records go to this run's folders.
        QVERIFY(m_root.isValid() && m_keys.isValid() && m_temp.isValid() && m_config.isValid());
        // Packages go to a cache folder of this run's own.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_temp.path()));
        // A settings store of this run's own, so that no record of an earlier run counts.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        // -G makes a key pair and -W leaves the secret key without a password, so the signing
        // script can run unattended.
        QVERIFY(minisign({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                          m_keys.filePath(QStringLiteral("k.pub")), QStringLiteral("-s"),
                          m_keys.filePath(QStringLiteral("k.key"))}));
        // Read once here and handed to each wizard by startWizard.
        m_publicKey = QString::fromUtf8(readAll(m_keys.filePath(QStringLiteral("k.pub"))));

        // Both servers serve m_root; the FTP server accepts anonymous logins and announces file
        // sizes.
        m_http = std::make_unique<TestServer>(QStringLiteral("http_server.py"), QStringList{m_root.path()});
        m_ftp = std::make_unique<TestServer>(
            QStringLiteral("ftp_server.py"),
            QStringList{m_root.path(), QStringLiteral("--anonymous"), QStringLiteral("--announce-size")});
        // A port of 0 means a server did not start, and every slot would fail.
        QVERIFY(m_http->Port() && m_ftp->Port());

        // Three servers in GBK ("北京", "上海", "广州"); the third refuses connections.
        const QByteArray host = "127.0.0.1:" + QByteArray::number(m_http->Port());
        // The server_dir entries map S1, S2 and S3 to the folders s1, s2 and s3. The version list
        // is then fetched from url + "/" + dir + "/update.ini".
        QVERIFY(writeAll(root(QStringLiteral("download/iserver.ini")),
                         "[server_name]\r\nS1=\xB1\xB1\xBE\xA9\r\nS2=\xC9\xCF\xBA\xA3\r\nS3=\xB9\xE3\xD6\xDD\r\n"
                         "[server_url]\r\nS1="
                             + host + "\r\nS2=" + host
                             + "\r\nS3=127.0.0.1:1\r\n"
                               "[server_dir]\r\nS1=s1\r\nS2=s2\r\nS3=s3\r\n"));
        // The section is present but lists no servers, which gives an empty list in
        // serverListFailures.
        QVERIFY(writeAll(root(QStringLiteral("download/empty.ini")), "[server_name]\r\n"));
        // One server whose version list arrives slowly (a long comment, sent
        // in small blocks).
        QVERIFY(writeAll(root(QStringLiteral("download/slow.ini")), "[server_name]\r\nS1=slow\r\n[server_url]\r\nS1="
                                                                        + host + "/slow\r\n[server_dir]\r\nS1=s4\r\n"));
        // The one version "v" is followed by a 40000-byte comment line starting with ";", which
        // stretches the slow fetch past clicksDuringListFetch's 150 ms timer.
        QVERIFY(writeAll(
            root(QStringLiteral("s4/update.ini")),
            versionList({{QStringLiteral("v"), http(QStringLiteral("/pkg/mc-http.bin")), QStringLiteral("2024-5-17")}})
                + ";" + QByteArray(40000, 'x') + "\r\n"));
        writeVersions();
        addPackage(QStringLiteral("pkg/mc-http.bin"), 200000, QDate(2024, 5, 17));
        addPackage(QStringLiteral("ftp/mc-ftp.bin"), 150000, QDate(2024, 6, 1));
        addPackage(QStringLiteral("pkg/tampered.bin"), 5000, QDate(2024, 5, 17));
        // The file is overwritten after signing, so the bytes no longer match their signature.
        QVERIFY(writeAll(root(QStringLiteral("pkg/tampered.bin")), QByteArray(5000, 'x')));
        addPackage(QStringLiteral("pkg/slow.bin"), 400000, QDate(2024, 5, 17));
        // A replay: an older package, genuinely signed, offered as the new one.
        addPackage(QStringLiteral("pkg/mc-old.bin"), 7000, QDate(2023, 1, 1));
        // mc-new.bin and its signature are copies of a package signed for 2023-01-01, while the
        // version list offers it as 2024-5-17; failedUpdate expects it to be refused.
        QVERIFY(QFile::copy(root(QStringLiteral("pkg/mc-old.bin")), root(QStringLiteral("pkg/mc-new.bin"))));
        QVERIFY(QFile::copy(root(QStringLiteral("pkg/mc-old.bin.minisig")),
                            root(QStringLiteral("pkg/mc-new.bin.minisig"))));

        // Nothing is launched: each target is recorded and reported as opened.
        TShell::SetOpener([this](const QString &target) {
            m_opened << target;
            return true;
        });
    }

    // Restores the default opener for anything after the suite.
    void cleanupTestCase() { TShell::SetOpener(nullptr); }

    void init()
    {
        // Each slot gets a new prompt with no queued answers, unless a test enqueues some.
        m_prompt = std::make_unique<TScriptedPrompt>();
        m_opened.clear();
    }

    void cleanup()
    {
        w.reset();
        m_prompt.reset();
    }

    void startState()
    {
        startWizard();
        // The title and the step-0 tip are fixed texts.
        QCOMPARE(w->windowTitle(), QStringLiteral("墨川软件-自动更新(V.040517)"));
        checkStep(0, QStringLiteral("下一步(&N)"), false);
        QCOMPARE(Find<QLabel>(w.get(), "lbTip")->text(), QStringLiteral("第一步:欢迎使用."));
        QCOMPARE(Find<QPushButton>(w.get(), "btnClose")->text(), QStringLiteral("取消"));
    }

    // The steps with their lists, and the help window, as a screen reader
    // walks them: each control it can reach has a name.
    void everyControlNamed()
    {
        startWizard();
        // Steps 0, 1 and 2 are reached with Next, and the tree is checked on each one.
        for (int step = 0; step < 3; ++step) {
            if (step > 0)
                click(Find<QPushButton>(w.get(), "btnNext"));
            QCOMPARE(Find<QStackedWidget>(w.get(), "pcMain")->currentIndex(), step);
            QCOMPARE(AccessibleTree::UnnamedControls(w.get()), QStringList());
        }
        // The help window is shown non-modally here, as a child of w, only to walk its tree.
        TfrmRenovaHelp help(w.get());
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QCOMPARE(AccessibleTree::UnnamedControls(&help), QStringList());
    }

    // Three servers, the first checked; one checked at a time, by mouse or
    // space key; none checked refuses Next.
    void oneServerAtATime()
    {
        startWizard();
        auto *cbServerList = Find<QListWidget>(w.get(), "cbServerList");
        click(Find<QPushButton>(w.get(), "btnNext"));
        checkStep(1, QStringLiteral("下一步(&N)"), true);
        QCOMPARE(rows(cbServerList),
                 (QStringList{QStringLiteral("北京"), QStringLiteral("上海"), QStringLiteral("广州")}));
        QCOMPARE(checkedRows(cbServerList), QList<int>{0});

        // Space toggles the current row. Checking row 1 unchecks row 0, and a second space
        // unchecks row 1, which leaves none checked.
        cbServerList->setFocus();
        cbServerList->setCurrentRow(1);
        QTest::keyClick(cbServerList, Qt::Key_Space);
        QCOMPARE(checkedRows(cbServerList), QList<int>{1});
        QTest::keyClick(cbServerList, Qt::Key_Space);
        QCOMPARE(checkedRows(cbServerList), QList<int>{});
        click(Find<QPushButton>(w.get(), "btnNext"));
        // With nothing checked, Next shows kNoServer with a Question icon and stays on step 1.
        QCOMPARE(messages(), QStringList{kNoServer});
        QCOMPARE(m_prompt->messages[0].icon, TMsgIcon::Question);
        checkStep(1, QStringLiteral("下一步(&N)"), true);

        // The refresh fills the list again, first row checked.
        click(Find<QPushButton>(w.get(), "btnRefresh"));
        QCOMPARE(checkedRows(cbServerList), QList<int>{0});
        click(Find<QPushButton>(w.get(), "btnPrev"));
        checkStep(0, QStringLiteral("下一步(&N)"), false);
        // Going back to step 0 keeps the three loaded servers.
        QCOMPARE(cbServerList->count(), 3);
    }

    void serverListFailures()
    {
        startWizard(QStringLiteral("/download/empty.ini"));
        auto *btnNext = Find<QPushButton>(w.get(), "btnNext");
        click(btnNext);
        checkStep(1, QStringLiteral("下一步(&N)"), true);
        QCOMPARE(Find<QListWidget>(w.get(), "cbServerList")->count(), 0);
        click(btnNext);
        QCOMPARE(messages(), QStringList{kNoServer});

        // Step 1 stays on a failed fetch; the refresh has its own message.
        w->SetServerListUrl(QStringLiteral("http://127.0.0.1:1/download/iserver.ini"));
        click(Find<QPushButton>(w.get(), "btnRefresh"));
        QCOMPARE(messages(), (QStringList{kNoServer, QStringLiteral("读取配置文件出错!")}));
        click(Find<QPushButton>(w.get(), "btnPrev"));
        click(btnNext);
        QCOMPARE(messages().last(), kNoConnection);
        checkStep(0, QStringLiteral("下一步(&N)"), false);
    }

    // A version list that cannot be fetched still leads to step 3, empty.
    void versionListFailure()
    {
        startWizard();
        click(Find<QPushButton>(w.get(), "btnNext"));
        // Checking row 2 from code leaves only row 2 checked; its server at port 1 cannot serve
        // the version list.
        Find<QListWidget>(w.get(), "cbServerList")->item(2)->setCheckState(Qt::Checked);
        QCOMPARE(checkedRows(Find<QListWidget>(w.get(), "cbServerList")), QList<int>{2});
        click(Find<QPushButton>(w.get(), "btnNext"));
        QCOMPARE(messages(), QStringList{kNoConnection});
        checkStep(2, QStringLiteral("下一步(&N)"), true);
        QCOMPARE(Find<QListWidget>(w.get(), "lbVer")->count(), 0);
        QCOMPARE(w->UpdateListUrl(), QStringLiteral("http://127.0.0.1:1/s3/update.ini"));
    }

    // Back to step 2 and on again fetches the version list again; going
    // back alone keeps it.
    void backAndOnRefetches()
    {
        toVersions();
        auto *lbVer = Find<QListWidget>(w.get(), "lbVer");
        QCOMPARE(lbVer->count(), 7);
        QVERIFY(lbVer->selectedItems().isEmpty());
        // The list grows to eight entries while step 2 shows seven. Previous keeps seven, Next
        // refetches and shows eight, and after restoring, btnVerRefresh refetches seven, all
        // without a message.
        writeVersions({{QStringLiteral("新版"), http(QStringLiteral("/pkg/x.bin")), QStringLiteral("2024-7-1")}});
        click(Find<QPushButton>(w.get(), "btnPrev"));
        checkStep(1, QStringLiteral("下一步(&N)"), true);
        QCOMPARE(lbVer->count(), 7);
        click(Find<QPushButton>(w.get(), "btnNext"));
        QCOMPARE(lbVer->count(), 8);
        QCOMPARE(lbVer->item(7)->text(), QStringLiteral("新版"));
        writeVersions();
        click(Find<QPushButton>(w.get(), "btnVerRefresh"));
        QCOMPARE(lbVer->count(), 7);
        QVERIFY(messages().isEmpty());
    }

    // While a list is fetched the window stays live, but Next, Previous and
    // the refresh do nothing until it is in.
    void clicksDuringListFetch()
    {
        startWizard(QStringLiteral("/download/slow.ini"));
        auto *btnNext = Find<QPushButton>(w.get(), "btnNext");
        click(btnNext);
        bool clicked = false;
        QTimer::singleShot(150, this, [&] {
            clicked = true;
            click(btnNext);
            click(Find<QPushButton>(w.get(), "btnPrev"));
            QCOMPARE(Find<QStackedWidget>(w.get(), "pcMain")->currentIndex(), 1);
            QCOMPARE(Find<QListWidget>(w.get(), "lbVer")->count(), 0);
        });
        click(btnNext);
        QVERIFY(clicked);
        checkStep(2, QStringLiteral("下一步(&N)"), true);
        QCOMPARE(rows(Find<QListWidget>(w.get(), "lbVer")), QStringList{QStringLiteral("v")});
        QVERIFY(messages().isEmpty());
    }

    void noVersionSelected()
    {
        // No row is selected, so Next on step 2 must refuse with a message.
        toVersions();
        click(Find<QPushButton>(w.get(), "btnNext"));
        QCOMPARE(messages(), QStringList{QStringLiteral("请选择你所使用的软件版本!")});
        checkStep(2, QStringLiteral("下一步(&N)"), true);
    }

    void successfulUpdate_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QDate>("date");
        // Rows 0 and 1 match the order in writeVersions; the dates match those used to sign the
        // packages.
        QTest::newRow("http") << 0 << QStringLiteral("pkg/mc-http.bin") << QDate(2024, 5, 17);
        QTest::newRow("ftp") << 1 << QStringLiteral("ftp/mc-ftp.bin") << QDate(2024, 6, 1);
    }

    // The package arrives, is checked, handed to the opener and recorded;
    // step 4 then ends the program. Asked again, the same release needs
    // the user's word, and declining stays on step 3 without a message.
    void successfulUpdate()
    {
        QFETCH(int, row);
        QFETCH(QString, file);
        QFETCH(QDate, date);
        toVersions(row);
        // The entry is copied, since w is rebuilt for the second run below.
        const TVersionEntry version = w->Versions()[row];
        QCOMPARE(CheckRecordedRelease(version, date), TRecordedRelease::NotRecorded);
        // Holds the last value from either transfer signal; it must end equal to the package's
        // size, so the signals report the bytes received so far.
        qint64 lastProgress = 0;
        connect(Find<TRenovaTransfer>(w.get(), "Transfer"), &TRenovaTransfer::HttpPacketRecvd, this,
                [&](qint64 p) { lastProgress = p; });
        connect(Find<TRenovaTransfer>(w.get(), "Transfer"), &TRenovaTransfer::FtpPacketRecvd, this,
                [&](qint64 p) { lastProgress = p; });
        click(Find<QPushButton>(w.get(), "btnNext"));
        QCOMPARE(messages(), QStringList());
        // The package must land in PackageFolder under its own file name, and only that path is
        // opened.
        const QString local = QDir(TRenovaTransfer::PackageFolder()).filePath(QFileInfo(file).fileName());
        QCOMPARE(m_opened, QStringList{local});
        QCOMPARE(readAll(local), readAll(root(file)));
        QCOMPARE(lastProgress, QFileInfo(local).size());
        QCOMPARE(Find<QProgressBar>(w.get(), "gaugeDownload")->value(),
                 Find<QProgressBar>(w.get(), "gaugeDownload")->maximum());
        checkStep(3, QStringLiteral("完成(&F)"), false);
        QCOMPARE(Find<QLabel>(w.get(), "lbUpdageFinish")->text(), QStringLiteral("恭喜，更新已经成功完成！"));
        // Once a release is recorded, the same date gives SameOrNewer and a day later gives Older.
        QCOMPARE(CheckRecordedRelease(version, date), TRecordedRelease::SameOrNewer);
        QCOMPARE(CheckRecordedRelease(version, date.addDays(1)), TRecordedRelease::Older);
        // Finish on step 3 hides the window.
        click(Find<QPushButton>(w.get(), "btnNext"));
        QVERIFY(!w->isVisible());

        // The same release again: the queued Cancel answers the OK/Cancel warning, so nothing is
        // opened and step 2 stays.
        toVersions(row);
        m_opened.clear();
        m_prompt->answers.enqueue(TModalResult::mrCancel);
        click(Find<QPushButton>(w.get(), "btnNext"));
        QCOMPARE(messages(), QStringList{QStringLiteral("你当前软件已经是最新版,是否需要强制更新 ?")});
        QCOMPARE(m_prompt->messages[0].icon, TMsgIcon::Warning);
        QCOMPARE(m_prompt->messages[0].buttons, TMsgButtons::OKCancel);
        QCOMPARE(m_opened, QStringList());
        checkStep(2, QStringLiteral("下一步(&N)"), true);
    }

    void failedUpdate_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("message");
        // Row indexes follow writeVersions; row 5, the slow package, is used by cancel and
        // terminationSignalDuringDownload instead.
        QTest::newRow("bad signature") << 2 << kDownloadFailed;
        QTest::newRow("replayed older package") << 3 << kDownloadFailed;
        QTest::newRow("missing package") << 4 << kDownloadFailed;
        QTest::newRow("release date unreadable") << 6 << QStringLiteral("无法识别该版本的发布日期!");
    }

    // A failed update tells why and returns to step 3, ready for another
    // try; nothing is opened or recorded.
    void failedUpdate()
    {
        QFETCH(int, row);
        QFETCH(QString, message);
        toVersions(row);
        click(Find<QPushButton>(w.get(), "btnNext"));
        QCOMPARE(messages(), QStringList{message});
        QCOMPARE(m_opened, QStringList());
        checkStep(2, QStringLiteral("下一步(&N)"), true);
        QCOMPARE(Find<QListWidget>(w.get(), "lbVer")->count(), 7);
        // The date 2000-01-01 predates every package, so NotRecorded means no record exists at
        // all.
        QCOMPARE(CheckRecordedRelease(w->Versions()[row], QDate(2000, 1, 1)), TRecordedRelease::NotRecorded);
        // mc-new.bin is looked for in every row, since the replayed package must not be left in
        // the cache.
        QVERIFY(!QFile::exists(QDir(TRenovaTransfer::PackageFolder()).filePath(QStringLiteral("mc-new.bin"))));
    }

    // Cancel during the transfer breaks it off and keeps the window; with
    // no transfer, Cancel closes it.
    void cancel()
    {
        // Row 5 is the slow package, so the transfer is still running at its first packet; the
        // handler acts on that first packet only.
        toVersions(5);
        bool seenRunning = false;
        connect(Find<TRenovaTransfer>(w.get(), "Transfer"), &TRenovaTransfer::HttpPacketRecvd, this, [&] {
            if (seenRunning)
                return;
            seenRunning = true;
            QCOMPARE(Find<QStackedWidget>(w.get(), "pcMain")->currentIndex(), 3);
            QCOMPARE(Find<QLabel>(w.get(), "lbUpdageFinish")->text(), QStringLiteral("正在更新, 请稍候..."));
            QVERIFY(Find<QProgressBar>(w.get(), "gaugeDownload")->isVisible());
            QVERIFY(!Find<QPushButton>(w.get(), "btnNext")->isEnabled());
            QVERIFY(!Find<QPushButton>(w.get(), "btnPrev")->isEnabled());
            // Close during the transfer cancels it but keeps the window. The transfer then fails
            // with kDownloadFailed and returns to step 2, where Close hides the window.
            click(Find<QPushButton>(w.get(), "btnClose"));
            QVERIFY(w->isVisible());
        });
        click(Find<QPushButton>(w.get(), "btnNext"));
        QVERIFY(seenRunning);
        QCOMPARE(messages(), QStringList{kDownloadFailed});
        QCOMPARE(m_opened, QStringList());
        checkStep(2, QStringLiteral("下一步(&N)"), true);
        QVERIFY(w->isVisible());
        click(Find<QPushButton>(w.get(), "btnClose"));
        QVERIFY(!w->isVisible());
    }

    // A termination signal while the package arrives breaks the transfer
    // off as Cancel does: nothing is opened, recorded or left behind, no
    // message is shown, and the window closes within a second.
    void terminationSignalDuringDownload()
    {
        toVersions(5);
        // SIGTERM is raised from the first packet handler; sinceSignal times from then until the
        // window hides.
        TerminationSignals::CloseOnSignal(w.get());
        QElapsedTimer sinceSignal;
        connect(Find<TRenovaTransfer>(w.get(), "Transfer"), &TRenovaTransfer::HttpPacketRecvd, this, [&] {
            if (sinceSignal.isValid())
                return;
            sinceSignal.start();
            std::raise(SIGTERM);
        });
        // From an event loop, as the program runs: the download waits in a
        // loop of its own, which the window's closing must not cut short.
        QEventLoop program;
        // The click runs inside program.exec(), like a click in the running program, and the loop
        // quits only once the click returns.
        QTimer::singleShot(0, &program, [&] {
            click(Find<QPushButton>(w.get(), "btnNext"));
            program.quit();
        });
        program.exec();
        QVERIFY(sinceSignal.isValid());
        // Waits up to a second for the window to hide; the elapsed check below then bounds the
        // time since the signal.
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 1000);
        QVERIFY2(sinceSignal.elapsed() < 1000, qPrintable(QString::number(sinceSignal.elapsed())));
        QCOMPARE(messages(), QStringList());
        QCOMPARE(m_opened, QStringList());
        QCOMPARE(CheckRecordedRelease(w->Versions()[5], QDate(2000, 1, 1)), TRecordedRelease::NotRecorded);
        // No package file, and no partial file starting with "slow.bin", may remain in the cache.
        QCOMPARE(QDir(TRenovaTransfer::PackageFolder()).entryList({QStringLiteral("slow.bin*")}, QDir::Files),
                 QStringList());
    }

    // The help window comes up modal with its text; its link opens the
    // maker's web address and its button closes it.
    void help()
    {
        startWizard();
        bool shown = false;
        QTimer::singleShot(0, this, [&] {
            auto *help = qobject_cast<TfrmRenovaHelp *>(QApplication::activeModalWidget());
            QVERIFY(help);
            auto *Memo1 = Find<QPlainTextEdit>(help, "Memo1");
            auto *lbUrl = Find<QLabel>(help, "lbUrl");
            shown = true;
            // A failed check below ends the dialog too, not the test run.
            const auto done = qScopeGuard([help] { help->close(); });
            QCOMPARE(help->windowTitle(), QStringLiteral("帮助..."));
            const QStringList lines = Memo1->toPlainText().split(u'\n');
            // The usage text has 19 lines, split on newlines.
            QCOMPARE(lines.size(), 19);
            QCOMPARE(lines[0], QStringLiteral("使用说明"));
            QCOMPARE(lines[2], QStringLiteral("   本软件是自动更新软件，需要连接到"));
            QCOMPARE(lines[18], QStringLiteral("下载。"));
            QVERIFY(Memo1->isReadOnly());
            QCOMPARE(Find<QLabel>(help, "Label3")->text(), QStringLiteral("版本:1.2"));
            // Each line shows whole, on one line of the pane, at the
            // window's fixed size; so does the maker's address.
            QCOMPARE(help->size(), QSize(445, 306));
            QTextDocument *usage = Memo1->document();
            // The usable width is the viewport minus the document margin on both sides.
            const qreal room = Memo1->viewport()->width() - 2 * usage->documentMargin();
            for (QTextBlock line = usage->begin(); line.isValid(); line = line.next()) {
                // Forces the block to be laid out, so its layout has lines to count.
                usage->documentLayout()->blockBoundingRect(line);
                QCOMPARE(line.layout()->lineCount(), 1);
                QVERIFY2(line.layout()->lineAt(0).naturalTextWidth() <= room, qPrintable(line.text()));
            }
            const QString url = QString::fromUtf8(kRenovaMakerUrl);
            // The address must fit the label's contents width in the label's font, and the label
            // must lie inside its parent.
            QVERIFY2(QFontMetrics(lbUrl->font()).horizontalAdvance(url) <= lbUrl->contentsRect().width(),
                     qPrintable(url));
            QVERIFY(lbUrl->parentWidget()->rect().contains(lbUrl->geometry()));
            // The link text is arbitrary; activation must hand kRenovaMakerUrl to the opener.
            emit lbUrl->linkActivated(QStringLiteral("site"));
            QCOMPARE(m_opened, QStringList{QString::fromUtf8(kRenovaMakerUrl)});
            click(Find<QToolButton>(help, "SpeedButton1"));
        });
        emit Find<QLabel>(w.get(), "lbHelp")->linkActivated(QStringLiteral("help"));
        QVERIFY(shown);
        QVERIFY(!QApplication::activeModalWidget());
        // No help dialog is left as a child of w after closing.
        QVERIFY(w->findChildren<TfrmRenovaHelp *>().isEmpty());
    }
};

// QTEST_MAIN supplies main() with an application object and runs every private slot in order.
QTEST_MAIN(TestRenovaWizard)
#include "test_renova_wizard.moc"
