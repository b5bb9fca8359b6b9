#include "platform/ui/TerminationSignals.h"

#include "platform/error/LogCategories.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0]: written by the signal handler, [1]: read in the event loop.
int g_pipe[2] = {-1, -1};
QPointer<TerminationSignals> g_instance;

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// A dialog or a nested event loop that does not end (a transfer that hangs)
// must not keep the program from ending: after this many retries the window
// is closed all the same.
constexpr int kMaxRounds = 250;
constexpr int kRetryMs = 20;

extern "C" void onTerminationSignal(int signo)
{
    const int saved = errno;
    const char byte = static_cast<char>(signo);
    // Nothing to do if it fails: the pipe is full of signals already.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        qCWarning(lcUi) << "Cannot catch termination signals: no socket pair, errno" << errno;
        return;
    }
    // The handler must never block, however many signals come.
    ::fcntl(g_pipe[0], F_SETFL, ::fcntl(g_pipe[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::Received);
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &TerminationSignals::CloseStep);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : kSignals)
        ::sigaction(signo, &action, nullptr);
}

TerminationSignals *TerminationSignals::Instance()
{
    return g_instance;
}

void TerminationSignals::Catch()
{
    if (!g_instance && qApp)
        g_instance = new TerminationSignals(qApp);
}

void TerminationSignals::CloseOnSignal(QWidget *mainWindow)
{
    Catch();
    if (!g_instance)
        return;
    g_instance->m_mainWindow = mainWindow;
    // A signal that came during start-up: close once the event loop runs.
    if (g_instance->m_pending)
        g_instance->m_retry.start();
}

void TerminationSignals::Received()
{
    char bytes[16];
    const ssize_t count = ::read(g_pipe[1], bytes, sizeof bytes);
    for (ssize_t i = 0; i < count; ++i)
        qCInfo(lcUi) << "Signal" << int(bytes[i]) << "received: closing the main window";
    if (count <= 0 || m_pending)
        return;
    m_pending = true;
    m_rounds = 0;
    Q_EMIT TerminationRequested();
    CloseStep();
}

void TerminationSignals::CloseStep()
{
    if (!m_pending)
        return;
    const bool giveUp = ++m_rounds > kMaxRounds;
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    if (QWidget *modal = QApplication::activeModalWidget(); modal && !giveUp) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        m_retry.start();
        return;
    }
    // Closing the window while a dialog's own event loop still runs would
    // end the program under the feet of the code that opened the dialog:
    // wait until it has returned (level 1 is the main event loop).
    if (!m_mainWindow || (QThread::currentThread()->loopLevel() > 1 && !giveUp)) {
        if (m_mainWindow)
            m_retry.start();
        return;
    }
    m_pending = false;
    m_mainWindow->close();
}
