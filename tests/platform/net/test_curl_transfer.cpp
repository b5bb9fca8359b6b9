#include "TestServer.h"

#include "platform/error/AppError.h"
#include "platform/net/CurlTransfer.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestCurlTransfer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QByteArray m_file;
    std::unique_ptr<TestServer> m_http;

    CurlTransfer::Request request(const QString &path) const
    {
        CurlTransfer::Request r;
        r.url = m_http->HttpUrl(path).toUtf8();
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        for (int i = 0; i < 64 * 1024; ++i)
            m_file.append(char(i % 251));
        QFile f(m_root.filePath(QStringLiteral("data.bin")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_file);
        f.close();
        m_http = std::make_unique<TestServer>(QStringLiteral("http_server.py"), QStringList{m_root.path()});
        QVERIFY(m_http->Port() != 0);
    }

    // The body arrives block by block while the event loop goes on serving
    // timers; the header lines are passed on.
    void loopStaysLive()
    {
        CurlTransfer transfer;
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        QByteArray body;
        QList<QByteArray> lines;
        qint64 announced = -2;
        transfer.Run(
            request(QStringLiteral("/slow/data.bin")),
            [&](QByteArrayView block) {
                body.append(block);
                announced = transfer.AnnouncedSize();
                return true;
            },
            [&](QByteArrayView line) { lines.append(line.toByteArray()); });
        QCOMPARE(body, m_file);
        QCOMPARE(announced, m_file.size());
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(lines.value(0).startsWith("HTTP/1.0 200"));
        QVERIFY(!transfer.IsRunning());
    }

    void abortAndReuse()
    {
        CurlTransfer transfer;
        qint64 received = 0;
        QTimer::singleShot(150, [&] {
            QVERIFY(transfer.IsRunning());
            transfer.Abort();
        });
        QVERIFY_THROWS_EXCEPTION(AppError, transfer.Run(request(QStringLiteral("/slow/data.bin")), [&](QByteArrayView b) {
            received += b.size();
            return true;
        }));
        QVERIFY(received > 0 && received < m_file.size());
        QVERIFY(!transfer.IsRunning());

        QByteArray body;
        transfer.Run(request(QStringLiteral("/redirect/3/data.bin")), [&](QByteArrayView b) {
            body.append(b);
            return true;
        });
        QCOMPARE(body, m_file);
    }

    void busyTransferRefusesSecondRun()
    {
        CurlTransfer transfer;
        bool refused = false;
        QTimer::singleShot(50, [&] {
            try {
                transfer.Run(request(QStringLiteral("/data.bin")), [](QByteArrayView) { return true; });
            } catch (const AppError &) {
                refused = true;
            }
        });
        transfer.Run(request(QStringLiteral("/slow/data.bin")), [](QByteArrayView) { return true; });
        QVERIFY(refused);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("sinkRefuses");
        const QString base = m_http->HttpUrl(QString());
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
        closed.close();
        QTest::newRow("connection refused") << refusedUrl << qint64(-1) << false;
        QTest::newRow("endless redirection") << base + QStringLiteral("/loop") << qint64(-1) << false;
        QTest::newRow("announced size over limit") << base + QStringLiteral("/size/5000") << qint64(4000) << false;
        QTest::newRow("body over limit, no length") << base + QStringLiteral("/nolen/data.bin") << qint64(1000) << false;
        QTest::newRow("cut short") << base + QStringLiteral("/short/data.bin") << qint64(-1) << false;
        QTest::newRow("protocol not allowed") << QStringLiteral("file:///etc/hostname") << qint64(-1) << false;
        QTest::newRow("sink refuses") << base + QStringLiteral("/data.bin") << qint64(-1) << true;
    }

    void failures()
    {
        QFETCH(QString, url);
        QFETCH(qint64, limit);
        QFETCH(bool, sinkRefuses);
        CurlTransfer transfer;
        CurlTransfer::Request r;
        r.url = url.toUtf8();
        r.maxBodySize = limit;
        qint64 received = 0;
        QVERIFY_THROWS_EXCEPTION(AppError, transfer.Run(r, [&](QByteArrayView b) {
            received += b.size();
            return !sinkRefuses && (limit < 0 || received <= limit);
        }));
        QVERIFY(!transfer.IsRunning());
    }
};

QTEST_GUILESS_MAIN(TestCurlTransfer)
#include "test_curl_transfer.moc"
