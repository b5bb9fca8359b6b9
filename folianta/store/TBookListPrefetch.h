#pragma once

#include "platform/db/TADODataSet.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <thread>
#include <utility>

class TADOConnection;

// An article list read ahead on a worker thread, on a connection of its own
// to the database file the window's connection has open, while the window
// thread goes on building the window. The list's dataset then takes the
// rows in one step, when it is opened for the same query and nothing was
// written to the file since the read began; otherwise it reads them itself.
class TBookListPrefetch
{
public:
    // Starts the read of commandText with one bound parameter. connection
    // is the window's, open on a database file.
    TBookListPrefetch(TADOConnection &connection, const QString &commandText, const QString &parameter,
                      const QVariant &value, const QStringList &deferredFields);
    ~TBookListPrefetch(); // waits for the read
    Q_DISABLE_COPY_MOVE(TBookListPrefetch)

    // Waits for the read and opens dataset with its rows (as
    // TADODataSet::OpenLoaded); false, with dataset untouched, when they
    // could not be read, were read for another query, or the file has
    // changed since. Throws AppError as TADODataSet::Open does.
    bool OpenInto(TADODataSet &dataset);

private:
    // Changes the window's connection sees: the commits of other
    // connections, and the rows it changed itself.
    std::pair<qint64, qint64> FileVersion() const;

    TADOConnection &m_connection;
    std::pair<qint64, qint64> m_version;
    TADODataSet::Loaded m_loaded;
    std::thread m_worker;
};
