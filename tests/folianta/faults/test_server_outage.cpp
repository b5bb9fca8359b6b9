#include "ArticleWindowTest.h"
#include "ModalDialogAnswerer.h"
#include "TestBackend.h"
#include "TypeText.h"

#include "folianta/main/TFrmFoliantaDetailEdit.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TConnectionString.h"
#include "platform/dbui/TDBEdit.h"
#include "platform/dbui/TDBMemo.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TTreeView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

// The server under a running article manager stops answering, or is
// stopped and started again (scripts/with-postgres.sh's control script).
// The server is shared by every test of the run: ctest runs this one alone.
namespace {

using AnswerArticleDialog = ModalDialogAnswerer<TFrmFoliantaDetailEdit>;

const QStringList kSeed = {
    QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'一',1,-1), (2,'二',2,-1)"),
    QStringLiteral("INSERT INTO TMYBOOK VALUES (1,'第一篇','','2024-01-01','正文一',1,1),"
                   " (2,'第二篇','','2024-01-02','正文二',2,2)"),
};

bool ControlServer(const QString &what)
{
    QProcess control;
    // Somewhere the server's own user may enter.
    control.setWorkingDirectory(QStringLiteral("/"));
    control.start(QStringLiteral("bash"), {qEnvironmentVariable("FOLIANTA_TEST_PG_CONTROL"), what});
    return control.waitForFinished(60000) && control.exitStatus() == QProcess::NormalExit && control.exitCode() == 0;
}

// Stops the server; it is started again at the latest when this goes.
class ServerOutage
{
public:
    ~ServerOutage() { Start(); }
    bool Stop()
    {
        m_stopped = ControlServer(QStringLiteral("stop"));
        return m_stopped;
    }
    bool Start()
    {
        if (m_stopped)
            m_stopped = !ControlServer(QStringLiteral("start"));
        return !m_stopped;
    }

private:
    bool m_stopped = false;
};

// Stops one server process (SIGSTOP) for as long as it lives, and at most
// 30 seconds, so that a program that waits for it without end still ends.
class ProcessStopped
{
public:
    explicit ProcessStopped(qint64 pid) : m_pid(pid)
    {
        ::kill(pid_t(m_pid), SIGSTOP);
        m_guard = std::thread([this] {
            std::unique_lock lock(m_mutex);
            m_done.wait_for(lock, std::chrono::seconds(30), [this] { return m_ending; });
            ::kill(pid_t(m_pid), SIGCONT);
        });
    }
    ~ProcessStopped()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_done.notify_all();
        m_guard.join();
    }

private:
    qint64 m_pid;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_ending = false;
    std::thread m_guard;
};

qint64 BackendPid(TADOConnection *connection)
{
    TADODataSet probe;
    probe.SetConnection(connection);
    probe.SetCommandText(QStringLiteral("SELECT pg_backend_pid() AS P"));
    probe.Open();
    return probe.FieldByName(QStringLiteral("P")).AsString().toLongLong();
}

QString Caption(const TfrmFoliantaMain &w)
{
    return w.findChild<QLabel *>(QStringLiteral("pnlTitleCaption"))->text();
}

int GridRows(const TfrmFoliantaMain &w)
{
    return w.findChild<QAbstractItemView *>(QStringLiteral("cgBook"))->model()->rowCount();
}

// The server process of the full-text search's own connection: the one
// of the database that is not the window's.
qint64 FullTextBackendPid(TADOConnection *connection)
{
    TADODataSet probe;
    probe.SetConnection(connection);
    probe.SetCommandText(QStringLiteral("SELECT pid AS P FROM pg_stat_activity WHERE datname = current_database()"
                                        " AND pid <> pg_backend_pid() AND backend_type = 'client backend'"));
    probe.Open();
    return probe.RecordCount() == 1 ? probe.FieldByName(QStringLiteral("P")).AsString().toLongLong() : -1;
}

// Types text into the full-text field in place of what it held; the status
// bar's text once the search answered or failed (or after 20 s).
QString FullTextSearch(TfrmFoliantaMain &w, const QString &text)
{
    auto *field = w.findChild<QLineEdit *>(QStringLiteral("edFullText"));
    auto *status = w.findChild<QLabel *>(QStringLiteral("sbFullTextHits"));
    field->clear();
    status->clear();
    TypeText(field, text);
    // A wait that runs out shows as the text it left, which the caller compares.
    [[maybe_unused]] const bool answered = QTest::qWaitFor(
        [status] {
            return status->text().contains(QStringLiteral("找到"))
                   || status->text().contains(QStringLiteral("没有完成"));
        },
        20000);
    return status->text();
}

void SelectCategory(TfrmFoliantaMain &w, int row)
{
    auto *tree = w.findChild<TTreeView *>(QStringLiteral("tvLeft"));
    tree->SetSelected(tree->model()->index(row, 0));
}

} // namespace

