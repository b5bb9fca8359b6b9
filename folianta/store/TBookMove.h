#pragma once

#include <QList>
#include <QString>

class TdmFolianta;
class TOrganiseProgress;

// Moves articles to another category: only BOOK_GROUP changes, in one write
// transaction, in batches timed to a few dozen milliseconds each. The
// transaction, its commit included, runs on a worker with a connection of
// its own (TOrganiseWorker), so the window keeps painting throughout; Cancel
// is looked at before each batch.
// An article moves only while it is still in the category it was listed in:
// one that another program moved or deleted meanwhile is left as it is, and
// counted. The target must still be a category the tree shows.
class TBookMove
{
public:
    // An article as the list showed it.
    struct Book {
        QString id;
        QString group;     // the category it was listed in
        qint64 rowId = -1; // its rowid in a database file, -1 unknown
    };

    enum class Outcome {
        Moved,
        Unchanged,     // every article is in the target already
        MissingTarget, // the target is gone from the tree; nothing moved
        Cancelled,     // stopped by the user; nothing moved
    };

    struct Result {
        Outcome outcome = Outcome::Unchanged;
        int moved = 0;
        int missing = 0; // moved or deleted by another program meanwhile
    };

    // Ids bound per statement at most.
    static constexpr int BatchSize = 500;

    // Throws AppError when the database refuses (nothing moved then).
    static Result Run(TdmFolianta &dm, const QList<Book> &books, const QString &target, TOrganiseProgress &progress);
};
