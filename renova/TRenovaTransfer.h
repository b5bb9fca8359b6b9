#pragma once

#include "platform/net/CurlTransfer.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

class QTemporaryFile;

// All network traffic of the updater: the list files as text, and the
// package over HTTP or FTP (active mode) into the user's own package folder
// (PackageFolder), checked against its minisign signature. The transfers, the reading of a list and
// the check all run on a worker thread; each call blocks its caller while
// the caller's event loop goes on, so the window repaints, the gauge moves
// and BreakOff can be called from a Cancel button.
// No call ever reports or keeps a password of an address.
class TRenovaTransfer : public QObject
{
    Q_OBJECT

public:
    // Reads the text of a list file; runs on the worker.
    using TextReader = std::function<void(const QString &text)>;

    explicit TRenovaTransfer(QObject *parent = nullptr);
    ~TRenovaTransfer() override;

    // The publisher's key (text of a minisign public key); the build
    // setting unless a caller sets another.
    void SetPublicKey(const QString &publicKey);

    // Fetches url with a GET and hands the body, decoded by the ANSI text
    // rule, to read. False when the request cannot be carried out, the
    // reply is larger than a list file can be, or read throws.
    bool FetchText(const QString &url, const TextReader &read);
    // The package of url (fetched from host when url begins with "/") in
    // the package folder, once its signature has verified and names the
    // package's file name and releaseDate; nothing when it failed.
    std::optional<QString> DownloadHttp(const QString &url, const QString &host, const QDate &releaseDate);
    // The same over FTP: the server is host; user, password, port,
    // directory and file name come from url.
    std::optional<QString> DownloadFtp(const QString &url, const QString &host, const QDate &releaseDate);

    // Breaks off a running package download and returns true; false when
    // none runs. A list fetch is not broken off.
    bool BreakOff();
    // Breaks off whatever runs, a list fetch too: the program is ending.
    void BreakOffAll();
    bool IsDownloading() const { return m_downloading; }

    // Why the last call failed.
    QString LastError() const { return m_lastError; }

    // Where packages are downloaded to: the folder renova/packages of the
    // user's cache folder ($XDG_CACHE_HOME, else ~/.cache), made with mode
    // 0700 when missing. A shared temporary folder would let another user
    // take the package's name first, or swap the file before it is opened.
    // Throws AppError when the folder cannot be made, or is not a folder
    // that belongs to this user alone.
    static QString PackageFolder();

signals:
    // While a package arrives: bytes received so far, and the size
    // announced (HTTP: Content-Length; FTP: the reply to RETR), 0 when none.
    // Blocks that arrive faster than the window takes them are reported
    // together, by the latest figures.
    void HttpPacketRecvd(qint64 progress, qint64 maxValue);
    void FtpPacketRecvd(qint64 progress, qint64 maxValue);

private:
    enum class Protocol { Http, Ftp };

    std::optional<QString> download(Protocol protocol, const std::function<QString()> &job);
    QString httpPackage(const QString &url, const QString &host, const QString &claim);
    QString ftpPackage(const QString &url, const QString &host, const QString &claim);
    QString receivePackage(CurlTransfer &transfer, CurlTransfer::Request request, const QByteArray &packageUrl,
                           const QString &local, const QString &claim);
    void reportProgress(qint64 progress, qint64 maxValue);
    void emitProgress();

    CurlTransfer NMHTTP;
    CurlTransfer nmhttpDownload;
    CurlTransfer NMFTP;
    QString m_publicKey;
    QString m_lastError;
    bool m_downloading = false;
    Protocol m_protocol = Protocol::Http;
    std::atomic_bool m_breakOff = false;
    std::atomic_bool m_listBreakOff = false;
    std::atomic<qint64> m_progress = 0;
    std::atomic<qint64> m_maxValue = 0;
    std::atomic_bool m_progressPending = false;
};
