/*
 * Reads an article list ahead on a worker thread. The constructor records the file's version, then
 * starts a thread that opens its own connection to the same file and loads the parts through
 * ReadParts. OpenInto and AppendTo join the thread and hand the rows over only while the version
 * still matches. The destructor also joins, so the thread never outlives the object it writes
 * into.
 */
#include "folianta/store/TBookListPrefetch.h"

#include "folianta/store/TFoliantaSchema.h"
#include "platform/db/SqliteHandle.h"
#include "platform/db/TADOConnection.h"
#include "platform/error/AppError.h"
#include "platform/error/DescribeError.h"
#include "platform/error/LogCategories.h"

#include <sqlite3.h>

// A single query with one parameter becomes a one-part list.
TBookListPrefetch::TBookListPrefetch(TADOConnection &connection, const QString &commandText,
                                     const QString &parameter, const QVariant &value,
                                     const QStringList &deferredFields)
    : TBookListPrefetch(connection, {{commandText, {{parameter, value}}}}, deferredFields)
{
}

TBookListPrefetch::TBookListPrefetch(TADOConnection &connection, const QList<TQuery> &parts,
                                     const QStringList &deferredFields)
    : m_connection(connection), m_version(FileVersion())
{
    const QString path = connection.DatabaseFile();
    // Path, parts and fields are captured by value, so the worker does not depend on the caller's
    // arguments staying alive.
    m_worker = std::thread([this, path, parts, deferredFields] {
        try {
            TADOConnection own;
            own.SetConnectionString(TFoliantaSchema::FileConnectionString(path));
            own.SetConnected(true);
            // m_loaded is written only by the worker and read only after a join, so it needs no
            // lock.
            m_loaded = ReadParts(own, parts, deferredFields);
        } catch (...) {
            // The window's connection reads the list as it always does.
            qCInfo(lcDb(), "the article list was not read ahead: %s",
                   qUtf8Printable(DescribeError(std::current_exception())));
        }
    });
}

TADODataSet::Loaded TBookListPrefetch::ReadParts(TADOConnection &connection, const QList<TQuery> &parts,
                                                 const QStringList &deferredFields)
{
    TADODataSet rows;
    rows.SetConnection(&connection);
    rows.SetDeferredFields(deferredFields);
    TADODataSet::Loaded loaded;
    // All parts are opened on one dataset. Later parts are appended to the first and must have its
    // fields, or the read throws.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const TQuery &part = parts.at(i);
        rows.SetCommandText(part.commandText);
        rows.SetParameters(part.parameters);
        rows.Open();
        if (i == 0)
            loaded = rows.TakeLoaded();
        else if (!loaded.Append(rows.TakeLoaded()))
            throw AppError(QStringLiteral("查询的各部分字段不同。"));
    }
    return loaded;
}

TBookListPrefetch::~TBookListPrefetch()
{
    if (m_worker.joinable())
        m_worker.join();
}

std::pair<qint64, qint64> TBookListPrefetch::FileVersion() const
{
    sqlite3 *handle = SqliteHandle(m_connection.Database());
    // Inside a transaction the connection may hold writes of its own that a
    // later rollback takes back: no reading then counts as unchanged.
    if (!handle || !sqlite3_get_autocommit(handle))
        return {-1, -1};
    return SqliteFileVersion(handle);
}

bool TBookListPrefetch::FinishedUnchanged()
{
    if (m_worker.joinable())
        m_worker.join();
    // A starting version of -1 means a transaction was open at the start, so the rows read ahead
    // are never used.
    return m_version.first >= 0 && FileVersion() == m_version;
}

bool TBookListPrefetch::OpenInto(TADODataSet &dataset)
{
    // When the check fails, && stops before OpenLoaded, so dataset is left untouched.
    return FinishedUnchanged() && dataset.OpenLoaded(std::move(m_loaded));
}

bool TBookListPrefetch::AppendTo(TADODataSet::Loaded &head)
{
    return FinishedUnchanged() && head.Append(std::move(m_loaded));
}
