#pragma once

#include <csignal>
#include <sys/resource.h>

// While it lives, no file this process writes can grow past limit bytes,
// as on a full disk: such a write fails (the signal the kernel sends for it
// is ignored meanwhile).
class FullDisk
{
public:
    explicit FullDisk(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit full = m_saved;
        full.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &full);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

private:
    rlimit m_saved = {};
    void (*m_signal)(int) = nullptr;
};
