/*
 * Runs job on a QThread while a local event loop spins, then joins it and rethrows what job threw.
 */
#include "platform/net/RunOnWorker.h"

#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

void RunOnWorker(const std::function<void()> &job, std::atomic_bool &breakOff, QEventLoop::ProcessEventsFlags flags)
{
    std::exception_ptr error;
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec(flags);
    // Loop ended early, so job still runs; breakOff asks it to stop before wait blocks.
    if (!worker->isFinished())
        breakOff = true;
    worker->wait();
    if (error)
        std::rethrow_exception(error);
}
