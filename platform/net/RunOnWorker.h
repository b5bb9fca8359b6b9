#pragma once

#include <QEventLoop>

#include <atomic>
#include <functional>

// Runs job on a thread of its own and waits for it in a local event loop,
// so that the caller's window keeps painting and handling input meanwhile
// (with QEventLoop::ExcludeUserInputEvents in flags, input waits until job
// is done). What job throws is thrown again to the caller. When the local
// loop is ended before job is done (the application is quitting), breakOff
// is set and job is waited for; job is expected to notice it within a
// second or so.
void RunOnWorker(const std::function<void()> &job, std::atomic_bool &breakOff,
                 QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
