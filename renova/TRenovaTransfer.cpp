/*
 * Fetches the updater's lists and packages on a worker thread while the window's event loop keeps
 * running. FetchText hands a list's decoded text to a reader. DownloadHttp and DownloadFtp go
 * through download, which resets the shared state, runs the job on the worker and turns any
 * exception into m_lastError and an empty result. Both package paths meet in receivePackage:
 * signature first, then the package streamed into a temporary file beside its final name, checked
 * against the claim and renamed into place. Break-off flags are set from the event loop, and
 * progress crosses back through one queued call at a time.
 */
#include "renova/TRenovaTransfer.h"

#include "platform/error/AppError.h"
#include "platform/error/LogCategories.h"
#include "platform/net/RunOnWorker.h"
#include "platform/sign/MinisignVerifier.h"
#include "platform/text/AnsiText.h"
#include "renova/RenovaBuildSettings.h"
#include "renova/RenovaCommU.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTemporaryFile>
#include <QUrl>

#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A list file is small; a reply beyond this is not one and is not kept.
constexpr qint64 kMaxListSize = 4 * 1024 * 1024;
// A detached signature is small, so a larger reply is refused before any verifying starts.
constexpr qint64 kMaxSignatureSize = 64 * 1024;

// The package must land in the temporary folder itself, under a name of its own.
bool isSafeLocalName(const QString &name)
{
    // Rejects names that are empty, name the folder itself or its parent, or hold a path
    // separator, a drive colon or NUL.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
           && !name.contains(u'\\') && !name.contains(u':') && !name.contains(QChar(0));
}

// Text that goes into an FTP command must not be able to end it early.
bool hasControlCharacter(const QString &text)
{
    // Any character below 32 or DEL counts, tab, CR and LF included.
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    }
    return false;
}

// The address to request over HTTP. One beginning with "/" names no host
// and is fetched from host; one without a scheme is an HTTP address.
QByteArray httpRequestUrl(const QString &url, const QString &host)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    QString full;
    // "//" is a scheme-relative address and gets "http:". This test must come before the single
    // "/" test, which would also match it.
    if (url.startsWith(QLatin1String("//")))
        full = QStringLiteral("http:") + url;
    else if (url.startsWith(u'/'))
        full = QStringLiteral("http://") + host + url;
    else if (scheme.match(url).hasMatch())
        full = url;
    else
        full = QStringLiteral("http://") + url;
    // TolerantMode accepts loose characters and toEncoded percent-encodes them. An address that
    // still has no host is refused.
    const QUrl parsed(full, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        throw AppError(QStringLiteral("The address names no valid server."));
    return parsed.toEncoded();
}

QByteArray fetchBytes(CurlTransfer &transfer, CurlTransfer::Request request, qint64 limit)
{
    // The cap is handed to the transfer and also checked block by block below, so the body itself
    // never grows past limit.
    request.maxBodySize = limit;
    QByteArray body;
    transfer.Run(request, [&](QByteArrayView block) {
        // A block that would pass the limit throws instead of being appended.
        if (body.size() + block.size() > limit)
            throw AppError(QStringLiteral("The reply is larger than expected."));
        body.append(block);
        return true;
    });
    return body;
}

void writeBlock(QFile &file, QByteArrayView block)
{
    // A short write, such as on a full disk, ends the download instead of leaving a cut file.
    if (file.write(block.data(), block.size()) != block.size())
        throw AppError(QStringLiteral("The package cannot be written to the temporary folder."));
}

QString localPath(const QString &name)
{
    if (!isSafeLocalName(name))
        throw AppError(QStringLiteral("The address names no file that can be saved."));
    return TRenovaTransfer::PackageFolder() + u'/' + name;
}

