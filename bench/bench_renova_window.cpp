// How live the updater's window stays while the network is slow or
// hostile. The wizard runs offscreen against loopback servers, a timer asks
// it to repaint every 5 ms, and the longest gap between two repaints is
// measured while it
//   - downloads a 256 MiB package over HTTP (size in MiB as first argument),
//   - downloads a package from an FTP server that holds its final reply
//     back for 8 seconds,
//   - fetches and reads hostile server and version lists of 4 MiB: 800,000
//     sections before the one that counts, or 100 names of 40 KiB.
// A window that never blocks shows gaps of a few tens of milliseconds, and
// stretches of work on its thread of a few milliseconds.
//
// Usage: bench_renova_window [package MiB]   (default 256)

#include "BenchPlatform.h"
#include "TScriptedPrompt.h"
#include "TestServer.h"

#include "platform/ui/TApplication.h"
#include "platform/ui/TShell.h"
#include "renova/RenovaCommU.h"
#include "renova/TRenovaTransfer.h"
#include "renova/TfrmRenova.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// Asks the window to repaint every 5 ms and keeps the longest time between
// two paints since the last Reset. It also keeps the window thread's
// longest stretch of work between two waits for events: on a machine whose
// cores are all busy the gaps grow by the time the thread waits for a core,
// the stretches show what the window's own code holds it for.
class RepaintProbe : public QObject
{
public:
    // The probe keeps a pointer to the window but does not own it; in main the window is declared
    // first, so it outlives the probe.
    explicit RepaintProbe(QWidget *window) : m_window(window)
    {
        // The filter sees each Paint event of the window before the window handles it.
        window->installEventFilter(this);
        // update() only schedules a paint, and Qt merges pending requests into one Paint event, so
        // a thread blocked for 300 ms shows as one 300 ms gap, not a burst of queued paints.
        connect(&m_timer, &QTimer::timeout, window, [window] { window->update(); });
        m_timer.start(5);
        m_clock.start();
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        // awake opens a stretch of work and aboutToBlock closes it; m_awake at -1 means none is
        // open, so a block that follows Reset without a wake adds nothing. Example: awake at 100
        // ms and a block at 103 ms give a 3 ms stretch.
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { m_awake = m_clock.elapsed(); });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (m_awake >= 0)
                m_longestWork = qMax(m_longestWork, m_clock.elapsed() - m_awake);
            m_awake = -1;
        });
    }
    qint64 LongestWork() const { return m_longestWork; }

    // Setting m_last to now makes the first gap count from Reset rather than from the previous
    // case's last paint.
    void Reset()
    {
        m_start = m_last = m_clock.elapsed();
        m_longest = 0;
        m_longestEnd = m_start;
        m_paints = 0;
        m_longestWork = 0;
        m_awake = -1;
    }
    // The gap still open since the last paint is included, so a window that stops painting until
    // the action ends is still seen: last paint at 1000 ms and a call at 9000 ms give 8000 ms.
    qint64 Longest() const { return qMax(m_longest, m_clock.elapsed() - m_last); }
    // When the longest gap ended, in milliseconds after Reset.
    qint64 LongestEnd() const { return m_longestEnd - m_start; }
    int Paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the watched window's paints count, not those of its children.
        if (watched == m_window && event->type() == QEvent::Paint) {
            const qint64 now = m_clock.elapsed();
            // Example: paints at 10, 15 and 60 ms give gaps of 5 and 45 ms; the longest is 45,
            // ending at 60.
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestEnd = now;
            }
            m_last = now;
            ++m_paints;
        }
        // Returning false passes the paint on to the window; the probe only observes.
        return false;
    }

private:
    QWidget *m_window;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_start = 0;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
    qint64 m_longestWork = 0;
    qint64 m_awake = -1;
    int m_paints = 0;
};

// Missing parent directories are made first; the result is true only if the file opened and every
// byte was written.
bool writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

bool makePackage(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (qint64 written = 0; written < size; written += block.size()) {
        // fillRange counts 32-bit words, so the block's byte size is divided by 4.
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (f.write(block.constData(), qMin<qint64>(block.size(), size - written)) < 0)
            return false;
    }
    return true;
}

