#pragma once

#include <QString>

class TADOConnection;
class TOrganiseProgress;

// A consistent copy of the open database file, made by SQLite's online
// backup API a number of pages at a time on the window's thread (each step
// short, the window painting between steps; changes the program makes
// meanwhile go into the copy, another program's start it again). The copy
// is written beside the target and put in its place only once whole: a
// full disk, Cancel or an error leave no file of the copy behind, and an
// existing target as it was. The database file itself (or one of its
// journal files) is refused as the target.
class TDatabaseBackup
{
public:
    enum class Outcome { Done, Cancelled };

    // Throws AppError with a message for the user.
    static Outcome Run(TADOConnection &connection, const QString &target, TOrganiseProgress &progress);
};
