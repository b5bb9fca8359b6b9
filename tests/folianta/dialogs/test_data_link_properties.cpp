/*
 * Tests the data-link properties dialog: loading connection strings into its local-file and server
 * pages, building strings back, switching between the two kinds, testing a connection, browsing
 * for a file, and saving data-link files. Each test slot gets a fresh fixture folder from init,
 * which also writes a good, an empty, a random and a self-naming data-link file into it; cleanup
 * removes the folder. Dialog widgets are reached by object name through Find, and prompts the
 * dialog raises are captured by a TScriptedPrompt that also supplies queued file and save answers.
 * Server tests need a reachable database and use SilentServer to stand for one that never answers.
 */
#include "Find.h"
#include "MainWindowFixture.h"
#include "TScriptedPrompt.h"
#include "TestBackend.h"

#include "folianta/dialogs/TFrmDataLinkProperties.h"
#include "folianta/store/TFoliantaSchema.h"
#include "platform/db/ConnectionSecrets.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TConnectionString.h"
#include "platform/db/TDataLinkFile.h"
#include "platform/protect/TDataProtection.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Builds a local-file connection string for the given data source, with the key order the dialog's
// built strings are compared against.
QString Jet(const QString &dataSource)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False")
        .arg(dataSource);
}

// Replaces the file's contents with the given bytes; a failed open fails the calling test.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Raw UTF-16 bytes of the text in the host's byte order. size() counts 16-bit units, so "ab" gives
// 4 bytes. Used to search and compare data-link file contents, which are UTF-16.
QByteArray Utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// The server page's fields, joined by "|": host, port, database, user,
// password, SSL mode.
QString ServerFields(const TFrmDataLinkProperties &d)
{
    // The port comes from the spin box, so an unset port reads as its default, as in the
    // "|5432||||prefer" seen after loading a local-file string.
    return QStringList{
        Find<QLineEdit>(&d, "edHost")->text(),     QString::number(Find<QSpinBox>(&d, "sePort")->value()),
        Find<QLineEdit>(&d, "edDatabase")->text(), Find<QLineEdit>(&d, "edUserName")->text(),
        Find<QLineEdit>(&d, "edPassword")->text(), Find<QComboBox>(&d, "cbSslMode")->currentText()}
        .join(u'|');
}

// A socket on 127.0.0.1 that listens (the system completes the handshake)
// but never answers: a server that does not respond. Closed with the object.
class SilentServer
{
public:
    // The address is zeroed, so its port is 0 and the system picks a free one on bind. getsockname
    // then reads the chosen port back. If any step fails, the constructor returns early and m_port
    // stays 0, which the test's port > 0 check catches.
    SilentServer() : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_fd, 4) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    // Closing the socket ends the listener, so the port is free again once the test slot returns.
    ~SilentServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is deleted so that only one object ever closes the descriptor.
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;
    int port() const { return m_port; }

private:
    // Socket descriptor, negative if socket() failed; accept is never called on it.
    int m_fd;
    // Listening port in host byte order; 0 until bind, listen and getsockname have all succeeded.
    int m_port = 0;
};

} // namespace

