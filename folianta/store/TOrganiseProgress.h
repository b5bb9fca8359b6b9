#pragma once

#include <QString>

#include <atomic>

// How long organising work (a move, an import, an export, a backup) tells
// where it has got and learns whether to go on. The window's form shows a
// progress dialog and keeps the window painting; tests count or stop.
class TOrganiseProgress
{
public:
    virtual ~TOrganiseProgress() = default;

    // done of total, at what; false once the user asked to stop. Called
    // often (for every file or batch): a form that paints does so only
    // every few dozen milliseconds.
    virtual bool Step(qint64 done, qint64 total, const QString &what) = 0;
    // Set once the user asked to stop: work running on a worker polls it.
    virtual std::atomic_bool &Stop() = 0;
};
