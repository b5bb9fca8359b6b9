// Package download over HTTP and FTP on loopback, against the curl tool
// fetching the same file in the same run. Prints, per size and protocol, the
// throughput of curl, of the bare transfer (CurlTransfer writing the file),
// and of the whole download (TRenovaTransfer: signature fetched, package
// hashed as it arrives, checked, renamed), each with its ratio to curl, and
// the peak memory of a process that does one whole download, to show that
// it does not grow with the size.
//
// Usage: bench_download [size in MiB ...]   (default: 64 512)
// The files live in a temporary folder that is removed at the end; each
// downloaded copy is removed as soon as it is measured.

#include "TestServer.h"

#include "platform/net/CurlTransfer.h"
#include "renova/RenovaCommU.h"
#include "renova/TRenovaTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "platform/error/AppError.h"

#include <sys/resource.h>

#include <cstdio>

namespace {

// The FTP server is started with this user and password, and curl's -u, the child's FTP URL and
// the raw request all log in with the same pair.
const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-pw");
// The same release goes into the signature's trusted comment (PackageClaim) and into the child's
// DownloadFtp/DownloadHttp call, so the check compares like with like.
const QDate kRelease(2024, 5, 17);

// One download in this process, for the parent to time and to read the
// peak memory of: prints "<seconds> <peak RSS KiB>".
// Arguments: raw|full, http|ftp, address, host, public key file.
int runChild(const QStringList &args)
{
    // Reads the arguments left after "--child": mode, protocol, address, host, key file. The
    // parent always passes all five; for HTTP the host is an empty string.
    const bool raw = args.at(0) == QLatin1String("raw");
    const bool ftp = args.at(1) == QLatin1String("ftp");
    const QString &url = args.at(2);
    QElapsedTimer clock;
    bool ok = false;
    QString error;
    QString local;
    if (raw) {
        // The request TRenovaTransfer makes for the same package.
        CurlTransfer::Request request;
        if (ftp) {
            request.url = QStringLiteral("ftp://127.0.0.1:%1/package.bin").arg(url.section(u':', -1)).toUtf8();
            request.protocols = "ftp";
            request.userName = kUser;
            request.password = kPassword;
            // Active mode, like the parent's curl command with --ftp-port.
            request.ftpActive = true;
            request.ftpCommands = {"CWD /"};
        } else {
            request.url = url.toUtf8();
        }
        // QDir::temp() follows TMPDIR, which the parent points at its "down" folder, so the copy
        // lands where the parent can clean it up.
        local = QDir::temp().filePath(QStringLiteral("package.bin"));
        QFile file(local);
        CurlTransfer transfer;
        // The clock starts before the file is opened, so creating the file counts towards the raw
        // time.
        clock.start();
        try {
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw AppError(QStringLiteral("cannot write"));
            // The callback tells the transfer whether each whole block reached the file.
            transfer.Run(request,
                         [&](QByteArrayView block) { return file.write(block.data(), block.size()) == block.size(); });
            // ok is set only here. If Run or the open throws, ok stays false and error keeps the
            // message.
            ok = file.flush();
        } catch (const AppError &e) {
            error = e.message();
        }
    } else {
        QFile keyFile(args.at(4));
        // Exit code 2 marks a missing key file and 1 a failed download; the parent treats any
        // non-zero code as failure.
        if (!keyFile.open(QIODevice::ReadOnly))
            return 2;
        TRenovaTransfer transfer;
        transfer.SetPublicKey(QString::fromUtf8(keyFile.readAll()));
        clock.start();
        const std::optional<QString> package =
            ftp ? transfer.DownloadFtp(url, args.at(3), kRelease) : transfer.DownloadHttp(url, args.at(3), kRelease);
        ok = package.has_value();
        error = transfer.LastError();
        local = package.value_or(QString());
    }
    // The time is taken before getrusage and the removal, so neither counts.
    const double seconds = clock.nsecsElapsed() / 1e9;
    rusage usage{};
    // On Linux ru_maxrss is in kilobytes and covers the whole child process, Qt start-up included.
    getrusage(RUSAGE_SELF, &usage);
    // The parent splits this line at the space: seconds first, peak KiB second. It is printed even
    // when the download failed.
    std::printf("%.4f %ld\n", seconds, usage.ru_maxrss);
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    // The copy is removed whatever the outcome. After a failed full download local is empty and
    // nothing is removed.
    QFile::remove(local);
    return ok ? 0 : 1;
}

// Writes size bytes in 1 MiB blocks of pseudo-random data from a fixed seed, so every run serves
// the same content. The last write is cut to what remains; sizes from the command line are whole
// MiB, so it is never cut.
bool makeFile(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(42);
    for (qint64 written = 0; written < size; written += block.size()) {
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (f.write(block.constData(), qMin<qint64>(block.size(), size - written)) < 0)
            return false;
    }
    return true;
}

// Waits with no timeout and succeeds only on a normal exit with code 0. The child's stderr is
// forwarded to this process, and stdout is captured only when out is given.
bool run(const QString &program, const QStringList &args, const QProcessEnvironment &env, QByteArray *out = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// Times start at 1e9 so the first round's qMin always replaces them; the peak starts at 0 for
// qMax.
struct Figures {
    double curlSeconds = 1e9;
    double rawSeconds = 1e9;
    double fullSeconds = 1e9;
    long peakKiB = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The benchmark re-runs itself with --child, so each download gets a fresh process whose peak
    // memory belongs to that one download.
    if (args.value(0) == QLatin1String("--child"))
        return runChild(args.mid(1));
    // This is set before the environment is captured at the line below, so every process started
    // later inherits it.
    if (qEnvironmentVariableIsEmpty("SOURCE_DIR"))
        qputenv("SOURCE_DIR", BENCH_SOURCE_DIR);
    QList<qint64> sizes;
    // Each argument is a size in MiB; an argument that is not a number gives 0 bytes.
    for (const QString &a : args)
        sizes << a.toLongLong() * 1024 * 1024;
    if (sizes.isEmpty())
        sizes = {64LL << 20, 512LL << 20};

    // The temporary folder is removed when main returns, early error returns included.
    QTemporaryDir work;
    const QString served = work.filePath(QStringLiteral("served"));
    const QString down = work.filePath(QStringLiteral("down"));
    QDir().mkpath(served);
    QDir().mkpath(down);
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment childEnv = env;
    // Only children get this TMPDIR, so their downloads go to "down" and not to the system's
    // temporary folder.
    childEnv.insert(QStringLiteral("TMPDIR"), down);
    const QString pub = work.filePath(QStringLiteral("bench.pub"));
    const QString key = work.filePath(QStringLiteral("bench.key"));
    // -W makes a key pair without a password, once for all sizes.
    if (!run(QStringLiteral("minisign"),
             {QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), pub, QStringLiteral("-s"), key}, env)) {
        std::fprintf(stderr, "minisign -G failed\n");
        return 1;
    }

    TestServer http(QStringLiteral("http_server.py"), {served, QStringLiteral("--limit"), QStringLiteral("3600")});
    TestServer ftp(QStringLiteral("ftp_server.py"),
                   {served, QStringLiteral("--user"), kUser, QStringLiteral("--password"), kPassword,
                    QStringLiteral("--limit"), QStringLiteral("3600")});
    // A port of zero means that server did not start.
    if (!http.Port() || !ftp.Port()) {
        std::fprintf(stderr, "the loopback servers did not start\n");
        return 1;
    }

    // The column widths match the row format printed after the rounds.
    std::printf("%-5s %-5s %10s %14s %6s %15s %6s %13s\n", "MiB", "proto", "curl MB/s", "transfer MB/s", "ratio",
                "download MB/s", "ratio", "peak RSS KiB");
    for (const qint64 size : sizes) {
        const QString file = QDir(served).filePath(QStringLiteral("package.bin"));
        // Each size gets a new package and signature; minisign writes the signature next to the
        // file with ".minisig" added.
        if (!makeFile(file, size)
            || !run(QStringLiteral("minisign"),
                    {QStringLiteral("-S"), QStringLiteral("-s"), key, QStringLiteral("-t"),
                     PackageClaim(QStringLiteral("package.bin"), kRelease), QStringLiteral("-m"), file},
                    env)) {
            std::fprintf(stderr, "cannot make the package\n");
            return 1;
        }
        for (const bool isFtp : {false, true}) {
            const QString curlOut = QDir(down).filePath(QStringLiteral("curl.bin"));
            const QStringList curlArgs =
                isFtp ? QStringList{QStringLiteral("-s"),
                                    QStringLiteral("-S"),
                                    QStringLiteral("-w"),
                                    QStringLiteral("%{time_total}"),
                                    QStringLiteral("--ftp-port"),
                                    QStringLiteral("-"),
                                    QStringLiteral("--disable-eprt"),
                                    QStringLiteral("-u"),
                                    kUser + u':' + kPassword,
                                    QStringLiteral("-o"),
                                    curlOut,
                                    QStringLiteral("ftp://127.0.0.1:%1/package.bin").arg(ftp.Port())}
                      : QStringList{QStringLiteral("-s"),
                                    QStringLiteral("-S"),
                                    QStringLiteral("-w"),
                                    QStringLiteral("%{time_total}"),
                                    QStringLiteral("-o"),
                                    curlOut,
                                    http.HttpUrl(QStringLiteral("/package.bin"))};
            // For FTP the port follows the path after a colon, the form the raw branch splits; for
            // HTTP the host argument is empty.
            const QStringList childArgs =
                isFtp ? QStringList{QStringLiteral("ftp"),
                                    QStringLiteral("ftp://%1:%2@127.0.0.1/package.bin:%3")
                                        .arg(kUser, kPassword)
                                        .arg(ftp.Port()),
                                    QStringLiteral("127.0.0.1"), pub}
                      : QStringList{QStringLiteral("http"), http.HttpUrl(QStringLiteral("/package.bin")),
                                    QStringLiteral(""), pub};
            Figures f;
            // Best of three, in turn, so that no side gains from a warmer cache.
            for (int round = 0; round < 3; ++round) {
                QByteArray out;
                if (!run(QStringLiteral("curl"), curlArgs, env, &out)) {
                    std::fprintf(stderr, "curl failed\n");
                    return 1;
                }
                // curl prints -w "%{time_total}" in seconds on stdout; trimmed() makes it parse as
                // a number.
                f.curlSeconds = qMin(f.curlSeconds, out.trimmed().toDouble());
                QFile::remove(curlOut);
                for (const char *mode : {"raw", "full"}) {
                    if (!run(app.applicationFilePath(),
                             QStringList{QStringLiteral("--child"), QLatin1String(mode)} + childArgs, childEnv, &out)) {
                        std::fprintf(stderr, "the download failed\n");
                        return 1;
                    }
                    const QList<QByteArray> v = out.trimmed().split(' ');
                    // Picks which best time this mode updates.
                    double &seconds = QByteArray(mode) == "raw" ? f.rawSeconds : f.fullSeconds;
                    seconds = qMin(seconds, v.value(0).toDouble());
                    // Peak memory is taken only from whole downloads, the largest over the three
                    // rounds.
                    if (QByteArray(mode) == "full")
                        f.peakKiB = qMax(f.peakKiB, v.value(1).toLong());
                }
            }
            // Throughput is in decimal MB while the first column is MiB. For example, 64 MiB is
            // about 67.1 MB, and 0.1 s gives 671 MB/s. A ratio above 1 means faster than curl.
            const double mb = size / 1e6;
            std::printf("%-5lld %-5s %10.0f %14.0f %6.2f %15.0f %6.2f %13ld\n", size >> 20, isFtp ? "ftp" : "http",
                        mb / f.curlSeconds, mb / f.rawSeconds, f.curlSeconds / f.rawSeconds, mb / f.fullSeconds,
                        f.curlSeconds / f.fullSeconds, f.peakKiB);
            // Each row is flushed as soon as it is printed, so results show up during long runs.
            std::fflush(stdout);
        }
        // The served package and its signature go before the next size is written.
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".minisig"));
    }
    return 0;
}
