#include "platform/net/CurlTransfer.h"

#include "platform/error/AppError.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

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

} // namespace

struct CurlTransfer::Private {
    struct SocketWatch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    CurlTransfer *owner = nullptr;
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    QTimer timer;
    // Notifiers stay, disabled, after curl lets a socket go, and serve again
    // when a later socket gets the same descriptor.
    QHash<curl_socket_t, SocketWatch> sockets;
    QPointer<QEventLoop> loop;
    DataSink sink;
    LineHandler lines;
    bool done = false;
    bool aborted = false;
    CURLcode result = CURLE_OK;
    QString sinkError;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    void socketAction(curl_socket_t socket, int events)
    {
        int running = 0;
        curl_multi_socket_action(multi, socket, events, &running);
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done && loop)
            loop->quit();
    }

    QSocketNotifier *notifier(curl_socket_t socket, QSocketNotifier::Type type, int events)
    {
        auto *n = new QSocketNotifier(socket, type, owner);
        QObject::connect(n, &QSocketNotifier::activated, owner,
                         [this, socket, events] { socketAction(socket, events); });
        return n;
    }

    void watch(curl_socket_t socket, int what)
    {
        SocketWatch &w = sockets[socket];
        const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        if (wantRead && !w.read)
            w.read = notifier(socket, QSocketNotifier::Read, CURL_CSELECT_IN);
        if (wantWrite && !w.write)
            w.write = notifier(socket, QSocketNotifier::Write, CURL_CSELECT_OUT);
        if (w.read)
            w.read->setEnabled(wantRead);
        if (w.write)
            w.write->setEnabled(wantWrite);
    }

    static int socketCallback(CURL *, curl_socket_t socket, int what, void *user, void *)
    {
        auto *self = static_cast<Private *>(user);
        self->watch(socket, what == CURL_POLL_REMOVE ? CURL_POLL_NONE : what);
        return 0;
    }

    static int timerCallback(CURLM *, long timeoutMs, void *user)
    {
        auto *self = static_cast<Private *>(user);
        if (timeoutMs < 0)
            self->timer.stop();
        else
            self->timer.start(static_cast<int>(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }

    static size_t writeCallback(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Private *>(user);
        const size_t bytes = size * count;
        if (self->aborted)
            return 0;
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
        return self->aborted ? 0 : bytes;
    }

    static size_t headerCallback(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Private *>(user);
        const size_t bytes = size * count;
        if (self->lines) {
            QByteArrayView line(data, static_cast<qsizetype>(bytes));
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            try {
                self->lines(line);
            } catch (...) {
                return 0;
            }
        }
        return bytes;
    }
};

CurlTransfer::CurlTransfer(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    ensureCurlGlobal();
    d->owner = this;
    d->multi = curl_multi_init();
    if (!d->multi)
        throw AppError(QStringLiteral("The transfer library cannot be initialised."));
    d->timer.setSingleShot(true);
    connect(&d->timer, &QTimer::timeout, this, [this] { d->socketAction(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(d->multi, CURLMOPT_SOCKETFUNCTION, &Private::socketCallback);
    curl_multi_setopt(d->multi, CURLMOPT_SOCKETDATA, d.get());
    curl_multi_setopt(d->multi, CURLMOPT_TIMERFUNCTION, &Private::timerCallback);
    curl_multi_setopt(d->multi, CURLMOPT_TIMERDATA, d.get());
}

CurlTransfer::~CurlTransfer()
{
    if (d->easy) {
        curl_multi_remove_handle(d->multi, d->easy);
        curl_easy_cleanup(d->easy);
    }
    curl_multi_cleanup(d->multi);
}

bool CurlTransfer::IsRunning() const
{
    return d->easy != nullptr;
}

void CurlTransfer::Abort()
{
    if (!d->easy)
        return;
    d->aborted = true;
    if (d->loop)
        d->loop->quit();
}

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
    if (!QCoreApplication::instance())
        throw AppError(QStringLiteral("A transfer needs a running application."));

    CURL *easy = curl_easy_init();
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

    d->sink = sink;
    d->lines = lines;
    d->done = false;
    d->aborted = false;
    d->result = CURLE_OK;
    d->sinkError.clear();
    d->easy = easy;

    if (curl_multi_add_handle(d->multi, easy) != CURLM_OK) {
        d->easy = nullptr;
        curl_easy_cleanup(easy);
        throw AppError(QStringLiteral("The transfer cannot be started."));
    }
    QEventLoop loop;
    d->loop = &loop;
    if (!d->done && !d->aborted)
        loop.exec();
    d->loop = nullptr;

    curl_multi_remove_handle(d->multi, easy);
    curl_easy_cleanup(easy);
    d->easy = nullptr;
    d->sink = nullptr;
    d->lines = nullptr;

    if (d->aborted)
        throw AppError(QStringLiteral("The transfer was broken off."));
    if (!d->sinkError.isEmpty())
        throw AppError(d->sinkError);
    if (d->result != CURLE_OK) {
        const QString detail = d->errorBuffer[0] ? QString::fromLocal8Bit(d->errorBuffer)
                                                 : QString::fromUtf8(curl_easy_strerror(d->result));
        throw AppError(QStringLiteral("The transfer failed: %1").arg(detail));
    }
}
