#pragma once

#include <QSemaphore>
#include <QString>

#include <atomic>
#include <functional>

class QObject;
class TADOConnection;
class TOrganiseProgress;
class TdmFolianta;

// Runs the writing part of organising work (a move of articles, a folder
// import) on a worker thread, on a connection of its own to the database a
// connection of the window thread is connected to: the same file (with its
// busy timeout), or the same server through the same connection string
// (with its time limit). Qt's SQL drivers tie a connection to the thread
// that opened it, so the commit, which may take a second or more on a large
// transaction, can leave the window thread only this way. Meanwhile the
// window thread waits in a local event loop, painting and handling Cancel,
// and answers the work's progress steps; it reads nothing from the
// database, which the work's transaction may lock against readers (the
// full-text search's look at data_version waits until the work is done).
class TOrganiseWorker
{
public:
    // Works on the database dm is connected to.
    TOrganiseWorker(TdmFolianta &dm, TOrganiseProgress &progress);
    TOrganiseWorker(const TOrganiseWorker &) = delete;
    TOrganiseWorker &operator=(const TOrganiseWorker &) = delete;

    // Opens the connection on the worker and runs work with it there; the
    // calling (window) thread returns when work has returned and the
    // connection is closed. What work or the connect throws is thrown here.
    // Work begins, commits and rolls back its own transactions.
    void Run(const std::function<void(TADOConnection &)> &work);

    // For work, on the worker: progress.Step on the window thread, waited
    // for. False once the user asked to stop, or the window's wait was
    // ended (the application is quitting).
    bool Step(qint64 done, qint64 total, const QString &what);

    // Whether work should stop; polled between pieces of work.
    bool Stopped() const;

private:
    TdmFolianta &m_dm;
    TOrganiseProgress &m_progress;
    // Lives on the window thread while Run waits; steps are queued to it,
    // so none runs once Run has returned.
    QObject *m_context = nullptr;
    QSemaphore m_answered;
    std::atomic_bool m_goOn{true};
};
