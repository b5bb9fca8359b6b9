#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>

#include <optional>

class TADODataSet;

// A search over every article of a database file, read in two parts at
// once: the list's first rows in its order (BOOK_DATE DESC, BOOK_ORDER) on
// the window's connection, the rest on a worker thread's connection of its
// own (TBookListPrefetch). Both parts are ranges of the covering index that
// holds the list's order, so they follow each other in that order: the rows
// and their order are those of one read.
class TBookSearchSplit
{
public:
    // Where the list is split: the rows before this key in the list's
    // order make the first part. Both values are as the table holds them
    // (never null).
    struct TKey {
        QVariant date;
        QVariant order;
    };

    // A key a little before the middle of the list (the window thread, which
    // reads the first part, then joins and shows the list), from a sample
    // of rows spread over the table's rowids, read through dataset (left
    // closed); none when the rowids span fewer than minimumSpan or no
    // sampled row has both a date and an order. Throws AppError.
    static std::optional<TKey> MiddleKey(TADODataSet &dataset, qint64 minimumSpan);

    // Opens dataset, whose connection is a database file's, with the rows
    // of "SELECT * FROM TMYBOOK WHERE condition ORDER BY BOOK_DATE DESC,
    // BOOK_ORDER" (its placeholders bound to parameters), read in two parts
    // split at key. False, with dataset untouched, when the parts do not
    // come from one state of the file (it was written meanwhile) or the
    // worker could not read its part: the caller then reads the list
    // itself. Throws AppError as TADODataSet::Open does.
    static bool Open(TADODataSet &dataset, const QString &condition, const QVariantHash &parameters,
                     const QStringList &deferredFields, const TKey &key);
};
