#pragma once

#include "folianta/store/TOrganiseProgress.h"

#include <functional>

// Progress for organising work run without a window: counts the steps, and
// stops the work (as Cancel does) once stopAfter steps have passed, or runs
// onStep at each step (to change the database behind the work's back).
class TScriptedProgress : public TOrganiseProgress
{
public:
    bool Step(qint64 doneNow, qint64 totalNow, const QString &what) override
    {
        ++steps;
        done = doneNow;
        total = totalNow;
        last = what;
        if (onStep)
            onStep(steps);
        if (stopAfter >= 0 && steps > stopAfter)
            stop = true;
        return !stop;
    }
    std::atomic_bool &Stop() override { return stop; }

    int steps = 0;
    qint64 done = 0;
    qint64 total = 0;
    QString last;
    int stopAfter = -1;
    std::function<void(int step)> onStep;
    std::atomic_bool stop{false};
};
