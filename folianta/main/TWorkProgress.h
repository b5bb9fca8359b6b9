#pragma once

#include "folianta/store/TOrganiseProgress.h"

#include <QElapsedTimer>
#include <QProgressDialog>

#include <atomic>
#include <memory>

class QWidget;

// A progress dialog over long organising work: modal, so that no command of
// the window runs meanwhile, with what it is at, a count (done / total) and
// Cancel. Each Step that comes
// at least PaintEveryMs after the last one that did lets the window's
// events through (painting, the Cancel button), so the window repaints
// several times in 100 ms as long as the work steps that often. A
// termination signal stops the work as Cancel does. The dialog shows up
// only when the work takes longer than a moment, and goes with the object.
class TWorkProgress : public TOrganiseProgress
{
public:
    static constexpr int PaintEveryMs = 30;

    TWorkProgress(QWidget *owner, const QString &title);
    ~TWorkProgress() override;
    TWorkProgress(const TWorkProgress &) = delete;
    TWorkProgress &operator=(const TWorkProgress &) = delete;

    bool Step(qint64 done, qint64 total, const QString &what) override;
    std::atomic_bool &Stop() override { return m_stop; }

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_sinceEvents;
    std::atomic_bool m_stop{false};
};