// Signs path with minisign, passing PackageClaim's text for the file name and date as the
// signature's comment; waits with no timeout and fails on a start failure or a nonzero exit code.
bool sign(const QString &key, const QString &path, const QDate &date)
{
    QProcess p;
    p.start(QStringLiteral("minisign"), {QStringLiteral("-S"), QStringLiteral("-s"), key, QStringLiteral("-t"),
                                         PackageClaim(QFileInfo(path).fileName(), date), QStringLiteral("-m"), path});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

// The last line is ended as well: {"a", "b"} gives "a\r\nb\r\n".
QByteArray crlf(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// 4 MiB of empty sections, then the section that is read.
QByteArray manySections(const QByteArray &tail)
{
    QByteArray text;
    text.reserve(4 * 1024 * 1024);
    // Each header "[aN]\r\n" is 6 bytes and the names repeat every 10 sections; the loop stops
    // once text, tail and 8 bytes reach 4 MiB, so the result ends less than 8 bytes below 4 MiB.
    for (int i = 0; text.size() + tail.size() + 8 < 4 * 1024 * 1024; ++i)
        text += "[a" + QByteArray::number(i % 10) + "]\r\n";
    return text + tail;
}

// 100 names (20 for servers) of equal length, 4 MiB in all.
QByteArray longNames(const QByteArray &section, int count)
{
    QByteArray text = "[" + section + "]\r\n";
    // The 16 bytes leave room for "S<i>=" and the line end: 100 names give 41,943 − 16 = 41,927
    // letters each, 20 names 209,699.
    const int length = 4 * 1024 * 1024 / count - 16;
    for (int i = 1; i <= count; ++i)
        text += "S" + QByteArray::number(i) + "=" + QByteArray(length, char('a' + i % 26)) + "\r\n";
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    drawOffscreenUnlessTold();
    if (qEnvironmentVariableIsEmpty("SOURCE_DIR"))
        qputenv("SOURCE_DIR", BENCH_SOURCE_DIR);
    // TMPDIR and XDG_CONFIG_HOME are set before the application and window exist, so their
    // temporary files and settings go under the work directory.
    QTemporaryDir work;
    qputenv("TMPDIR", QFile::encodeName(work.filePath(QStringLiteral("tmp"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(QStringLiteral("config"))));
    QDir().mkpath(work.filePath(QStringLiteral("tmp")));
    TApplication app(argc, argv);
    // A non-numeric argument gives 0 from toLongLong.
    const qint64 mib = app.arguments().size() > 1 ? app.arguments().at(1).toLongLong() : 256;

    const QString site = work.filePath(QStringLiteral("site"));
    const QString key = work.filePath(QStringLiteral("bench.key"));
    const QString pub = work.filePath(QStringLiteral("bench.pub"));
    QProcess keys;
    // -W writes the secret key without a password, so the signing calls run without a prompt.
    keys.start(QStringLiteral("minisign"),
               {QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), pub, QStringLiteral("-s"), key});
    if (!keys.waitForFinished(-1) || keys.exitCode() != 0) {
        std::fprintf(stderr, "minisign -G failed\n");
        return 1;
    }
    const QDate date(2024, 5, 17);
    const QString big = site + QStringLiteral("/pkg/big.bin");
    const QString small = site + QStringLiteral("/ftp/small.bin");
    // mib << 20 turns MiB into bytes: 256 gives 268,435,456. Any failure in making or signing
    // either package ends the run.
    if (!makePackage(big, mib << 20) || !sign(key, big, date) || !makePackage(small, 1 << 20)
        || !sign(key, small, date)) {
        std::fprintf(stderr, "cannot make the packages\n");
        return 1;
    }

    TestServer http(QStringLiteral("http_server.py"), {site, QStringLiteral("--limit"), QStringLiteral("1800")});
    TestServer ftp(QStringLiteral("ftp_server.py"),
                   {site, QStringLiteral("--anonymous"), QStringLiteral("--stall-final"), QStringLiteral("8"),
                    QStringLiteral("--limit"), QStringLiteral("1800")});
    // A port of 0 means that server did not start.
    if (!http.Port() || !ftp.Port()) {
        std::fprintf(stderr, "the loopback servers did not start\n");
        return 1;
    }
    // Every server_url below names this one HTTP server; server_dir picks the directory its
    // update.ini is read from.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(http.Port());
    const QStringList versions = {QStringLiteral("[ver]"),
                                  QStringLiteral("S1=http"),
                                  QStringLiteral("S2=ftp"),
                                  QStringLiteral("[http]"),
                                  QStringLiteral("url=http://%1/pkg/big.bin").arg(host),
                                  QStringLiteral("up_date=2024-5-17"),
                                  QStringLiteral("[ftp]"),
                                  QStringLiteral("url=ftp://127.0.0.1/ftp/small.bin:%1").arg(ftp.Port()),
                                  QStringLiteral("up_date=2024-5-17"),
                                  QStringLiteral("host=127.0.0.1")};
    // Three servers, whose server_dir values good, sections and names match the directories
    // written below.
    const QByteArray serverTail =
        crlf({QStringLiteral("[server_name]"), QStringLiteral("S1=good"), QStringLiteral("S2=sections"),
              QStringLiteral("S3=names"), QStringLiteral("[server_url]"), QStringLiteral("S1=") + host,
              QStringLiteral("S2=") + host, QStringLiteral("S3=") + host, QStringLiteral("[server_dir]"),
              QStringLiteral("S1=good"), QStringLiteral("S2=sections"), QStringLiteral("S3=names")});
    // Plain lists go in iserver.ini and good; sections.ini and sections/update.ini put the real
    // list after the empty sections, names.ini and names/update.ini hold only long names.
    bool written = writeAll(site + QStringLiteral("/download/iserver.ini"), serverTail)
                   && writeAll(site + QStringLiteral("/good/update.ini"), crlf(versions))
                   && writeAll(site + QStringLiteral("/download/sections.ini"), manySections(serverTail))
                   && writeAll(site + QStringLiteral("/download/names.ini"), longNames("server_name", 20))
                   && writeAll(site + QStringLiteral("/sections/update.ini"), manySections(crlf(versions)))
                   && writeAll(site + QStringLiteral("/names/update.ini"), longNames("ver", 100));
    if (!written) {
        std::fprintf(stderr, "cannot write the lists\n");
        return 1;
    }

    // The opener is replaced by one that reports success without opening anything.
    TShell::SetOpener([](const QString &) { return true; });
    TScriptedPrompt prompt;
    TfrmRenova w;
    // An unreadable key file gives an empty key.
    w.SetPublicKey(QString::fromUtf8([&] {
        QFile f(pub);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }()));
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    // The probe starts only after the window is exposed; the 200 ms wait lets the first paints
    // settle.
    RepaintProbe probe(&w);
    QTest::qWait(200);

    std::printf("%-44s %8s %7s %12s %9s %13s\n", "while", "seconds", "paints", "longest gap", "ended at",
                "longest work");
    bool ok = true;
    // action runs to its end inside this call, so the probe counts paints only while the window's
    // code keeps the event loop turning; prompts from the previous case are cleared first, since
    // update treats any message as failure.
    const auto measure = [&](const char *what, const std::function<bool()> &action) {
        prompt.messages.clear();
        QElapsedTimer clock;
        clock.start();
        probe.Reset();
        const bool done = action();
        const qint64 longest = probe.Longest();
        std::printf("%-44s %8.1f %7d %9lld ms %7.2f s %10lld ms%s\n", what, clock.elapsed() / 1000.0, probe.Paints(),
                    longest, probe.LongestEnd() / 1000.0, probe.LongestWork(),
                    done ? "" : "   (did not end as expected)");
        std::fflush(stdout);
        ok &= done;
        // The pause keeps leftover events of one case out of the next.
        QTest::qWait(100);
    };
    auto *pcMain = w.findChild<QStackedWidget *>(QStringLiteral("pcMain"));
    auto *btnNext = w.findChild<QPushButton *>(QStringLiteral("btnNext"));
    auto *cbServerList = w.findChild<QListWidget *>(QStringLiteral("cbServerList"));
    auto *lbVer = w.findChild<QListWidget *>(QStringLiteral("lbVer"));
    // From page 0, one Next loads the server list (page 1); for step 2 the chosen server's row is
    // checked and Next loads its version list. The result is whether the wizard stands on the
    // requested page.
    const auto toStep = [&](int step, const QString &serverList, int server) {
        pcMain->setCurrentIndex(0);
        w.SetServerListUrl(http.HttpUrl(serverList));
        if (step >= 1)
            QTest::mouseClick(btnNext, Qt::LeftButton);
        if (step >= 2) {
            cbServerList->item(server)->setCheckState(Qt::Checked);
            QTest::mouseClick(btnNext, Qt::LeftButton);
        }
        return pcMain->currentIndex() == step;
    };
    const auto update = [&](int row) {
        lbVer->setCurrentRow(row);
        QTest::mouseClick(btnNext, Qt::LeftButton);
        // Success means the wizard reached page 3 with no prompt shown; TMPDIR is then emptied and
        // recreated so the next download starts with no leftover files.
        const bool done = pcMain->currentIndex() == 3 && prompt.messages.isEmpty();
        QDir(qEnvironmentVariable("TMPDIR")).removeRecursively();
        QDir().mkpath(qEnvironmentVariable("TMPDIR"));
        return done;
    };

    // A server list read correctly after the empty sections gives the tail's 3 servers; the names
    // list gives 20.
    measure("server list: 4 MiB, 800,000 sections",
            [&] { return toStep(1, QStringLiteral("/download/sections.ini"), 0) && cbServerList->count() == 3; });
    measure("server list: 4 MiB, 20 names of 200 KiB",
            [&] { return toStep(1, QStringLiteral("/download/names.ini"), 0) && cbServerList->count() == 20; });
    // Server rows 1 and 2 are sections and names; their lists should give 2 versions and 100.
    measure("version list: 4 MiB, 800,000 sections",
            [&] { return toStep(2, QStringLiteral("/download/iserver.ini"), 1) && lbVer->count() == 2; });
    measure("version list: 4 MiB, 100 names of 40 KiB",
            [&] { return toStep(2, QStringLiteral("/download/iserver.ini"), 2) && lbVer->count() == 100; });
    // Each download starts from the good server's version list, where row 0 is the HTTP entry and
    // row 1 the FTP entry.
    toStep(2, QStringLiteral("/download/iserver.ini"), 0);
    const QByteArray bigLabel = QByteArray::number(mib) + " MiB package over HTTP";
    measure(bigLabel.constData(), [&] { return update(0); });
    toStep(2, QStringLiteral("/download/iserver.ini"), 0);
    measure("FTP package, final reply held back 8 s", [&] { return update(1); });
    // The exit code is 1 when any case did not end as expected.
    return ok ? 0 : 1;
}
