#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// One HTTP or FTP transfer at a time on libcurl's multi interface, driven
// from the Qt event loop by socket notifiers and a timer. Run blocks its
// caller in a nested event loop, so the window keeps painting and handling
// input (a Cancel button calls Abort) while the transfer goes on.
class CurlTransfer : public QObject
{
    Q_OBJECT

public:
    struct Request {
        QByteArray url;                 // percent-encoded
        QByteArray protocols = "http,https"; // allowed for the address and any redirection
        int maxRedirects = 10;
        // Only making a connection is timed (FTP: also the server's data
        // connection back to us); a transfer that is alive never is.
        int connectTimeoutSeconds = 30;
        qint64 maxBodySize = -1;        // a larger reply fails; -1: no limit
        // FTP: empty user name logs in anonymously. Never part of any message.
        QString userName;
        QString password;
        bool ftpActive = false;         // the server connects back for the data
        // FTP: commands sent after login, before the transfer; the file is
        // then retrieved by the URL's path without any change of directory.
        QList<QByteArray> ftpCommands;
    };

    // Receives each block of the body as it arrives; false ends the
    // transfer as failed.
    using DataSink = std::function<bool(QByteArrayView block)>;
    // Receives each header line of an HTTP reply, or each reply line of an
    // FTP server, without its line end.
    using LineHandler = std::function<void(QByteArrayView line)>;

    explicit CurlTransfer(QObject *parent = nullptr);
    ~CurlTransfer() override;

    // Carries the request out. Throws AppError when the transfer cannot be
    // made, fails, is refused by the sink or is broken off by Abort.
    void Run(const Request &request, const DataSink &sink, const LineHandler &lines = {});

    bool IsRunning() const;
    // Breaks the running transfer off (Run then throws); nothing otherwise.
    void Abort();
    // While running: the body size the reply announced, -1 when none.
    qint64 AnnouncedSize() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