class TestServerOutage : public ArticleWindowTest
{
    Q_OBJECT

    QString m_server; // "host:port(数据库 name)", as messages name it

private slots:
    void initTestCase()
    {
        SetCurrentBackend(TBackend::Server);
        REQUIRE_SERVER();
        if (qEnvironmentVariableIsEmpty("FOLIANTA_TEST_PG_CONTROL"))
            QSKIP("the server cannot be stopped here (FOLIANTA_TEST_PG_CONTROL is not set)");
        // Not ten seconds each.
        TADOConnection::SetServerTimeLimit(std::chrono::milliseconds(1500));
    }
    void init()
    {
        SetUpCase();
        const TConnectionString settings = TConnectionString::Parse(m_db);
        m_server = QStringLiteral("%1:%2(数据库 %3)")
                       .arg(settings.Value(QStringLiteral("Data Source")), settings.Value(QStringLiteral("Port")),
                            settings.Value(QStringLiteral("Initial Catalog")));
    }
    void cleanup() { TearDownCase(); }

    // The server process of the program's session stops (its kernel still
    // acknowledges): the list it was asked for is given up after the time
    // limit, under a wait cursor, with a message; the next command connects
    // again and works.
    void stoppedServerProcessIsGivenUp()
    {
        auto w = OpenMainWindow(m_db, kSeed);
        auto *connection = w->findChild<TADOConnection *>(QStringLiteral("acMain"));
        QVector<Qt::CursorShape> cursors;
        // After the window's own handler: the cursor it set is there.
        connect(connection, &TADOConnection::ServerCallStarted, this, [&cursors] {
            cursors << (QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape()
                                                          : Qt::ArrowCursor);
        });
        {
            const ProcessStopped stopped(BackendPid(connection));
            cursors.clear();
            SelectCategory(*w, 1);
        }
        QCOMPARE(m_prompt->messages.size(), 1);
        const QString text = m_prompt->messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("数据库服务器 %1 在 1.5 秒内没有回应").arg(m_server)),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\n\n详细信息: ")), qPrintable(text));
        QCOMPARE(m_prompt->messages[0].icon, TMsgIcon::Warning);
        QCOMPARE(cursors, QVector<Qt::CursorShape>{Qt::WaitCursor});
        QVERIFY(!QGuiApplication::overrideCursor());
        // The list could not be read: it is empty, and so says its caption.
        QCOMPARE(GridRows(*w), 0);
        QCOMPARE(Caption(*w), QStringLiteral("当前类别下所有文章列表(0)"));

