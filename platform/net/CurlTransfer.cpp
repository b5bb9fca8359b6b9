#include "platform/net/CurlTransfer.h"

#include "platform/error/AppError.h"

#include <curl/curl.h>

#include <cctype>
#include <chrono>
#include <mutex>

namespace {

void ensureCurlGlobal()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

struct EasyDeleter {
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};

using Clock = std::chrono::steady_clock;

} // namespace

struct CurlTransfer::Private {
    CURL *easy = nullptr;
    DataSink sink;
    LineHandler lines;
    const std::atomic_bool *breakOff = nullptr;
    Clock::duration silenceLimit{};
    Clock::time_point lastHeard;
    bool brokenOff = false;
    bool silent = false;
    QString sinkError;
    // What the server said: whether it said anything, and its last refusal
    // (an FTP reply of class 4 or 5).
    bool heardServer = false;
    QByteArray refusal;
    qint64 received = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // Why a transfer that curl ended with result failed, from what is
    // known for sure. Curl keeps only the first message of a transfer,
    // and an active FTP transfer has one before any real failure ("sa_addr
    // inet_ntop() failed..." from its data connection): the message counts
    // only where the server never spoke.
    QString FailureReason(CURLcode result) const;

    bool breakingOff() const { return breakOff && breakOff->load(); }

    static size_t writeCallback(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Private *>(user);
        const size_t bytes = size * count;
        self->lastHeard = Clock::now();
        self->heardServer = true;
        if (self->breakingOff()) {
            self->brokenOff = true;
            return 0;
        }
        self->received += qint64(bytes);
        try {
            if (!self->sink(QByteArrayView(data, static_cast<qsizetype>(bytes)))) {
                if (self->sinkError.isEmpty())
                    self->sinkError = QStringLiteral("The received data was refused.");
                return 0;
            }
        } catch (const AppError &e) {
            self->sinkError = e.message();
            return 0;
        } catch (...) {
            self->sinkError = QStringLiteral("The received data could not be stored.");
            return 0;
        }
        return bytes;
    }

    static size_t headerCallback(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Private *>(user);
        const size_t bytes = size * count;
        self->lastHeard = Clock::now();
        self->heardServer = true;
        QByteArrayView line(data, static_cast<qsizetype>(bytes));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // An FTP reply: a refusal holds until the server says yes again
        // (its goodbye, 221, is no yes).
        if (line.size() >= 4 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1]))
            && std::isdigit(uchar(line[2])) && (line[3] == ' ' || line[3] == '-')) {
            if (line[0] == '4' || line[0] == '5')
                self->refusal = line.toByteArray();
            else if (!line.startsWith("221"))
                self->refusal.clear();
        }
        if (self->lines) {
            try {
                self->lines(line);
            } catch (...) {
                return 0;
            }
        }
        return bytes;
    }

    // Called by curl at least about once a second, also while it waits for
    // a reply inside one of its own blocking calls (the final reply of an
    // FTP transfer), so breaking off and the silence limit both act there.
    static int progressCallback(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto *self = static_cast<Private *>(user);
        if (self->breakingOff()) {
            self->brokenOff = true;
            return 1;
        }
        if (Clock::now() - self->lastHeard > self->silenceLimit) {
            self->silent = true;
            return 1;
        }
        return 0;
    }
};

QString CurlTransfer::Private::FailureReason(CURLcode result) const
{
    QString reason = QString::fromUtf8(curl_easy_strerror(result));
    if (!refusal.isEmpty()) {
        reason += QStringLiteral(". The server answered: %1").arg(QString::fromUtf8(refusal));
    } else if (result == CURLE_PARTIAL_FILE) {
        curl_off_t announced = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced >= 0)
            reason += QStringLiteral(": %1 of the %2 bytes announced arrived.").arg(received).arg(announced);
        else
            reason += QStringLiteral(": %1 bytes arrived.").arg(received);
    } else if (!heardServer && errorBuffer[0]) {
        reason = QString::fromLocal8Bit(errorBuffer);
    }
    return reason;
}

CurlTransfer::CurlTransfer() : d(std::make_unique<Private>())
{
    ensureCurlGlobal();
}

CurlTransfer::~CurlTransfer() = default;

qint64 CurlTransfer::AnnouncedSize() const
{
    curl_off_t size = -1;
    if (!d->easy || curl_easy_getinfo(d->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK)
        return -1;
    return size;
}

void CurlTransfer::Run(const Request &request, const DataSink &sink, const LineHandler &lines)
{
    if (d->easy)
        throw AppError(QStringLiteral("Another transfer is still running."));
    if (request.breakOff && request.breakOff->load())
        throw AppError(QStringLiteral("The transfer was broken off."));

    std::unique_ptr<CURL, EasyDeleter> easyHandle(curl_easy_init());
    CURL *easy = easyHandle.get();
    if (!easy)
        throw AppError(QStringLiteral("The transfer library cannot be initialised."));
    std::unique_ptr<curl_slist, SlistDeleter> commands;
    for (const QByteArray &command : request.ftpCommands)
        commands.reset(curl_slist_append(commands.release(), command.constData()));

    d->errorBuffer[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, d->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, request.protocols.constData());
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request.protocols.constData());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectTimeoutSeconds));
    // FTP active mode: the server's connection back for the data is held to the same limit.
    curl_easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, 1000L * request.connectTimeoutSeconds);
    // FTP: the wait for each reply to a command.
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(request.responseTimeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    // Each transfer is on a connection of its own, closed (FTP: QUIT) at its end.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    if (request.maxBodySize >= 0)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodySize));
    const QByteArray user = request.userName.toUtf8();
    const QByteArray password = request.password.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
    }
    if (request.ftpActive) {
        curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
        curl_easy_setopt(easy, CURLOPT_FTP_USE_EPRT, 0L);
    }
    if (commands) {
        curl_easy_setopt(easy, CURLOPT_QUOTE, commands.get());
        curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Private::writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, d.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Private::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, d.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Private::progressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, d.get());

    d->sink = sink;
    d->lines = lines;
    d->breakOff = request.breakOff;
    d->silenceLimit = std::chrono::seconds(request.responseTimeoutSeconds);
    d->lastHeard = Clock::now();
    d->brokenOff = false;
    d->silent = false;
    d->sinkError.clear();
    d->heardServer = false;
    d->refusal.clear();
    d->received = 0;
    d->easy = easy;

    const CURLcode result = curl_easy_perform(easy);
    const QString reason = result == CURLE_OK ? QString() : d->FailureReason(result);

    d->easy = nullptr;
    d->sink = nullptr;
    d->lines = nullptr;
    d->breakOff = nullptr;

    if (d->brokenOff)
        throw AppError(QStringLiteral("The transfer was broken off."));
    if (d->silent)
        throw AppError(QStringLiteral("The server did not answer for %1 seconds.").arg(request.responseTimeoutSeconds));
    if (!d->sinkError.isEmpty())
        throw AppError(d->sinkError);
    if (result != CURLE_OK)
        throw AppError(QStringLiteral("The transfer failed: %1").arg(reason));
}
