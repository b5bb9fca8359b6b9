#include "renova/TRenovaTransfer.h"

#include "platform/error/AppError.h"
#include "platform/sign/MinisignVerifier.h"
#include "platform/text/AnsiText.h"
#include "platform/text/BlankText.h"
#include "platform/ui/TShell.h"
#include "renova/RenovaBuildSettings.h"
#include "renova/RenovaCommU.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

namespace {

// A list file is small; a reply beyond this is not one and is not kept.
constexpr qint64 kMaxListSize = 4 * 1024 * 1024;
constexpr qint64 kMaxSignatureSize = 64 * 1024;

// The package must land in the temporary folder itself, under a name of its own.
bool isSafeLocalName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':') && !name.contains(QChar(0));
}

// Text that goes into an FTP command must not be able to end it early.
bool hasControlCharacter(const QString &text)
{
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
    if (url.startsWith(QLatin1String("//")))
        full = QStringLiteral("http:") + url;
    else if (url.startsWith(u'/'))
        full = QStringLiteral("http://") + host + url;
    else if (scheme.match(url).hasMatch())
        full = url;
    else
        full = QStringLiteral("http://") + url;
    const QUrl parsed(full, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        throw AppError(QStringLiteral("The address names no valid server."));
    return parsed.toEncoded();
}

QByteArray fetchBytes(CurlTransfer &transfer, CurlTransfer::Request request, qint64 limit)
{
    request.maxBodySize = limit;
    QByteArray body;
    transfer.Run(request, [&](QByteArrayView block) {
        if (body.size() + block.size() > limit)
            throw AppError(QStringLiteral("The reply is larger than expected."));
        body.append(block);
        return true;
    });
    return body;
}

void writeBlock(QFile &file, QByteArrayView block)
{
    if (file.write(block.data(), block.size()) != block.size())
        throw AppError(QStringLiteral("The package cannot be written to the temporary folder."));
}

} // namespace

TRenovaTransfer::TRenovaTransfer(QObject *parent)
    : QObject(parent), m_publicKey(QString::fromUtf8(kRenovaPublicKey))
{
}

void TRenovaTransfer::SetPublicKey(const QString &publicKey)
{
    m_publicKey = publicKey;
}

bool TRenovaTransfer::fail(const QString &message)
{
    m_lastError = message;
    return false;
}

bool TRenovaTransfer::BreakOff()
{
    if (nmhttpDownload.IsRunning()) {
        nmhttpDownload.Abort();
        return true;
    }
    if (NMFTP.IsRunning()) {
        NMFTP.Abort();
        return true;
    }
    return false;
}

bool TRenovaTransfer::IsDownloading() const
{
    return nmhttpDownload.IsRunning() || NMFTP.IsRunning();
}

