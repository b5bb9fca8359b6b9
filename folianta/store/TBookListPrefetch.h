#pragma once

#include "platform/db/TADODataSet.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>

#include <thread>
#include <utility>

class TADOConnection;

// An article list, or the tail of one, read ahead on a worker thread, on a
// connection of its own to the database file the window's connection has
// open, while the window thread goes on with other work. The list's dataset
// then takes the rows in one step, when it is opened for the same query and
// nothing was written to the file since the read began; otherwise it reads
// them itself.
class TBookListPrefetch
{
public:
    // One query whose rows are read, with its bound values.
    struct TQuery {
        QString commandText;
        QVariantHash parameters;
    };

    // Starts the read of commandText with one bound parameter. connection
    // is the window's, open on a database file.
    TBookListPrefetch(TADOConnection &connection, const QString &commandText, const QString &parameter,
                      const QVariant &value, const QStringList &deferredFields);
    // Starts the reads of parts, one after the other, their rows following
    // each other in that order.
    TBookListPrefetch(TADOConnection &connection, const QList<TQuery> &parts, const QStringList &deferredFields);
    ~TBookListPrefetch(); // waits for the read
    Q_DISABLE_COPY_MOVE(TBookListPrefetch)

    // The rows of parts, read one after the other on connection, as one
    // dataset of deferredFields opened for the first part would hold them.
    // Throws AppError.
    static TADODataSet::Loaded ReadParts(TADOConnection &connection, const QList<TQuery> &parts,
                                         const QStringList &deferredFields);

    // Waits for the read and opens dataset with its rows (as
    // TADODataSet::OpenLoaded); false, with dataset untouched, when they
    // could not be read, were read for another query, or the file has
    // changed since. Throws AppError as TADODataSet::Open does.
    bool OpenInto(TADODataSet &dataset);
    // Waits for the reads and appends their rows to head (as
    // TADODataSet::Loaded::Append); false, with head untouched, when they
    // could not be read, do not fit head's, or the file has changed since.
    bool AppendTo(TADODataSet::Loaded &head);

private:
    // Changes the window's connection sees: the commits of other
    // connections, and the rows it changed itself; -1 while it is inside a
    // transaction, whose changes a connection of its own would not see.
    std::pair<qint64, qint64> FileVersion() const;
    // Waits for the reads; true when the file is as it was when they began.
    bool FinishedUnchanged();

    TADOConnection &m_connection;
    std::pair<qint64, qint64> m_version;
    TADODataSet::Loaded m_loaded;
    std::thread m_worker;
};