// Each private slot is a Qt Test case; a slot named X_data supplies the rows for slot X.
class TestDataLinkProperties : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A new fixture per test, so files written by one test are never seen by the next.
        m_fixture = std::make_unique<MainWindowFixture>();
        // Points the per-user data folder into the fixture, which is where the save dialog is
        // expected to start (data/oledb/data-links) in saveAsDataLinkFile.
        qputenv("XDG_DATA_HOME", m_fixture->path(QStringLiteral("data")).toUtf8());
        // Data-link files of every kind the editor may be opened on.
        TDataLinkFile::Write(m_fixture->path(QStringLiteral("good.udl")), Jet(QStringLiteral("linked.mdb")));
        // A data-link file of 0 bytes, which opensOn expects to be reported as unreadable.
        WriteBytes(m_fixture->path(QStringLiteral("empty.udl")), QByteArray());
        // 512 random bytes from a fixed seed, so the file is the same on every run; fillRange
        // writes 512 / 4 = 128 32-bit values.
        QByteArray noise(512, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        WriteBytes(m_fixture->path(QStringLiteral("noise.udl")), noise);
        // A data-link file whose File Name points to itself; loading it must stop with a status
        // message instead of following it again and again.
        TDataLinkFile::Write(m_fixture->path(QStringLiteral("self.udl")),
                             QStringLiteral("File Name=") + m_fixture->path(QStringLiteral("self.udl")));
    }

    // Destroying the fixture removes its folder.
    void cleanup() { m_fixture.reset(); }

    // Every row is expected to end on the local-file page with the server fields at their
    // defaults, including the server strings whose port or SSL mode is invalid.
    void opensOn_data()
    {
        // The test replaces %D with the fixture folder before loading.
        QTest::addColumn<QString>("text"); // "%D": the test folder
        QTest::addColumn<QString>("dataSource");
        // The test passes when lbStatus contains this fragment, so a short piece of the message is
        // enough.
        QTest::addColumn<QString>("problem"); // part of the status line; empty: none shown
        QTest::newRow("default") << Jet(QStringLiteral("Folianta.mdb")) << "Folianta.mdb"
                                 << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        // Provider names match without regard to case.
        QTest::newRow("provider in another case") << "provider=microsoft.jet.oledb.4.0;data source=a.mdb"
                                                  << "a.mdb"
                                                  << "";
        // A double-quoted value may contain ';' without ending the pair.
        QTest::newRow("quoted path") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"a;b.mdb\""
                                     << "a;b.mdb"
                                     << "";
        // Data Source appears twice in different cases: keys match without regard to case, and the
        // later value wins.
        QTest::newRow("duplicate keys: the last one counts")
            << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;DATA SOURCE=b.mdb"
            << "b.mdb"
            << "";
        // An indirect string: the dialog reads the named file (written in init) and shows its data
        // source.
        QTest::newRow("data-link file") << "FILE NAME=%D/good.udl"
                                        << "linked.mdb"
                                        << "";
        // The opening quote has no closing quote, so the whole string fails to parse and no data
        // source is shown.
        QTest::newRow("unbalanced quotes") << "Provider=\"Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb"
                                           << ""
                                           << "格式不正确";
        QTest::newRow("unknown provider") << "Provider=SQLOLEDB;Data Source=server"
                                          << ""
                                          << "“SQLOLEDB”";
        QTest::newRow("no provider") << "Data Source=a.mdb"
                                     << ""
                                     << "数据提供者";
        // none.udl is never created in init, so the data-link file is missing.
        QTest::newRow("data link missing") << "FILE NAME=%D/none.udl"
                                           << ""
                                           << "无法读取";
        QTest::newRow("data link of 0 bytes") << "FILE NAME=%D/empty.udl"
                                              << ""
                                              << "无法读取";
        QTest::newRow("data link of random bytes") << "FILE NAME=%D/noise.udl"
                                                   << ""
                                                   << "无法读取";
        // self.udl names itself (see init); the status text must report the loop.
        QTest::newRow("data link naming itself") << "FILE NAME=%D/self.udl"
                                                 << ""
                                                 << "又指向";
        // A port with letters is rejected even though it starts with digits.
        QTest::newRow("server port not a number") << "Provider=PostgreSQL;Data Source=h;Port=54x;Initial Catalog=d"
                                                  << ""
                                                  << "端口“54x”";
        // 65536 is one past the largest TCP port, 65535.
        QTest::newRow("server port out of range") << "Provider=PostgreSQL;Data Source=h;Port=65536;Initial Catalog=d"
                                                  << ""
                                                  << "端口“65536”";
        QTest::newRow("unknown SSL mode") << "Provider=PostgreSQL;Data Source=h;SSL Mode=always;Initial Catalog=d"
                                          << ""
                                          << "SSL 模式“always”";
    }

    // Loads each row's string and checks the page, the data source, untouched server fields and
    // the status line.
    void opensOn()
    {
        QFETCH(QString, text);
        QFETCH(QString, dataSource);
        QFETCH(QString, problem);
        TFrmDataLinkProperties d;
        auto *lbStatus = Find<QLabel>(&d, "lbStatus");
        // replace changes the fetched copy in place; path(QString()) is the fixture folder itself.
        d.LoadConnectionString(text.replace(QStringLiteral("%D"), m_fixture->path(QString())));
        QCOMPARE(d.CurrentKind(), TFrmDataLinkProperties::Kind::LocalFile);
        QCOMPARE(Find<QStackedWidget>(&d, "pcKind")->currentWidget(), Find<QWidget>(&d, "tsLocalFile"));
        QCOMPARE(Find<QLineEdit>(&d, "edDataSource")->text(), dataSource);
        QCOMPARE(ServerFields(d), QStringLiteral("|5432||||prefer"));
        // The status label is visible exactly when a problem is expected.
        QCOMPARE(lbStatus->isVisibleTo(&d), !problem.isEmpty());
        // contains("") is always true, so rows without a problem are checked only by visibility;
        // the label text is printed on failure.
        QVERIFY2(lbStatus->text().contains(problem), qPrintable(lbStatus->text()));
    }

    // Only Data Source is edited; the other pairs must stay where they were.
    void builtStringKeepsOtherKeys()
    {
        TFrmDataLinkProperties d;
        d.LoadConnectionString(
            QStringLiteral("Provider=MICROSOFT.JET.OLEDB.4.0;Mode=Share Deny None;Data Source=a.mdb"));
        // The new path contains ';' and a space, so the built string must quote it.
        Find<QLineEdit>(&d, "edDataSource")->setText(QStringLiteral("/srv/文章 库;1.mdb"));
        // Expected: the provider written in its standard case, Mode kept in its place, the path
        // quoted, and Persist Security Info=False appended at the end.
        QCOMPARE(
            d.BuiltConnectionString(),
            QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Mode=Share Deny None;Data Source=\"/srv/文章 库;1.mdb\";"
                           "Persist Security Info=False"));
    }

    // Each row gives a server string, the fields it should fill, and the string the dialog should
    // build from those fields.
    void serverPage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fields"); // as ServerFields
        QTest::addColumn<QString>("built");  // empty: text itself
        // One row per SSL mode the connection class offers, so every mode must load into the combo
        // box and come back unchanged.
        for (const QString &mode : TADOConnection::ServerSslModes()) {
            QTest::addRow("SSL mode %s", qPrintable(mode))
                << QStringLiteral("Provider=PostgreSQL;Data Source=db.example;Port=5433;Initial Catalog=folianta;"
                                  "User ID=anna;Password=pw;SSL Mode=%1")
                       .arg(mode)
                << QStringLiteral("db.example|5433|folianta|anna|pw|%1").arg(mode) << "";
        }
        // In the quoted password, "" stands for one double quote, so a;b""c'd=e loads as
        // a;b"c'd=e; it must be quoted the same way when the string is built again.
        QTest::newRow("password with both quotes, ; and =")
            << "Provider=PostgreSQL;Data Source=h;Port=5432;Initial Catalog=d;User ID=u;Password=\"a;b\"\"c'd=e\";SSL "
               "Mode=require"
            << "h|5432|d|u|a;b\"c'd=e|require"
            << "";
        // Password=p"w is unquoted: a double quote that does not open the value is kept as an
        // ordinary character.
        QTest::newRow("database name with ;, ' and =")
            << "Provider=PostgreSQL;Data Source=h;Port=5432;Initial Catalog=\"文章;库'=1\";User ID=u;Password=p\"w;SSL "
               "Mode=prefer"
            << "h|5432|文章;库'=1|u|p\"w|prefer"
            << "";
        // The quotes keep the blanks at both ends of " =pw " and the '=' inside it.
        QTest::newRow("password with blanks around it") << "Provider=PostgreSQL;Data Source=h;Port=5432;Initial "
                                                           "Catalog=d;User ID=u;Password=\" =pw \";SSL Mode=prefer"
                                                        << "h|5432|d|u| =pw |prefer"
                                                        << "";
        // Port and SSL Mode are missing, so the fields show 5432 and prefer, and the built string
        // appends both at the end, Port first.
        QTest::newRow("defaults: port, SSL mode; no user, no password")
            << "Provider=PostgreSQL;Data Source=h;Initial Catalog=d"
            << "h|5432|d|||prefer"
            << "Provider=PostgreSQL;Data Source=h;Initial Catalog=d;Port=5432;SSL Mode=prefer";
        // Key case and the unknown Application Name pair are kept in place, while the provider
        // value and the SSL mode value are written in their standard form (PostgreSQL, require).
        QTest::newRow("keys in other cases, other keys kept")
            << "provider=postgresql;DATA SOURCE=h;Application Name=x;ssl mode=REQUIRE;port=6000;initial catalog=d"
            << "h|6000|d|||require"
            << "provider=PostgreSQL;DATA SOURCE=h;Application Name=x;ssl mode=require;port=6000;initial catalog=d";
        // Built from an indirect string, the result is the file's own string, not the FILE NAME
        // reference.
        QTest::newRow("from a data-link file")
            << "FILE NAME=%D/server.udl"
            << "h|5432|d|u|pw|disable"
            << "Provider=PostgreSQL;Data Source=h;Port=5432;Initial Catalog=d;User ID=u;Password=pw;SSL Mode=disable";
    }

    // String to fields to string, and the built string shows the same fields.
    void serverPage()
    {
        QFETCH(QString, text);
        QFETCH(QString, fields);
        QFETCH(QString, built);
        // Written on each run because init creates a new folder every time; only the data-link
        // file row reads it.
        TDataLinkFile::Write(m_fixture->path(QStringLiteral("server.udl")),
                             QStringLiteral("Provider=PostgreSQL;Data Source=h;Port=5432;Initial Catalog=d;User ID=u;"
                                            "Password=pw;SSL Mode=disable"));
        TFrmDataLinkProperties d;
        d.LoadConnectionString(text.replace(QStringLiteral("%D"), m_fixture->path(QString())));
        // No status message may appear for any valid server string; the message is printed if one
        // does.
        QVERIFY2(!Find<QLabel>(&d, "lbStatus")->isVisibleTo(&d), qPrintable(Find<QLabel>(&d, "lbStatus")->text()));
        QCOMPARE(d.CurrentKind(), TFrmDataLinkProperties::Kind::Server);
        QCOMPARE(Find<QStackedWidget>(&d, "pcKind")->currentWidget(), Find<QWidget>(&d, "tsServer"));
        QCOMPARE(ServerFields(d), fields);
        // The password field must keep its text masked.
        QCOMPARE(Find<QLineEdit>(&d, "edPassword")->echoMode(), QLineEdit::Password);
        // An empty built column means the string must come back exactly as given.
        QCOMPARE(d.BuiltConnectionString(), built.isEmpty() ? text : built);

        // A second dialog loaded with the built string shows the same fields, so building and
        // parsing agree on quoting.
        TFrmDataLinkProperties again;
        again.LoadConnectionString(d.BuiltConnectionString());
        QCOMPARE(ServerFields(again), fields);
    }

    // Typed values of every kind come back from the built string as typed;
    // another kind starts from its own keys, and going back keeps the
    // loaded string's other keys.
    void switchingKind()
    {
        // Starts from a local-file string that has an extra Mode pair.
        TFrmDataLinkProperties d;
        auto *cbKind = Find<QComboBox>(&d, "cbKind");
        d.LoadConnectionString(
            QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Mode=Share Deny None;Data Source=a.mdb"));
        // Selecting the server kind in the combo box must switch the stacked page.
        cbKind->setCurrentIndex(cbKind->findText(QStringLiteral("PostgreSQL 服务器")));
        QCOMPARE(Find<QStackedWidget>(&d, "pcKind")->currentWidget(), Find<QWidget>(&d, "tsServer"));
        // Values with ';', '=', both kinds of quote, blanks and non-ASCII text, to check quoting
        // in the built string.
        const QStringList typed{QStringLiteral("::1"),    QStringLiteral("5499"),      QStringLiteral("a=b;'c\"d"),
                                QStringLiteral("用户;1"), QStringLiteral("\"'; =;x "), QStringLiteral("verify-full")};
        Find<QLineEdit>(&d, "edHost")->setText(typed[0]);
        Find<QSpinBox>(&d, "sePort")->setValue(typed[1].toInt());
        Find<QLineEdit>(&d, "edDatabase")->setText(typed[2]);
        Find<QLineEdit>(&d, "edUserName")->setText(typed[3]);
        Find<QLineEdit>(&d, "edPassword")->setText(typed[4]);
        Find<QComboBox>(&d, "cbSslMode")->setCurrentText(typed[5]);
        // Parses the dialog's result with the same class the dialog uses, so the test checks
        // values, not how they are quoted.
        const TConnectionString built = TConnectionString::Parse(d.BuiltConnectionString());
        // Provider plus the six server keys: the Mode pair from the local-file string must not
        // carry over to the server string.
        QCOMPARE(built.Pairs().size(), 7);
        QCOMPARE(built.Value(QStringLiteral("Provider")), QStringLiteral("PostgreSQL"));
        const QStringList keys{QStringLiteral("Data Source"),     QStringLiteral("Port"),
                               QStringLiteral("Initial Catalog"), QStringLiteral("User ID"),
                               QStringLiteral("Password"),        QStringLiteral("SSL Mode")};
        // Each typed value comes back in order: host, port, database, user, password, SSL mode.
        for (qsizetype i = 0; i < keys.size(); ++i)
            QCOMPARE(built.Value(keys[i]), typed[i]);

        // Going back to the local file must restore the loaded string's Mode pair and a.mdb, with
        // Persist Security Info appended.
        cbKind->setCurrentIndex(cbKind->findText(QStringLiteral("本地数据库文件")));
        QCOMPARE(Find<QStackedWidget>(&d, "pcKind")->currentWidget(), Find<QWidget>(&d, "tsLocalFile"));
        QCOMPARE(
            d.BuiltConnectionString(),
            QStringLiteral(
                "Provider=Microsoft.Jet.OLEDB.4.0;Mode=Share Deny None;Data Source=a.mdb;Persist Security Info=False"));
    }

    // A password kept protected (as in a data-link file) is shown masked in
    // its protected form and given back so; it is never unprotected here.
    void protectedPasswordStaysProtected()
    {
        // Protects the password in a plain server string; the result must no longer contain the
        // clear password.
        const QString stored = ProtectConnectionSecrets(QStringLiteral(
            "Provider=PostgreSQL;Data Source=h;Port=5432;Initial Catalog=d;User ID=u;Password=geheim;SSL Mode=prefer"));
        const QString protectedPassword = TConnectionString::Parse(stored).Value(QStringLiteral("Password"));
        QVERIFY(!protectedPassword.contains(QStringLiteral("geheim")));
        TDataLinkFile::Write(m_fixture->path(QStringLiteral("protected.udl")), stored);

        // Runs once with the protected string itself and once through a data-link file holding it;
        // both must behave the same.
        for (const QString &text :
             QStringList{stored, QStringLiteral("FILE NAME=") + m_fixture->path(QStringLiteral("protected.udl"))}) {
            TFrmDataLinkProperties d;
            d.LoadConnectionString(text);
            QCOMPARE(Find<QLineEdit>(&d, "edPassword")->text(), protectedPassword);
            QCOMPARE(Find<QLineEdit>(&d, "edPassword")->echoMode(), QLineEdit::Password);
            // The built string is byte-for-byte the stored one, so the password is passed on in
            // its protected form.
            QCOMPARE(d.BuiltConnectionString(), stored);
        }
    }

    // Each row types a data source on the local-file page, presses Test and names the one message
    // and icon expected.
    void testConnection_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("message");
        QTest::addColumn<TMsgIcon>("icon");
        QTest::newRow("sample database") << "Folianta.mdb"
                                         << "测试连接成功。" << TMsgIcon::Information;
        // A data source of only a blank counts as no file chosen.
        QTest::newRow("no file named") << " "
                                       << "测试连接失败：请先选择数据库文件。" << TMsgIcon::Warning;
        // %D stands for the process's current folder, against which the relative name is resolved
        // in the message.
        QTest::newRow("missing file") << "none.mdb"
                                      << "测试连接失败：数据库文件“%D/none.mdb”不存在。" << TMsgIcon::Warning;
        // data is a folder (created in testConnection); a folder is reported as a missing database
        // file.
        QTest::newRow("a folder") << "data"
                                  << "测试连接失败：数据库文件“%D/data”不存在。" << TMsgIcon::Warning;
        // The random-bytes file from init, given as a database file.
        QTest::newRow("not a database") << "noise.udl"
                                        << "测试连接失败：无法打开数据库(不是数据库文件，或文件已损坏)。"
                                        << TMsgIcon::Warning;
        // other.db holds only an unrelated table, so both required tables are listed.
        QTest::newRow("without the tables")
            << "other.db"
            << "测试连接失败：数据库中没有文章管理所需的表：TMYGROUP、TMYBOOK。" << TMsgIcon::Warning;
        // half.db already has TMYGROUP, so only TMYBOOK is listed.
        QTest::newRow("one table only") << "half.db"
                                        << "测试连接失败：数据库中没有文章管理所需的表：TMYBOOK。" << TMsgIcon::Warning;
    }

    void testConnection()
    {
        QFETCH(QString, dataSource);
        QFETCH(QString, message);
        QFETCH(TMsgIcon, icon);
        // Creates the fixture's database and the files the rows name, so each row fails for its
        // own reason only.
        m_fixture->MakeDatabase(true);
        QDir().mkpath(m_fixture->path(QStringLiteral("data")));
        ExecDatabase(m_fixture->path(QStringLiteral("other.db")), {QStringLiteral("CREATE TABLE OTHER(X INTEGER)")});
        ExecDatabase(m_fixture->path(QStringLiteral("half.db")),
                     {QStringLiteral("CREATE TABLE TMYGROUP(GROUP_ID INTEGER)")});
        // Keeps the noise file's bytes to show afterwards that trying to open it changed nothing.
        const QByteArray noiseBefore = [&] {
            QFile f(m_fixture->path(QStringLiteral("noise.udl")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        // Created before the dialog, so it captures every message the dialog shows.
        TScriptedPrompt prompt;
        TFrmDataLinkProperties d;
        Find<QLineEdit>(&d, "edDataSource")->setText(dataSource);
        QTest::mouseClick(Find<QPushButton>(&d, "btnTest"), Qt::LeftButton);
        // Exactly one message per Test click, owned by the dialog.
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(prompt.messages[0].text, message.replace(QStringLiteral("%D"), QDir::currentPath()));
        QCOMPARE(prompt.messages[0].icon, icon);
        QCOMPARE(prompt.messages[0].owner, &d);
        // Trying a file changes nothing in it.
        QFile noise(m_fixture->path(QStringLiteral("noise.udl")));
        QVERIFY(noise.open(QIODevice::ReadOnly));
        QCOMPARE(noise.readAll(), noiseBefore);
        // Testing a missing file must not create it.
        QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("none.mdb"))));
    }

    // Servers that cannot be used: no server needed to try them.
    void testServerThatIsNotThere_data()
    {
        // false: the port is one nothing listens on; true: the SilentServer's port.
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("message"); // "%1": the server
        QTest::newRow("nothing listening on the port")
            << false << "测试连接失败：服务器 %1 上没有数据库服务(端口上无人应答)，请检查服务器和端口。";
        QTest::newRow("listening, never answering")
            << true << "测试连接失败：服务器 %1 在 5 秒内没有响应，已放弃连接。";
    }

    void testServerThatIsNotThere()
    {
        QFETCH(bool, listening);
        QFETCH(QString, message);
        // Built for both rows; when unused, it only stays open until the slot ends.
        SilentServer silent;
        const int port = listening ? silent.port() : UnusedPort();
        // A 0 port means the listener or UnusedPort could not get a port, and the test stops here.
        QVERIFY(port > 0);

        TScriptedPrompt prompt;
        TFrmDataLinkProperties d;
        // SSL is disabled so no SSL negotiation happens against the silent socket.
        d.LoadConnectionString(QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=%1;Initial Catalog=d;"
                                              "User ID=u;Password=p;SSL Mode=disable")
                                   .arg(port));
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(Find<QPushButton>(&d, "btnTest"), Qt::LeftButton);
        // The provider gives up after 5 seconds; a slow machine may need a little more.
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        // One warning, naming the server as host:port.
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(prompt.messages[0].text, message.arg(QStringLiteral("127.0.0.1:%1").arg(port)));
        QCOMPARE(prompt.messages[0].icon, TMsgIcon::Warning);
    }

    // Rows for a real server: with or without the schema, and with the right or a wrong password.
    void testServerConnection_data()
    {
        QTest::addColumn<bool>("withTables");
        QTest::addColumn<QString>("password"); // empty: the test role's own
        QTest::addColumn<QString>("message");  // "%1": the server
        QTest::addColumn<TMsgIcon>("icon");
        QTest::newRow("both tables") << true << ""
                                     << "测试连接成功。" << TMsgIcon::Information;
        // The wrong password holds ';', both quotes and '=', so it must be quoted correctly to
        // reach the server at all.
        QTest::newRow("wrong password") << true << "wrong;pw'\"="
                                        << "测试连接失败：服务器 %1 拒绝了用户名或密码。" << TMsgIcon::Warning;
        QTest::newRow("database without the tables")
            << false << ""
            << "测试连接失败：数据库中没有文章管理所需的表：TMYGROUP、TMYBOOK。" << TMsgIcon::Warning;
    }

    void testServerConnection()
    {
        QFETCH(bool, withTables);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(TMsgIcon, icon);
        REQUIRE_SERVER();
        // A test database on the server, created under the fixture folder's name.
        const TestDatabase database(TBackend::Server, m_fixture->path(QString()));
        if (withTables)
            TFoliantaSchema::Create(database.ConnectionString(), false);
        // Starts from the database's own string and changes only the password when a row gives
        // one.
        TConnectionString settings = TConnectionString::Parse(database.ConnectionString());
        if (!password.isEmpty())
            settings.SetValue(QStringLiteral("Password"), password);

        TScriptedPrompt prompt;
        TFrmDataLinkProperties d;
        d.LoadConnectionString(settings.ToString());
        QTest::mouseClick(Find<QPushButton>(&d, "btnTest"), Qt::LeftButton);
        QCOMPARE(prompt.messages.size(), 1);
        // The server as the messages name it: Data Source and Port joined by ':'.
        const QString where =
            settings.Value(QStringLiteral("Data Source")) + u':' + settings.Value(QStringLiteral("Port"));
        // replace is used instead of arg, so any '%' in the rest of the message is left alone.
        QCOMPARE(prompt.messages[0].text, message.replace(QStringLiteral("%1"), where));
        QCOMPARE(prompt.messages[0].icon, icon);
    }

    // What libpq and the program itself say in English comes only after a
    // Chinese sentence, behind "详细信息:".
    void testServerMessagesAreChinese()
    {
        REQUIRE_SERVER();
        const TestDatabase database(TBackend::Server, m_fixture->path(QString()));
        TFoliantaSchema::Create(database.ConnectionString(), false);
        TConnectionString settings = TConnectionString::Parse(database.ConnectionString());
        const QString where =
            settings.Value(QStringLiteral("Data Source")) + u':' + settings.Value(QStringLiteral("Port"));
        // Runs one Test click on a new dialog and returns the first message; value(0) gives an
        // empty text when no message came, so the comparison fails instead of indexing past the
        // end.
        const auto test = [](const QString &connectionString) {
            TScriptedPrompt prompt;
            TFrmDataLinkProperties d;
            d.LoadConnectionString(connectionString);
            QTest::mouseClick(Find<QPushButton>(&d, "btnTest"), Qt::LeftButton);
            return prompt.messages.value(0).text;
        };

        // Same server, a database name that does not exist there.
        TConnectionString missing = settings;
        missing.SetValue(QStringLiteral("Initial Catalog"), QStringLiteral("folianta_none"));
        QCOMPARE(test(missing.ToString()),
                 QStringLiteral("测试连接失败：服务器 %1 上没有数据库“folianta_none”。").arg(where));

        // A password protected with a key that is no longer the user's.
        const QString protectedString = ProtectConnectionSecrets(settings.ToString());
        // Deleting the default key file and protecting anything makes a new key, so the password
        // protected just before can no longer be unprotected.
        QVERIFY(QFile::remove(TDataProtection::DefaultKeyPath()));
        TDataProtection().Protect(QStringLiteral("makes a new key"));
        const QString text = test(protectedString);
        // The message starts with its fixed sentence followed by the detail marker; the whole text
        // is printed on failure.
        QVERIFY2(text.startsWith(QStringLiteral(
                     "测试连接失败：密码无法解密(它是另一个用户保存的，或已经损坏)，请重新输入密码。\n\n详细信息: ")),
                 qPrintable(text));
        // The clear password must not appear in the message.
        QVERIFY2(!text.contains(settings.Value(QStringLiteral("Password"))), qPrintable(text));
    }

    void saveAsDataLinkFile()
    {
        // Saves a local-file string and checks the bytes, that the file connects, and that a
        // second dialog reads it back.
        const QString database = m_fixture->MakeDatabase(true);
        TScriptedPrompt prompt;
        // The first queued save answer: a path under the per-user data folder set in init, with a
        // non-ASCII file name.
        const QString udl = m_fixture->path(QStringLiteral("data/oledb/data-links/文章.udl"));
        prompt.saveAnswers << udl;
        TFrmDataLinkProperties d;
        Find<QLineEdit>(&d, "edDataSource")->setText(database);
        QTest::mouseClick(Find<QPushButton>(&d, "btnSaveAs"), Qt::LeftButton);
        QCOMPARE(prompt.saveRequests.size(), 1);
        // The save dialog starts in the data-links folder and adds the udl extension.
        QCOMPARE(prompt.saveRequests[0].initialDir, m_fixture->path(QStringLiteral("data/oledb/data-links")));
        QCOMPARE(prompt.saveRequests[0].defaultExt, QStringLiteral("udl"));
        // A successful save shows no message.
        QCOMPARE(prompt.messages.size(), 0);

        // The real format, byte for byte.
        QFile file(udl);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The UTF-16 byte-order mark FF FE, then the two header lines and the connection string,
        // each ending in CR LF.
        QCOMPARE(file.readAll(),
                 QByteArray("\xFF\xFE")
                     + Utf16(QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n")
                             + Jet(database) + QStringLiteral("\r\n")));
        // It opens the database, and the editor shows it again.
        TADOConnection connection;
        // The connection class reads the saved file through a FILE NAME string and connects.
        connection.SetConnectionString(QStringLiteral("FILE NAME=") + udl);
        connection.SetConnected(true);
        TFrmDataLinkProperties again;
        again.LoadConnectionString(QStringLiteral("FILE NAME=") + udl);
        QCOMPARE(Find<QLineEdit>(&again, "edDataSource")->text(), database);

        // Cancelled: nothing written.
        QTest::mouseClick(Find<QPushButton>(&d, "btnSaveAs"), Qt::LeftButton);
        // Only the first file exists, so the second click, with no save answer left, wrote
        // nothing.
        QCOMPARE(QDir(m_fixture->path(QStringLiteral("data/oledb/data-links"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("文章.udl")});
    }

    // Even a local-file string with a password must never reach the file in clear text.
    void saveAsNeverWritesAPasswordInClear()
    {
        TScriptedPrompt prompt;
        const QString udl = m_fixture->path(QStringLiteral("secret.udl"));
        prompt.saveAnswers << udl;
        TFrmDataLinkProperties d;
        d.LoadConnectionString(
            QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Password=geheim-123"));
        QTest::mouseClick(Find<QPushButton>(&d, "btnSaveAs"), Qt::LeftButton);
        QFile file(udl);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file is searched as UTF-16, the form it is written in.
        QVERIFY(bytes.contains(Utf16(QStringLiteral("Data Source=a.mdb"))));
        // The Password key is written; only its value is changed.
        QVERIFY(bytes.contains(Utf16(QStringLiteral("Password="))));
        QVERIFY(!bytes.contains(Utf16(QStringLiteral("geheim"))));
    }

    // The file keeps the password protected; the connection reads it back.
    // The server takes the right password only, so a connect proves it.
    void saveAsServerDataLinkFile()
    {
        // Saves a real server string and connects through the file, which only works if the
        // protected password comes back as the right one.
        REQUIRE_SERVER();
        const TestDatabase database(TBackend::Server, m_fixture->path(QString()));
        const QString server = database.ConnectionString();
        TScriptedPrompt prompt;
        const QString udl = m_fixture->path(QStringLiteral("server.udl"));
        prompt.saveAnswers << udl;
        TFrmDataLinkProperties d;
        d.LoadConnectionString(server);
        QCOMPARE(d.CurrentKind(), TFrmDataLinkProperties::Kind::Server);
        QTest::mouseClick(Find<QPushButton>(&d, "btnSaveAs"), Qt::LeftButton);
        QCOMPARE(prompt.messages.size(), 0);
        QFile file(udl);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The clear password from the database's string is absent from the file.
        QVERIFY(!file.readAll().contains(Utf16(TConnectionString::Parse(server).Value(QStringLiteral("Password")))));

        TADOConnection connection;
        connection.SetConnectionString(QStringLiteral("FILE NAME=") + udl);
        connection.SetConnected(true);
        QVERIFY(connection.Connected());
    }

    // The answer names a folder that does not exist, so writing fails.
    void saveAsFails()
    {
        TScriptedPrompt prompt;
        prompt.saveAnswers << m_fixture->path(QStringLiteral("no/such/folder/a.udl"));
        TFrmDataLinkProperties d;
        Find<QLineEdit>(&d, "edDataSource")->setText(QStringLiteral("a.mdb"));
        QTest::mouseClick(Find<QPushButton>(&d, "btnSaveAs"), Qt::LeftButton);
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(prompt.messages[0].icon, TMsgIcon::Warning);
        // One warning, starting with the fixed sentence for a failed save.
        QVERIFY(prompt.messages[0].text.startsWith(QStringLiteral("无法保存数据连接文件")));
    }

    // The file dialog starts in the folder of the current data source, and a chosen file replaces
    // the text.
    void browseForTheFile()
    {
        TScriptedPrompt prompt;
        prompt.fileAnswers << QStringLiteral("/srv/b.mdb");
        TFrmDataLinkProperties d;
        auto *edDataSource = Find<QLineEdit>(&d, "edDataSource");
        edDataSource->setText(QStringLiteral("/srv/old/a.mdb"));
        QTest::mouseClick(Find<QPushButton>(&d, "btnDataSource"), Qt::LeftButton);
        QCOMPARE(prompt.fileRequests.size(), 1);
        // /srv/old/a.mdb gives /srv/old as the starting folder.
        QCOMPARE(prompt.fileRequests[0].initialDir, QStringLiteral("/srv/old"));
        QCOMPARE(edDataSource->text(), QStringLiteral("/srv/b.mdb"));
        // The second click has no queued answer left, and the text must stay as it was.
        QTest::mouseClick(Find<QPushButton>(&d, "btnDataSource"), Qt::LeftButton); // cancelled
        QCOMPARE(edDataSource->text(), QStringLiteral("/srv/b.mdb"));
    }

private:
    // Created in init and reset in cleanup, so it lives for exactly one test slot.
    std::unique_ptr<MainWindowFixture> m_fixture;
};

// Creates the application object and runs every test slot in declaration order.
QTEST_MAIN(TestDataLinkProperties)
#include "test_data_link_properties.moc"
