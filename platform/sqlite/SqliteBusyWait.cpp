#include "platform/sqlite/SqliteBusyWait.h"

#include <cstdint>
#include <random>
#include <sqlite3.h>
#include <thread>

namespace {

// SQLite calls this while a lock is refused: count is 0 at the first
// refusal of each wait. Nonzero means try again.
int WaitBriefly(void *timeoutMs, int count)
{
    using Clock = std::chrono::steady_clock;
    // A connection waits on the thread that uses it, one wait at a time.
    thread_local Clock::time_point started;
    thread_local std::minstd_rand jitter(std::random_device{}());
    const Clock::time_point now = Clock::now();
    if (count == 0)
        started = now;
    if (now - started >= std::chrono::milliseconds(reinterpret_cast<std::intptr_t>(timeoutMs)))
        return 0;
    // Two waiters in step would keep meeting the same holder; a little
    // jitter spreads their tries.
    std::this_thread::sleep_for(std::chrono::microseconds(500 + jitter() % 1000));
    return 1;
}

} // namespace

void SetSqliteBusyWait(sqlite3 *db, std::chrono::milliseconds timeout)
{
    sqlite3_busy_handler(db, &WaitBriefly, reinterpret_cast<void *>(static_cast<std::intptr_t>(timeout.count())));
}
