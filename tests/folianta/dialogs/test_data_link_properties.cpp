#include "TScriptedPrompt.h"
#include "MainWindowFixture.h"
#include "TestBackend.h"

#include "folianta/dialogs/TFrmDataLinkProperties.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TDataLinkFile.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {

QString Jet(const QString &dataSource)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False").arg(dataSource);
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

class TestDataLinkProperties : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = std::make_unique<MainWindowFixture>();
        qputenv("XDG_DATA_HOME", m_fixture->path(QStringLiteral("data")).toUtf8());
        // Data-link files of every kind the editor may be opened on.
        TDataLinkFile::Write(m_fixture->path(QStringLiteral("good.udl")), Jet(QStringLiteral("linked.mdb")));
        WriteBytes(m_fixture->path(QStringLiteral("empty.udl")), QByteArray());
        QByteArray noise(512, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        WriteBytes(m_fixture->path(QStringLiteral("noise.udl")), noise);
        TDataLinkFile::Write(m_fixture->path(QStringLiteral("self.udl")),
                             QStringLiteral("File Name=") + m_fixture->path(QStringLiteral("self.udl")));
    }

    void cleanup() { m_fixture.reset(); }

    void opensOn_data()
    {
        QTest::addColumn<QString>("text"); // "%D": the test folder
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("problem"); // part of the status line; empty: none shown
        QTest::newRow("default") << Jet(QStringLiteral("Folianta.mdb")) << "Folianta.mdb" << "";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("provider in another case") << "provider=microsoft.jet.oledb.4.0;data source=a.mdb" << "a.mdb" << "";
        QTest::newRow("quoted path") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"a;b.mdb\"" << "a;b.mdb" << "";
        QTest::newRow("duplicate keys: the last one counts")
            << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;DATA SOURCE=b.mdb" << "b.mdb" << "";
        QTest::newRow("data-link file") << "FILE NAME=%D/good.udl" << "linked.mdb" << "";
        QTest::newRow("unbalanced quotes") << "Provider=\"Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb" << ""
                                           << "格式不正确";
        QTest::newRow("unknown provider") << "Provider=SQLOLEDB;Data Source=server" << "" << "“SQLOLEDB”";
        QTest::newRow("no provider") << "Data Source=a.mdb" << "" << "数据提供者";
        QTest::newRow("data link missing") << "FILE NAME=%D/none.udl" << "" << "无法读取";
        QTest::newRow("data link of 0 bytes") << "FILE NAME=%D/empty.udl" << "" << "无法读取";
        QTest::newRow("data link of random bytes") << "FILE NAME=%D/noise.udl" << "" << "无法读取";
        QTest::newRow("data link naming itself") << "FILE NAME=%D/self.udl" << "" << "又指向";
    }

    void opensOn()
    {
        QFETCH(QString, text);
        QFETCH(QString, dataSource);
        QFETCH(QString, problem);
        TFrmDataLinkProperties d;
        d.LoadConnectionString(text.replace(QStringLiteral("%D"), m_fixture->path(QString())));
        QCOMPARE(d.CurrentKind(), TFrmDataLinkProperties::Kind::LocalFile);
        QCOMPARE(d.pcKind->currentWidget(), d.tsLocalFile);
        QCOMPARE(d.edDataSource->text(), dataSource);
        QCOMPARE(d.lbStatus->isVisibleTo(&d), !problem.isEmpty());
        QVERIFY2(d.lbStatus->text().contains(problem), qPrintable(d.lbStatus->text()));
    }

    void builtStringKeepsOtherKeys()
    {
        TFrmDataLinkProperties d;
        d.LoadConnectionString(QStringLiteral("Provider=MICROSOFT.JET.OLEDB.4.0;Mode=Share Deny None;Data Source=a.mdb"));
        d.edDataSource->setText(QStringLiteral("/srv/文章 库;1.mdb"));
        QCOMPARE(d.BuiltConnectionString(),
                 QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Mode=Share Deny None;Data Source=\"/srv/文章 库;1.mdb\";"
                                "Persist Security Info=False"));
    }

    void testConnection_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("message");
        QTest::addColumn<TMsgIcon>("icon");
        QTest::newRow("sample database") << "Folianta.mdb" << "测试连接成功。" << TMsgIcon::Information;
        QTest::newRow("no file named") << " " << "测试连接失败：请先选择数据库文件。" << TMsgIcon::Warning;
        QTest::newRow("missing file") << "none.mdb" << "测试连接失败：数据库文件“%D/none.mdb”不存在。" << TMsgIcon::Warning;
        QTest::newRow("a folder") << "data" << "测试连接失败：数据库文件“%D/data”不存在。" << TMsgIcon::Warning;
        QTest::newRow("not a database") << "noise.udl" << "测试连接失败：无法打开数据库(不是数据库文件，或文件已损坏)。"
                                        << TMsgIcon::Warning;
        QTest::newRow("without the tables") << "other.db" << "测试连接失败：数据库中没有文章管理所需的表：TMYGROUP、TMYBOOK。"
                                            << TMsgIcon::Warning;
        QTest::newRow("one table only") << "half.db" << "测试连接失败：数据库中没有文章管理所需的表：TMYBOOK。"
                                        << TMsgIcon::Warning;
    }

    void testConnection()
    {
        QFETCH(QString, dataSource);
        QFETCH(QString, message);
        QFETCH(TMsgIcon, icon);
        m_fixture->MakeDatabase(true);
        QDir().mkpath(m_fixture->path(QStringLiteral("data")));
        ExecDatabase(m_fixture->path(QStringLiteral("other.db")), {QStringLiteral("CREATE TABLE OTHER(X INTEGER)")});
        ExecDatabase(m_fixture->path(QStringLiteral("half.db")), {QStringLiteral("CREATE TABLE TMYGROUP(GROUP_ID INTEGER)")});
        const QByteArray noiseBefore = [&] {
            QFile f(m_fixture->path(QStringLiteral("noise.udl")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        TScriptedPrompt prompt;
        TFrmDataLinkProperties d;
        d.edDataSource->setText(dataSource);
        QTest::mouseClick(d.btnTest, Qt::LeftButton);
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(prompt.messages[0].text, message.replace(QStringLiteral("%D"), QDir::currentPath()));
        QCOMPARE(prompt.messages[0].icon, icon);
        QCOMPARE(prompt.messages[0].owner, &d);
        // Trying a file changes nothing in it.
        QFile noise(m_fixture->path(QStringLiteral("noise.udl")));
        QVERIFY(noise.open(QIODevice::ReadOnly));
        QCOMPARE(noise.readAll(), noiseBefore);
        QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("none.mdb"))));
    }

    void saveAsDataLinkFile()
    {
        const QString database = m_fixture->MakeDatabase(true);
        TScriptedPrompt prompt;
        const QString udl = m_fixture->path(QStringLiteral("data/oledb/data-links/文章.udl"));
        prompt.saveAnswers << udl;
        TFrmDataLinkProperties d;
        d.edDataSource->setText(database);
        QTest::mouseClick(d.btnSaveAs, Qt::LeftButton);
        QCOMPARE(prompt.saveRequests.size(), 1);
        QCOMPARE(prompt.saveRequests[0].initialDir, m_fixture->path(QStringLiteral("data/oledb/data-links")));
        QCOMPARE(prompt.saveRequests[0].defaultExt, QStringLiteral("udl"));
        QCOMPARE(prompt.messages.size(), 0);

        // The real format, byte for byte.
        QFile file(udl);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("\xFF\xFE")
                                     + Utf16(QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n")
                                             + Jet(database) + QStringLiteral("\r\n")));
        // It opens the database, and the editor shows it again.
        TADOConnection connection;
        connection.SetConnectionString(QStringLiteral("FILE NAME=") + udl);
        connection.SetConnected(true);
        TFrmDataLinkProperties again;
        again.LoadConnectionString(QStringLiteral("FILE NAME=") + udl);
        QCOMPARE(again.edDataSource->text(), database);

        // Cancelled: nothing written.
        QTest::mouseClick(d.btnSaveAs, Qt::LeftButton);
        QCOMPARE(QDir(m_fixture->path(QStringLiteral("data/oledb/data-links"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("文章.udl")});
    }

    void saveAsNeverWritesAPasswordInClear()
    {
        TScriptedPrompt prompt;
        const QString udl = m_fixture->path(QStringLiteral("secret.udl"));
        prompt.saveAnswers << udl;
        TFrmDataLinkProperties d;
        d.LoadConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Password=geheim-123"));
        QTest::mouseClick(d.btnSaveAs, Qt::LeftButton);
        QFile file(udl);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains(Utf16(QStringLiteral("Data Source=a.mdb"))));
        QVERIFY(bytes.contains(Utf16(QStringLiteral("Password="))));
        QVERIFY(!bytes.contains(Utf16(QStringLiteral("geheim"))));
    }

    void saveAsFails()
    {
        TScriptedPrompt prompt;
        prompt.saveAnswers << m_fixture->path(QStringLiteral("no/such/folder/a.udl"));
        TFrmDataLinkProperties d;
        d.edDataSource->setText(QStringLiteral("a.mdb"));
        QTest::mouseClick(d.btnSaveAs, Qt::LeftButton);
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(prompt.messages[0].icon, TMsgIcon::Warning);
        QVERIFY(prompt.messages[0].text.startsWith(QStringLiteral("无法保存数据连接文件")));
    }

    void browseForTheFile()
    {
        TScriptedPrompt prompt;
        prompt.fileAnswers << QStringLiteral("/srv/b.mdb");
        TFrmDataLinkProperties d;
        d.edDataSource->setText(QStringLiteral("/srv/old/a.mdb"));
        QTest::mouseClick(d.btnDataSource, Qt::LeftButton);
        QCOMPARE(prompt.fileRequests.size(), 1);
        QCOMPARE(prompt.fileRequests[0].initialDir, QStringLiteral("/srv/old"));
        QCOMPARE(d.edDataSource->text(), QStringLiteral("/srv/b.mdb"));
        QTest::mouseClick(d.btnDataSource, Qt::LeftButton); // cancelled
        QCOMPARE(d.edDataSource->text(), QStringLiteral("/srv/b.mdb"));
    }

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
};

QTEST_MAIN(TestDataLinkProperties)
#include "test_data_link_properties.moc"
