#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// One HTTP or FTP transfer at a time with libcurl. Run blocks the thread
// that calls it, so it is meant for a worker thread (see RunOnWorker). The
// request's breakOff flag may be set from any thread; it ends the transfer
// within about a second, even while curl waits for a reply of the server.
class CurlTransfer
{
public:
    struct Request {
        QByteArray url;                      // percent-encoded
        QByteArray protocols = "http,https"; // allowed for the address and any redirection
        int maxRedirects = 10;
        // Making a connection (FTP: also the server's data connection back
        // to us) is limited to this.
        int connectTimeoutSeconds = 30;
        // The longest the server may stay silent: no byte of data, header or
        // reply line for this long fails the transfer. A transfer that goes
        // on, however long, is never failed for its length.
        int responseTimeoutSeconds = 30;
        qint64 maxBodySize = -1; // a larger reply fails; -1: no limit
        // FTP: empty user name logs in anonymously. Never part of any message.
        QString userName;
        QString password;
        bool ftpActive = false; // the server connects back for the data
        // FTP: commands sent after login, before the transfer; the file is
        // then retrieved by the URL's path without any change of directory.
        QList<QByteArray> ftpCommands;
        // Set from any thread to break the transfer off; also when set
        // before Run, which then fails at once.
        const std::atomic_bool *breakOff = nullptr;
    };

    // Receives each block of the body as it arrives; false ends the
    // transfer as failed. Runs on the thread that called Run.
    using DataSink = std::function<bool(QByteArrayView block)>;
    // Receives each header line of an HTTP reply, or each reply line of an
    // FTP server, without its line end. Runs on the thread that called Run.
    using LineHandler = std::function<void(QByteArrayView line)>;

    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer &) = delete;
    CurlTransfer &operator=(const CurlTransfer &) = delete;

    // Carries the request out. Throws AppError when the transfer cannot be
    // made, fails, is refused by the sink or is broken off.
    void Run(const Request &request, const DataSink &sink, const LineHandler &lines = {});

    // From the sink or the line handler: the body size the reply
    // announced, -1 when none.
    qint64 AnnouncedSize() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
