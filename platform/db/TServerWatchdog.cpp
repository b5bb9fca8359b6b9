/*
 * Runs one thread per watchdog that sleeps until armed, waits for the deadline and, if the watch
 * still stands then, shuts the socket down. Arm, Disarm and the destructor change the shared state
 * under the mutex and then notify the thread. Watch checks every condition again after each wake,
 * since a wake may come from any of these changes, a spurious wakeup or the deadline.
 */
#include "platform/db/TServerWatchdog.h"

#include <sys/socket.h>

TServerWatchdog::TServerWatchdog() : m_thread([this] { Watch(); }) {}

TServerWatchdog::~TServerWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock, so Watch cannot miss it between its check and its wait.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void TServerWatchdog::Arm(int socket, std::chrono::milliseconds limit)
{
    {
        const std::lock_guard lock(m_mutex);
        m_socket = socket;
        m_deadline = std::chrono::steady_clock::now() + limit;
        m_armed = true;
        m_fired = false;
    }
    m_changed.notify_all();
}

bool TServerWatchdog::Disarm()
{
    bool fired = false;
    {
        const std::lock_guard lock(m_mutex);
        fired = m_fired;
        m_armed = false;
        m_fired = false;
        m_socket = -1;
    }
    m_changed.notify_all();
    return fired;
}

void TServerWatchdog::Watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_armed || m_fired) {
            m_changed.wait(lock);
            continue;
        }
        // A re-arm with a later deadline also ends this wait, and the loop then waits again for
        // the new one.
        m_changed.wait_until(lock, m_deadline);
        // The socket is shut down under the lock: Disarm, which comes before
        // the connection may close it, waits for this to end.
        if (m_armed && !m_fired && !m_stopping && std::chrono::steady_clock::now() >= m_deadline) {
            if (m_socket >= 0)
                ::shutdown(m_socket, SHUT_RDWR);
            m_fired = true;
        }
    }
}