bool TRenovaTransfer::FetchText(const QString &url, QString &text)
{
    m_lastError.clear();
    try {
        CurlTransfer::Request request;
        request.url = httpRequestUrl(url, QString());
        text = DecodeAnsiText(fetchBytes(NMHTTP, request, kMaxListSize));
        return true;
    } catch (const AppError &e) {
        return fail(e.message());
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

bool TRenovaTransfer::DownloadHttp(const QString &url, const QString &host)
{
    m_lastError.clear();
    m_localFile.clear();
    try {
        const QString name = UrlLastSegment(url);
        if (!isSafeLocalName(name))
            return fail(QStringLiteral("The address names no file that can be saved."));
        const QString local = TrimBlank(QDir::tempPath()) + u'/' + name;

        CurlTransfer::Request request;
        request.url = httpRequestUrl(url + QStringLiteral(".minisig"), host);
        const QByteArray signature = fetchBytes(nmhttpDownload, request, kMaxSignatureSize);

        MinisignVerifier verifier(m_publicKey);
        const bool hashAsReceived = verifier.BeginData(signature);

        request.url = httpRequestUrl(url, host);
        QTemporaryFile partial(local + QStringLiteral(".XXXXXX.part"));
        if (!partial.open())
            return fail(QStringLiteral("The package cannot be written to the temporary folder."));
        qint64 received = 0;
        nmhttpDownload.Run(request, [&](QByteArrayView block) {
            writeBlock(partial, block);
            if (hashAsReceived)
                verifier.AddData(block);
            received += block.size();
            emit HttpPacketRecvd(received, qMax<qint64>(0, nmhttpDownload.AnnouncedSize()));
            return true;
        });
        return finishPackage(verifier, hashAsReceived, signature, partial, local);
    } catch (const AppError &e) {
        return fail(e.message());
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

bool TRenovaTransfer::DownloadFtp(const QString &url, const QString &host)
{
    m_lastError.clear();
    m_localFile.clear();
    try {
        bool isNumber = false;
        const int port = UrlPort(url).toInt(&isNumber, 10);
        if (!isNumber || port < 1 || port > 65535)
            return fail(QStringLiteral("The port of the address is not a number."));
        const QString user = UrlUserName(url);
        const QString password = UrlPassword(url);
        const QString directory = UrlDirectory(url);
        const QString name = UrlFileName(url);
        if (!isSafeLocalName(name))
            return fail(QStringLiteral("The address names no file that can be saved."));
        if (hasControlCharacter(user) || hasControlCharacter(password) || hasControlCharacter(directory)
            || hasControlCharacter(name))
            return fail(QStringLiteral("The address holds control characters."));
        const QString local = TrimBlank(QDir::tempPath()) + u'/' + name;

        QUrl address;
        address.setScheme(QStringLiteral("ftp"));
        address.setHost(host);
        address.setPort(port);
        if (!address.isValid() || address.host().isEmpty())
            return fail(QStringLiteral("The server of the version is not a valid host name."));

        // Log in, go to the root, then to the whole directory in one change;
        // the file is then retrieved by its name in binary type.
        CurlTransfer::Request request;
        request.protocols = "ftp";
        request.userName = user;
        request.password = password;
        request.ftpActive = true;
        request.ftpCommands.append("CWD /");
        if (!directory.isEmpty())
            request.ftpCommands.append("CWD " + directory.toUtf8());

        address.setPath(u'/' + name + QStringLiteral(".minisig"), QUrl::DecodedMode);
        request.url = address.toEncoded();
        const QByteArray signature = fetchBytes(NMFTP, request, kMaxSignatureSize);

        MinisignVerifier verifier(m_publicKey);
        const bool hashAsReceived = verifier.BeginData(signature);

        address.setPath(u'/' + name, QUrl::DecodedMode);
        request.url = address.toEncoded();
        QTemporaryFile partial(local + QStringLiteral(".XXXXXX.part"));
        if (!partial.open())
            return fail(QStringLiteral("The package cannot be written to the temporary folder."));
        static const QRegularExpression announced(QStringLiteral("(\\d+)\\s*bytes"),
                                                  QRegularExpression::CaseInsensitiveOption);
        qint64 received = 0;
        qint64 maxValue = 0;
        NMFTP.Run(
            request,
            [&](QByteArrayView block) {
                writeBlock(partial, block);
                if (hashAsReceived)
                    verifier.AddData(block);
                received += block.size();
                emit FtpPacketRecvd(received, maxValue);
                return true;
            },
            [&](QByteArrayView line) {
                // The preliminary reply (1xx) is the server's answer to RETR.
                if (!line.startsWith('1'))
                    return;
                const QRegularExpressionMatch match = announced.match(QString::fromLatin1(line));
                if (match.hasMatch())
                    maxValue = match.captured(1).toLongLong();
            });
        return finishPackage(verifier, hashAsReceived, signature, partial, local);
    } catch (const AppError &e) {
        return fail(e.message());
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

// The package is opened only when its signature verifies; only then does it
// take the package's name, so a broken or forged transfer never replaces an
// earlier file of that name. A prehashed signature was fed the blocks as they
// arrived; a plain one is checked against the file.
bool TRenovaTransfer::finishPackage(MinisignVerifier &verifier, bool hashedAsReceived, const QByteArray &signature,
                                    QTemporaryFile &partial, const QString &local)
{
    if (!partial.flush())
        return fail(QStringLiteral("The package cannot be written to the temporary folder."));
    partial.close();
    if (hashedAsReceived)
        verifier.FinishData();
    else
        verifier.VerifyFile(partial.fileName(), signature);
    if (std::rename(QFile::encodeName(partial.fileName()).constData(), QFile::encodeName(local).constData()) != 0)
        return fail(QStringLiteral("The package cannot be written to the temporary folder."));
    partial.setAutoRemove(false);
    m_localFile = local;
    TShell::Open(local);
    return true;
}
