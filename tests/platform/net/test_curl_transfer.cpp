/*
 * Exercises CurlTransfer against a local HTTP helper server, started once for the whole test case,
 * that serves a 64 KiB file from a temporary folder under paths such as /slow, /redirect, /size,
 * /nolen and /short. Each test builds a Request and runs it either directly or through
 * RunOnWorker. It then checks what the sink received, the header lines, the announced size, or the
 * AppError thrown. The atomic flag handed to RunOnWorker can also be put into Request::breakOff,
 * so that setting it from the caller's thread ends the transfer.
 */
#include "TestServer.h"

#include "platform/error/AppError.h"
#include "platform/net/CurlTransfer.h"
#include "platform/net/RunOnWorker.h"

#include <QElapsedTimer>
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

    // Only the URL is set, so every other Request field keeps its default; tests that need a
    // limit, timeout or protocol list set it on the copy they get back.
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
        // The bytes cycle through 0..250, so a block that is lost, repeated or reordered changes
        // the body and fails the byte-for-byte comparisons against m_file.
        for (int i = 0; i < 64 * 1024; ++i)
            m_file.append(char(i % 251));
        QFile f(m_root.filePath(QStringLiteral("data.bin")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_file);
        f.close();
        // The helper script gets the temporary folder as its argument and serves data.bin from it;
        // a zero port means it did not start, and every later test would fail on its URLs.
        m_http = std::make_unique<TestServer>(QStringLiteral("http_server.py"), QStringList{m_root.path()});
        QVERIFY(m_http->Port() != 0);
    }

    // The transfer runs on a worker while the caller's event loop goes on
    // serving timers; the body arrives block by block and the header lines
    // are passed on.
    void workerKeepsLoopLive()
    {
        CurlTransfer transfer;
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        QByteArray body;
        QList<QByteArray> lines;
        // Starts at -2 so a sink that is never called, or a size the transfer never learnt, cannot
        // pass as the file size.
        qint64 announced = -2;
        std::atomic_bool breakOff = false;
        // The sink and the header callback run on the worker, but they write to locals of this
        // thread; the comparisons below read them only after RunOnWorker has returned.
        RunOnWorker(
            [&] {
                transfer.Run(
                    request(QStringLiteral("/slow/data.bin")),
                    [&](QByteArrayView block) {
                        body.append(block);
                        announced = transfer.AnnouncedSize();
                        return true;
                    },
                    [&](QByteArrayView line) { lines.append(line.toByteArray()); });
            },
            breakOff);
        QCOMPARE(body, m_file);
        QCOMPARE(announced, m_file.size());
        // With the timer at 20 ms, ten ticks need at least 200 ms of the caller's loop running
        // while the slow transfer is under way; a blocked loop leaves the count near zero.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        // The first header line passed on is the status line; the helper server answers as
        // HTTP/1.0.
        QVERIFY(lines.value(0).startsWith("HTTP/1.0 200"));
    }

    // The flag breaks a transfer off from the caller's thread; the object
    // serves the next transfer as before.
    void breakOffAndReuse()
    {
        CurlTransfer transfer;
        qint64 received = 0;
        std::atomic_bool breakOff = false;
        CurlTransfer::Request r = request(QStringLiteral("/slow/data.bin"));
        // The same flag goes to RunOnWorker and into the request, so setting it once reaches both
        // the wait and the transfer.
        r.breakOff = &breakOff;
        // The timer fires on this thread's event loop, which RunOnWorker keeps serving, so the
        // flag is set in the middle of the slow download.
        QTimer::singleShot(150, [&] { breakOff = true; });
        QVERIFY_THROWS_EXCEPTION(AppError, RunOnWorker(
                                               [&] {
                                                   transfer.Run(r, [&](QByteArrayView b) {
                                                       received += b.size();
                                                       return true;
                                                   });
                                               },
                                               breakOff));
        // Some but not all of the body came through, which shows the transfer was broken off
        // partway and not refused at the start or left to finish.
        QVERIFY(received > 0 && received < m_file.size());

        QByteArray body;
        // Cleared so the flag left over from the broken-off transfer cannot affect the rerun.
        breakOff = false;
        // Run directly on this thread, through three redirections, to show that the same object
        // still follows redirects and delivers the whole body after an abort.
        transfer.Run(request(QStringLiteral("/redirect/3/data.bin")), [&](QByteArrayView b) {
            body.append(b);
            return true;
        });
        QCOMPARE(body, m_file);
    }

    // A server that takes the request and never answers fails the transfer
    // after the silence limit, not never.
    void silentServer()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        CurlTransfer transfer;
        CurlTransfer::Request r;
        r.url = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()).toUtf8();
        // Two seconds of silence are allowed; the listening socket takes the connection and the
        // request, but nothing ever answers.
        r.responseTimeoutSeconds = 2;
        QElapsedTimer clock;
        clock.start();
        try {
            transfer.Run(r, [](QByteArrayView) { return true; });
            QFAIL("a silent server was taken for an answer");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("did not answer")), qPrintable(e.message()));
        }
        // The 6000 ms bound leaves room above the 2 s limit for start-up and scheduling, yet
        // catches a transfer that waited for some other, much longer timeout.
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    }

    // A protocol list the library refuses fails the transfer before it
    // starts, for the address and for redirections alike: it never runs
    // with the library's default of every protocol it knows.
    void refusedOptionFailsTransfer()
    {
        CurlTransfer transfer;
        CurlTransfer::Request r = request(QStringLiteral("/data.bin"));
        // One unknown name makes the library reject the whole option; the test requires that
        // rejection to surface as an AppError instead of being ignored.
        r.protocols = "http,nosuchprotocol";
        bool received = false;
        try {
            transfer.Run(r, [&](QByteArrayView) {
                received = true;
                return true;
            });
            QFAIL("the transfer ran with a refused protocol list");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("CURLOPT_PROTOCOLS_STR")), qPrintable(e.message()));
        }
        // The sink was never called, so no data was fetched before the option failed.
        QVERIFY(!received);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("sinkRefuses");
        const QString base = m_http->HttpUrl(QString());
        // Listening picks a free port and closing frees it again, so connecting to that port
        // should be refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
        closed.close();
        QTest::newRow("connection refused") << refusedUrl << qint64(-1) << false;
        QTest::newRow("endless redirection") << base + QStringLiteral("/loop") << qint64(-1) << false;
        // The size announced in the header already exceeds the limit, so the transfer can fail
        // before the body is taken in.
        QTest::newRow("announced size over limit") << base + QStringLiteral("/size/5000") << qint64(4000) << false;
        // Without a length header, only the bytes counted as they arrive can reveal that the 64
        // KiB body passes the 1000-byte limit.
        QTest::newRow("body over limit, no length")
            << base + QStringLiteral("/nolen/data.bin") << qint64(1000) << false;
        QTest::newRow("cut short") << base + QStringLiteral("/short/data.bin") << qint64(-1) << false;
        // A file URL is not among the protocols the transfer allows by default, so it fails
        // without reading the file.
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
        // -1 leaves the body size unlimited for the rows that test something else.
        r.maxBodySize = limit;
        qint64 received = 0;
        QVERIFY_THROWS_EXCEPTION(AppError, transfer.Run(r, [&](QByteArrayView b) {
            received += b.size();
            // The sink refuses once its own count passes the limit as well, so the transfer fails
            // whether CurlTransfer's limit or the sink's refusal stops it first.
            return !sinkRefuses && (limit < 0 || received <= limit);
        }));
    }
};

QTEST_GUILESS_MAIN(TestCurlTransfer)
#include "test_curl_transfer.moc"
