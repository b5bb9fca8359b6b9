#pragma once

#include "platform/net/CurlTransfer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class MinisignVerifier;
class QTemporaryFile;

// All network traffic of the updater: the list files as text, and the
// package over HTTP or FTP (active mode) into the temporary folder, checked
// against its minisign signature and then opened with the desktop's opener.
// Every call blocks its caller while the event loop goes on, so the window
// repaints, the gauge moves and BreakOff can be called from a Cancel button.
// No call ever reports or keeps a password of an address.
class TRenovaTransfer : public QObject
{
    Q_OBJECT

public:
    explicit TRenovaTransfer(QObject *parent = nullptr);

    // The publisher's key (text of a minisign public key); the build
    // setting unless a caller sets another.
    void SetPublicKey(const QString &publicKey);

    // The body of the reply to a GET of url, decoded by the ANSI text rule;
    // false when the request cannot be carried out or the reply is larger
    // than a list file can be.
    bool FetchText(const QString &url, QString &text);
    // True when the package of url (fetched from host when url begins with
    // "/") was received, its signature verified and the file opened.
    bool DownloadHttp(const QString &url, const QString &host);
    // The same over FTP: the server is host; user, password, port,
    // directory and file name come from url.
    bool DownloadFtp(const QString &url, const QString &host);

    // Breaks off a running package transfer and returns true; false when
    // none runs. A list fetch is not broken off.
    bool BreakOff();
    bool IsDownloading() const;

    // Why the last call failed.
    QString LastError() const { return m_lastError; }
    // The local file of the last package download.
    QString LocalFile() const { return m_localFile; }

signals:
    // After each block of a package: bytes received so far, and the size
    // announced (HTTP: Content-Length; FTP: the reply to RETR), 0 when none.
    void HttpPacketRecvd(qint64 progress, qint64 maxValue);
    void FtpPacketRecvd(qint64 progress, qint64 maxValue);

private:
    bool fail(const QString &message);
    bool finishPackage(MinisignVerifier &verifier, bool hashedAsReceived, const QByteArray &signature,
                       QTemporaryFile &partial, const QString &local);

    CurlTransfer NMHTTP;
    CurlTransfer nmhttpDownload;
    CurlTransfer NMFTP;
    QString m_publicKey;
    QString m_lastError;
    QString m_localFile;
};