        SelectCategory(*w, 0);
        QCOMPARE(m_prompt->messages.size(), 1);
        QCOMPARE(GridRows(*w), 1);
        QCOMPARE(Caption(*w), QStringLiteral("当前类别下所有文章列表(1)"));
    }

    // The full-text search runs on a connection of its own, with the same
    // limit: its server process stopped, the search is given up after it
    // with the message every server call gives; the next one connects
    // again and answers.
    void stoppedServerProcessFailsTheFullTextSearch()
    {
        auto w = OpenMainWindow(m_db, kSeed);
        w->findChild<TAction *>(QStringLiteral("acEditFullText"))->Execute();
        QCOMPARE(FullTextSearch(*w, QStringLiteral("正文")), QStringLiteral("全文检索找到 2 篇文章"));
        const qint64 pid = FullTextBackendPid(w->findChild<TADOConnection *>(QStringLiteral("acMain")));
        QVERIFY(pid > 0);
        {
            const ProcessStopped stopped(pid);
            QCOMPARE(FullTextSearch(*w, QStringLiteral("正文一")), QStringLiteral("全文检索没有完成，请再试一次"));
            QTRY_COMPARE_WITH_TIMEOUT(m_prompt->messages.size(), 1, 5000);
        }
        const QString text = m_prompt->messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("数据库服务器 %1 在 1.5 "
                                                "秒内没有回应，已放弃这次操作。请确认数据库服务器正在运行并且网络畅通，"
                                                "然后再试一次。\n\n详细信息: ")
                                     .arg(m_server)),
                 qPrintable(text));
        QCOMPARE(m_prompt->messages[0].icon, TMsgIcon::Warning);
        QCOMPARE(FullTextSearch(*w, QStringLiteral("正文二")), QStringLiteral("全文检索找到 1 篇文章"));
        QCOMPARE(GridRows(*w), 1);
        QCOMPARE(m_prompt->messages.size(), 1);
    }

    // The server restarts between two full-text searches: the second
    // answers over a new connection, without a word. While the server is
    // down, a search says so as other calls do.
    void fullTextSearchAcrossARestart()
    {
        auto w = OpenMainWindow(m_db, kSeed);
        w->findChild<TAction *>(QStringLiteral("acEditFullText"))->Execute();
        QCOMPARE(FullTextSearch(*w, QStringLiteral("正文")), QStringLiteral("全文检索找到 2 篇文章"));
        {
            ServerOutage outage;
            QVERIFY(outage.Stop());
            QVERIFY(outage.Start());
        }
        QCOMPARE(FullTextSearch(*w, QStringLiteral("正文一")), QStringLiteral("全文检索找到 1 篇文章"));
        QCOMPARE(m_prompt->messages.size(), 0);
        {
            ServerOutage outage;
            QVERIFY(outage.Stop());
            QCOMPARE(FullTextSearch(*w, QStringLiteral("正文二")), QStringLiteral("全文检索没有完成，请再试一次"));
            QTRY_COMPARE_WITH_TIMEOUT(m_prompt->messages.size(), 1, 5000);
        }
        const QString text = m_prompt->messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("与数据库服务器 %1 的连接已中断，重新连接没有成功。").arg(m_server)),
                 qPrintable(text));
        QCOMPARE(FullTextSearch(*w, QStringLiteral("正文二")), QStringLiteral("全文检索找到 1 篇文章"));
    }

    // The server restarts while the article dialog is open: OK stores the
    // article over a new connection, and lists are read over it too.
    void restartUnderAnOpenDialog()
    {
        auto w = OpenMainWindow(m_db, kSeed);
        AnswerArticleDialog answer({[&](TFrmFoliantaDetailEdit *d) {
            d->findChild<TDBEdit *>(QStringLiteral("dbeTitle"))->clear();
            TypeText(d->findChild<TDBEdit *>(QStringLiteral("dbeTitle")), QStringLiteral("重启后的标题"));
            ServerOutage outage;
            QVERIFY(outage.Stop());
            QVERIFY(outage.Start());
            d->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        }});
        QVERIFY(w->findChild<TAction *>(QStringLiteral("acEditModifyPaper"))->Execute());
        QCOMPARE(answer.Opened(), 1);
        QCOMPARE(m_prompt->messages.size(), 0);
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT BOOK_NAME FROM TMYBOOK WHERE BOOK_ID=1")),
                 (QList<QStringList>{{QStringLiteral("重启后的标题")}}));

        {
            ServerOutage outage;
            QVERIFY(outage.Stop());
        }
        SelectCategory(*w, 1);
        QCOMPARE(m_prompt->messages.size(), 0);
        QCOMPARE(GridRows(*w), 1);
        QCOMPARE(Caption(*w), QStringLiteral("当前类别下所有文章列表(1)"));
    }

    // The server is down when OK is pressed: the user is told that it
    // cannot be reached, gets the dialog back with what was typed, and OK
    // stores it once the server is back.
    void serverDownUnderAnOpenDialog()
    {
        auto w = OpenMainWindow(m_db, kSeed);
        ServerOutage outage;
        QString shownAgain;
        AnswerArticleDialog answer(
            {[&](TFrmFoliantaDetailEdit *d) {
                 TypeText(d->findChild<TDBEdit *>(QStringLiteral("dbeTitle")), QStringLiteral("新文章"));
                 TypeText(d->findChild<TDBMemo *>(QStringLiteral("dbeMemo")), QStringLiteral("新的正文"));
                 QVERIFY(outage.Stop());
                 d->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
             },
             [&](TFrmFoliantaDetailEdit *d) {
                 shownAgain = d->findChild<TDBEdit *>(QStringLiteral("dbeTitle"))->text() + u'|'
                              + d->findChild<TDBMemo *>(QStringLiteral("dbeMemo"))->toPlainText();
                 QVERIFY(outage.Start());
                 d->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
             }});
        QVERIFY(w->findChild<TAction *>(QStringLiteral("acEditNewPaper"))->Execute());
        QCOMPARE(answer.Opened(), 2);
        QCOMPARE(shownAgain, QStringLiteral("新文章|新的正文"));
        QCOMPARE(m_prompt->messages.size(), 1);
        const QString text = m_prompt->messages[0].text;
        QVERIFY2(text.startsWith(
                     QStringLiteral("文章未能保存。与数据库服务器 %1 的连接已中断，重新连接没有成功。").arg(m_server)),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("数据库文件")), qPrintable(text));
        QCOMPARE(
            QueryDatabase(
                m_db, QStringLiteral("SELECT BOOK_NAME, BOOK_MEMO FROM TMYBOOK WHERE BOOK_GROUP=1 ORDER BY BOOK_ID")),
            (QList<QStringList>{{QStringLiteral("第一篇"), QStringLiteral("正文一")},
                                {QStringLiteral("新文章"), QStringLiteral("新的正文")}}));
        QCOMPARE(GridRows(*w), 2);
        QCOMPARE(Caption(*w), QStringLiteral("当前类别下所有文章列表(2)"));
    }
};

QTEST_MAIN(TestServerOutage)
#include "test_server_outage.moc"
