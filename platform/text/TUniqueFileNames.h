#pragma once

#include "platform/text/SafeFileName.h"

#include <QSet>
#include <QString>

// The names given out in one folder: each new name is made safe
// (SafeFileName) and, when the folder already has it, numbered " (2)",
// " (3)", ... before its suffix. Names are compared without regard to letter
// case, so the folder can be copied to a file system that ignores case.
class TUniqueFileNames
{
public:
    // Marks a name as taken (an entry the folder already holds).
    void Reserve(const QString &name);
    bool IsTaken(const QString &name) const;
    // A safe name for text, with suffix, that no name given out or reserved
    // before has; it counts as taken from now on.
    QString Take(const QString &text, const QString &suffix = QString());

private:
    static QString Key(const QString &name);

    QSet<QString> m_taken;
};
