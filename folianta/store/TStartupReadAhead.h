#pragma once

#include "platform/db/TADODataSet.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class TADOConnection;

// What the window reads first at start-up, read before the window's own
// connection exists: the category data and the first top-level category's
// article list of a database file with its list indexes, each on a worker
// thread with a connection of its own and in a read transaction of its own,
// the two at once, while the window thread builds the window. The window's
// datasets take those rows only when their connection is the one the
// workers read through and nothing was committed to the file since the
// worker's snapshot; otherwise they read as they always do.
//
// Two checks tell that nothing was committed. On the worker's connection,
// PRAGMA data_version read inside its read transaction and again at the
// handover differ once any other connection committed in between (the
// window's included). On the window's connection, from its connect on, its
// own version (SqliteFileVersion) and the absence of an open transaction,
// whose changes the worker could not see.
class TStartupReadAhead
{
public:
    // The queries whose rows are read, as the window's datasets run them.
    struct TQueries {
        QString groups;        // the category data, without parameters
        QString firstGroup;    // the id of the first top-level category
        QString list;          // a category's list, its id bound to
        QString listParameter; // this parameter
        QStringList listDeferredFields;
    };

    // Starts the reads when connectionString names a database file of
    // smallestFile bytes or more (one without the list indexes reads
    // nothing); a server reads nothing.
    TStartupReadAhead(const QString &connectionString, const TQueries &queries, qint64 smallestFile = 0);
    ~TStartupReadAhead(); // ends the workers, waiting for their reads
    Q_DISABLE_COPY_MOVE(TStartupReadAhead)

    // The window's connection, just opened with connectionString and not
    // yet written through. Nothing is handed over when it is not the
    // connection (string and file) the reads were made with.
    void Attach(TADOConnection &connection, const QString &connectionString);
    // Opens groups (set up for the category query, on the attached
    // connection) with the rows read ahead; false, with groups untouched,
    // when there are none for it or the file may have changed since. Throws
    // AppError as TADODataSet::Open does.
    bool OpenGroupsInto(TADODataSet &groups);
    // The category whose list is read: the first top-level one; empty when
    // none is.
    QString FirstGroup();
    // As OpenGroupsInto, for that category's list.
    bool OpenListInto(TADODataSet &list);

private:
    class TWorker;
    // The attached connection saw no commit and made no change since Attach.
    bool WindowUnchanged() const;
    bool OpenInto(TWorker *worker, TADODataSet &dataset);

    QString m_path;
    QString m_connectionString;
    TADOConnection *m_window = nullptr;
    std::pair<qint64, qint64> m_windowVersion{-1, -1};
    std::unique_ptr<TWorker> m_groups;
    std::unique_ptr<TWorker> m_list;
};
