#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends a call to a database server that outlasts its time limit. While it
// is armed, a thread of its own waits for the limit and then shuts the
// connection's socket down, so that the call blocked on the socket returns
// with an error and the client library counts the connection as lost.
// Neither a statement timeout nor TCP keepalives end such a wait when the
// server's process is stopped: its kernel still acknowledges every packet.
class TServerWatchdog
{
public:
    TServerWatchdog();
    ~TServerWatchdog();
    TServerWatchdog(const TServerWatchdog &) = delete;
    TServerWatchdog &operator=(const TServerWatchdog &) = delete;

    // Starts watching a call on socket; it may last limit.
    void Arm(int socket, std::chrono::milliseconds limit);
    // Ends the watch; true when the limit had passed and the socket was
    // shut down. The socket is never touched after Disarm returned.
    bool Disarm();

private:
    void Watch();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_socket = -1;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_fired = false;
    bool m_stopping = false;
    std::thread m_thread; // last: it starts once everything above is set
};