// Makes the folder path (mode 0700) unless it exists.
void makePrivateFolder(const QString &path)
{
    // EEXIST counts as success even if path is not a folder; PackageFolder checks the final folder
    // with lstat afterwards.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        throw AppError(QStringLiteral("The package folder %1 cannot be made: %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

// The built-in key is used unless SetPublicKey replaces it before a download.
TRenovaTransfer::TRenovaTransfer(QObject *parent) : QObject(parent), m_publicKey(QString::fromUtf8(kRenovaPublicKey)) {}

TRenovaTransfer::~TRenovaTransfer() = default;

void TRenovaTransfer::SetPublicKey(const QString &publicKey)
{
    m_publicKey = publicKey;
}

bool TRenovaTransfer::BreakOff()
{
    // Only a running download is broken off, and the result tells the caller whether there was
    // one.
    if (!m_downloading)
        return false;
    m_breakOff = true;
    return true;
}

void TRenovaTransfer::BreakOffAll()
{
    // Sets both flags without checking, so a list fetch and a download running now both stop.
    // FetchText and download each clear their own flag when they start.
    m_breakOff = true;
    m_listBreakOff = true;
}

QString TRenovaTransfer::PackageFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Without a writable cache location there is nowhere to put packages, so this throws rather
    // than falling back.
    if (cache.isEmpty() || !QDir().mkpath(cache))
        throw AppError(QStringLiteral("The cache folder %1 cannot be made.").arg(cache));
    const QString renova = cache + QStringLiteral("/renova");
    const QString folder = renova + QStringLiteral("/packages");
    makePrivateFolder(renova);
    makePrivateFolder(folder);
    // Not followed if it is a link: the folder itself must be this user's.
    struct stat info = {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid())
        throw AppError(QStringLiteral("The package folder %1 is not a folder of this user's.").arg(folder));
    // Any group or other permission bit is removed by setting 0700; a folder that is already
    // private is left alone.
    if ((info.st_mode & 077) != 0 && ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        throw AppError(QStringLiteral("The package folder %1 cannot be made private.").arg(folder));
    return folder;
}

bool TRenovaTransfer::FetchText(const QString &url, const TextReader &read)
{
    m_lastError.clear();
    // Cleared on each call, so a BreakOffAll from before this fetch does not stop it.
    m_listBreakOff = false;
    try {
        RunOnWorker(
            [&] {
                CurlTransfer::Request request;
                request.url = httpRequestUrl(url, QString());
                request.breakOff = &m_listBreakOff;
                // The reader is called on the worker thread with the text already decoded.
                read(DecodeAnsiText(fetchBytes(NMHTTP, request, kMaxListSize)));
            },
            m_listBreakOff);
        return true;
    } catch (const std::exception &e) {
        m_lastError = QString::fromUtf8(e.what());
        qCWarning(lcNet, "List not fetched: %s", qUtf8Printable(m_lastError));
        return false;
    }
}

std::optional<QString> TRenovaTransfer::DownloadHttp(const QString &url, const QString &host, const QDate &releaseDate)
{
    return download(Protocol::Http, [&] {
        // The claim names the file as the address's last segment, the same name localPath saves it
        // under.
        const QString claim = PackageClaim(UrlLastSegment(url), releaseDate);
        return httpPackage(url, host, claim);
    });
}

std::optional<QString> TRenovaTransfer::DownloadFtp(const QString &url, const QString &host, const QDate &releaseDate)
{
    return download(Protocol::Ftp, [&] {
        // FTP names the file by UrlFileName, the part before any port, which is also the local
        // name ftpPackage uses.
        const QString claim = PackageClaim(UrlFileName(url), releaseDate);
        return ftpPackage(url, host, claim);
    });
}

std::optional<QString> TRenovaTransfer::download(Protocol protocol, const std::function<QString()> &job)
{
    // One download at a time, because the progress figures, m_protocol and m_breakOff are shared
    // by all downloads.
    if (m_downloading)
        throw AppError(QStringLiteral("Another package is being downloaded."));
    m_lastError.clear();
    // Restores m_downloading to false however download is left, including by a throw.
    const QScopedValueRollback<bool> downloading(m_downloading, true);
    m_protocol = protocol;
    m_breakOff = false;
    m_progress = 0;
    m_maxValue = 0;
    // Clears any notice left over from before, so the first block of this download posts a fresh
    // one.
    m_progressPending = false;
    QString local;
    try {
        RunOnWorker([&] { local = job(); }, m_breakOff);
    } catch (const std::exception &e) {
        m_lastError = QString::fromUtf8(e.what());
    }
    // Delivers a notice the worker posted that the window has not yet handled, so the last figures
    // arrive before the result. The queued call that follows then finds nothing pending.
    emitProgress();
    if (!m_lastError.isEmpty()) {
        qCWarning(lcNet, "Package not downloaded: %s", qUtf8Printable(m_lastError));
        return std::nullopt;
    }
    return local;
}

QString TRenovaTransfer::httpPackage(const QString &url, const QString &host, const QString &claim)
{
    // The local name is checked before anything is fetched.
    const QString local = localPath(UrlLastSegment(url));
    CurlTransfer::Request request;
    request.breakOff = &m_breakOff;
    // The signature's address is the package's address with ".minisig" appended, and both are
    // resolved against host in the same way.
    request.url = httpRequestUrl(url + QStringLiteral(".minisig"), host);
    return receivePackage(nmhttpDownload, request, httpRequestUrl(url, host), local, claim);
}

QString TRenovaTransfer::ftpPackage(const QString &url, const QString &host, const QString &claim)
{
    bool isNumber = false;
    const int port = UrlPort(url).toInt(&isNumber, 10);
    // The port must be a whole number from 1 to 65535. The default "21" that UrlPort gives when
    // the address has no port passes.
    if (!isNumber || port < 1 || port > 65535)
        throw AppError(QStringLiteral("The port of the address is not a number."));
    const QString user = UrlUserName(url);
    const QString password = UrlPassword(url);
    const QString directory = UrlDirectory(url);
    const QString name = UrlFileName(url);
    const QString local = localPath(name);
    if (hasControlCharacter(user) || hasControlCharacter(password) || hasControlCharacter(directory)
        || hasControlCharacter(name))
        throw AppError(QStringLiteral("The address holds control characters."));

    QUrl address;
    address.setScheme(QStringLiteral("ftp"));
    // The server comes from host, not from the address. The address gives only the port, the
    // login, the directory and the name.
    address.setHost(host);
    address.setPort(port);
    if (!address.isValid() || address.host().isEmpty())
        throw AppError(QStringLiteral("The server of the version is not a valid host name."));

    // Log in, go to the root, then to the whole directory in one change;
    // the file is then retrieved by its name in binary type.
    CurlTransfer::Request request;
    request.breakOff = &m_breakOff;
    request.protocols = "ftp";
    request.userName = user;
    request.password = password;
    request.ftpActive = true;
    // "CWD /" comes first, so the directory is taken from the root whatever folder the login
    // starts in.
    request.ftpCommands.append("CWD /");
    if (!directory.isEmpty())
        request.ftpCommands.append("CWD " + directory.toUtf8());

    // The path is set in decoded form, so QUrl encodes the name itself. The signature and the
    // package share the host and the commands.
    address.setPath(u'/' + name + QStringLiteral(".minisig"), QUrl::DecodedMode);
    request.url = address.toEncoded();
    address.setPath(u'/' + name, QUrl::DecodedMode);
    return receivePackage(NMFTP, request, address.toEncoded(), local, claim);
}

// Runs on the worker. The signature comes first, so the package can be
// hashed as it arrives; only the prehashed form is taken, which never needs
// the package in memory or read a second time. The package takes its name
// only when its signature verifies and names this package and release, so a
// broken, forged or replayed transfer never replaces an earlier file.
QString TRenovaTransfer::receivePackage(CurlTransfer &transfer, CurlTransfer::Request request,
                                        const QByteArray &packageUrl, const QString &local, const QString &claim)
{
    // The signature is fetched in full, under its cap, before the package is requested, so the
    // verifier can hash the package while it streams.
    const QByteArray signature = fetchBytes(transfer, request, kMaxSignatureSize);
    MinisignVerifier verifier(m_publicKey);
    verifier.BeginData(signature);

    request.url = packageUrl;
    // Replaces the signature's cap for the package request.
    request.maxBodySize = -1;
    // The partial file sits in the package folder beside local, so the final rename stays within
    // one folder, and an unfinished file never carries the package's name.
    QTemporaryFile partial(local + QStringLiteral(".XXXXXX.part"));
    if (!partial.open())
        throw AppError(QStringLiteral("The package cannot be written to the temporary folder."));
    static const QRegularExpression announced(QStringLiteral("(\\d+)\\s*bytes"),
                                              QRegularExpression::CaseInsensitiveOption);
    qint64 received = 0;
    transfer.Run(
        request,
        [&](QByteArrayView block) {
            // Each block is written, hashed and counted in that order, so the file and the hash
            // see the same bytes.
            writeBlock(partial, block);
            verifier.AddData(block);
            received += block.size();
            if (m_protocol == Protocol::Http)
                m_maxValue = qMax<qint64>(0, transfer.AnnouncedSize());
            reportProgress(received, m_maxValue);
            return true;
        },
        [&](QByteArrayView line) {
            // FTP: the preliminary reply (1xx) is the server's answer to RETR.
            if (m_protocol != Protocol::Ftp || !line.startsWith('1'))
                return;
            // For a reply such as "150 Opening data connection for f.zip (1234 bytes)", this gives
            // 1234.
            const QRegularExpressionMatch match = announced.match(QString::fromLatin1(line));
            if (match.hasMatch())
                m_maxValue = match.captured(1).toLongLong();
        });

    // Write errors that only show when the file is flushed fail the download before the signature
    // is checked.
    if (!partial.flush())
        throw AppError(QStringLiteral("The package cannot be written to the temporary folder."));
    partial.close();
    // Only a FinishData result exactly equal to the claim lets the package take its name.
    if (verifier.FinishData() != claim)
        throw AppError(QStringLiteral("The signature names another package or release than the one chosen."));
    // rename replaces any earlier file named local in one step.
    if (std::rename(QFile::encodeName(partial.fileName()).constData(), QFile::encodeName(local).constData()) != 0)
        throw AppError(QStringLiteral("The package cannot be written to the temporary folder."));
    // Turned off only after the rename succeeds. On any earlier throw, the partial file is removed
    // when partial goes out of scope.
    partial.setAutoRemove(false);
    return local;
}

// Runs on the worker: one notice at a time waits for the window, carrying
// the latest figures when it is handled.
void TRenovaTransfer::reportProgress(qint64 progress, qint64 maxValue)
{
    m_progress = progress;
    m_maxValue = maxValue;
    // Only the call that turns the flag from false to true posts emitProgress. Later blocks just
    // update the figures, which the pending call reads when it runs.
    if (!m_progressPending.exchange(true))
        QMetaObject::invokeMethod(this, &TRenovaTransfer::emitProgress, Qt::QueuedConnection);
}

void TRenovaTransfer::emitProgress()
{
    // Clears the flag before emitting, so a block that arrives during the emit posts a new notice.
    if (!m_progressPending.exchange(false))
        return;
    if (m_protocol == Protocol::Http)
        emit HttpPacketRecvd(m_progress, m_maxValue);
    else
        emit FtpPacketRecvd(m_progress, m_maxValue);
}
