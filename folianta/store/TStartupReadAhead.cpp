#include "folianta/store/TStartupReadAhead.h"

#include "folianta/store/TFoliantaSchema.h"
#include "platform/db/SqliteHandle.h"
#include "platform/db/TADOConnection.h"
#include "platform/error/AppError.h"
#include "platform/error/DescribeError.h"
#include "platform/error/LogCategories.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

namespace {

// Throws AppError carrying the statement and SQLite's message whenever sqlite3_exec returns
// anything but SQLITE_OK.
void Exec(sqlite3 *handle, const char *sql)
{
    if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw AppError(QStringLiteral("%1: %2").arg(QString::fromUtf8(sql), QString::fromUtf8(sqlite3_errmsg(handle))));
}

} // namespace

// One read on a worker thread, through a connection of its own to the file,
// in one read transaction; then, until it goes, it answers whether anyone
// committed to the file since that transaction's snapshot.
class TStartupReadAhead::TWorker
{
public:
    // Reads the rows on the connection; what they are for (the category of
    // a list) it tells, before their read, through the second argument.
    using TTell = std::function<void(const QString &)>;
    using TRead = std::function<TADODataSet::Loaded(TADOConnection &, const TTell &)>;

    // The thread starts in the constructor's body, so every other member is already initialised
    // when Run first touches it.
    TWorker(const QString &connectionString, const QString &path, TRead read)
    {
        m_thread =
            std::thread([this, connectionString, path, read = std::move(read)] { Run(connectionString, path, read); });
    }
    // Quit is seen only after the read has finished, so destruction waits for a read still
    // running; a worker that failed has already left Run and simply joins.
    ~TWorker()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_request = TRequest::Quit;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Q_DISABLE_COPY_MOVE(TWorker)

    // Waits until the worker told what its rows are for; empty when it
    // could not tell.
    QString Key()
    {
        std::unique_lock lock(m_mutex);
        // The list worker calls tell before its list query, so Key can return while the list is
        // still loading. The groups worker never tells, so its Key stays empty once it has read or
        // failed.
        m_changed.wait(lock, [this] { return m_keyTold || m_stage != TStage::Reading; });
        return m_key;
    }

    // Waits for the read: its rows when nothing was committed to the file
    // since its snapshot, else nothing (false).
    bool TakeUnchanged(TADODataSet::Loaded &rows)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stage != TStage::Reading; });
        if (m_stage == TStage::Failed)
            return false;
        // Handshake: setting Check wakes the worker, which compares data_version and resets the
        // request to None; this thread waits for that reset before reading m_unchanged.
        m_request = TRequest::Check;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_request == TRequest::None; });
        if (!m_unchanged)
            return false;
        rows = std::move(m_rows);
        return true;
    }

private:
    enum class TStage { Reading, Read, Failed };
    enum class TRequest { None, Check, Quit };

    // Everything is opened here on the worker's thread, because the connection belongs to the
    // thread that opens it. Every failure ends in the catch block as Failed.
    void Run(const QString &connectionString, const QString &path, const TRead &read)
    {
        try {
            TADOConnection own;
            own.SetConnectionString(connectionString);
            own.SetConnected(true);
            sqlite3 *handle = SqliteHandle(own.Database());
            // A non-SQLite connection yields no handle. A path mismatch means the string resolves
            // to another file than the one whose size was checked.
            if (!handle || own.DatabaseFile() != path)
                throw AppError(QStringLiteral("the connection string names another database"));
            // data_version read inside the transaction is its snapshot's.
            Exec(handle, "BEGIN");
            // If the read throws, the guard rolls the read transaction back before the catch block
            // runs.
            auto rollback = qScopeGuard([handle] { sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr); });
            // Without the list indexes the window adds them before it reads.
            if (!TFoliantaSchema::MissingListIndexes(own).isEmpty())
                throw AppError(QStringLiteral("the file lacks the list indexes"));
            // This version is taken inside the transaction, so it is the snapshot's version that
            // later checks compare against.
            const qint64 version = SqliteFileVersion(handle).first;
            if (version < 0)
                throw AppError(QStringLiteral("PRAGMA data_version cannot be read"));
            // The tell callback publishes the key under the mutex and wakes any thread blocked in
            // Key.
            TADODataSet::Loaded rows = read(own, [this](const QString &key) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_key = key;
                    m_keyTold = true;
                }
                m_changed.notify_all();
            });
            // COMMIT ends the read snapshot. Later data_version reads on this connection then
            // reflect other connections' commits, which the comparison in the loop relies on.
            rollback.dismiss();
            Exec(handle, "COMMIT");

            // Rows and the Read stage are published together under the lock, so TakeUnchanged
            // never sees Read without rows.
            std::unique_lock lock(m_mutex);
            m_rows = std::move(rows);
            m_stage = TStage::Read;
            m_changed.notify_all();
            // Serves every Check request until Quit. Each check compares the current version with
            // the snapshot's, so a single commit by any other connection makes m_unchanged false.
            for (;;) {
                m_changed.wait(lock, [this] { return m_request != TRequest::None; });
                if (m_request == TRequest::Quit)
                    return;
                // Outside a transaction the pragma looks at the file as it
                // is now.
                m_unchanged = SqliteFileVersion(handle).first == version;
                m_request = TRequest::None;
                m_changed.notify_all();
            }
        } catch (...) {
            // A failure anywhere is logged only. Failed with an empty key makes Key return empty
            // and TakeUnchanged return false, and the window then reads as usual.
            qCInfo(lcDb(), "the start was not read ahead: %s", qUtf8Printable(DescribeError(std::current_exception())));
            {
                const std::lock_guard lock(m_mutex);
                m_stage = TStage::Failed;
                m_key.clear();
            }
            m_changed.notify_all();
        }
    }

    // Guards every member below except m_thread.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Reading until the rows are published, then Read; Failed after any exception.
    TStage m_stage = TStage::Reading;
    TRequest m_request = TRequest::None;
    // Meaningful only right after a Check request has been answered.
    bool m_unchanged = false;
    bool m_keyTold = false;
    QString m_key;
    TADODataSet::Loaded m_rows;
    std::thread m_thread;
};

// An empty path (a server) or a file below smallestFile starts no workers and clears m_path, so
// Attach later attaches nothing. For example, with a 16 MiB threshold a 10 MiB file reads nothing
// ahead.
TStartupReadAhead::TStartupReadAhead(const QString &connectionString, const TQueries &queries, qint64 smallestFile)
    : m_path(TADOConnection::DatabaseFileOf(connectionString)), m_connectionString(connectionString)
{
    if (m_path.isEmpty() || QFileInfo(m_path).size() < smallestFile) {
        m_path.clear();
        return;
    }
    // The groups worker ignores tell, so FirstGroup is never asked of it.
    m_groups = std::make_unique<TWorker>(connectionString, m_path,
                                         [queries](TADOConnection &connection, const TWorker::TTell &) {
                                             TADODataSet rows;
                                             rows.SetConnection(&connection);
                                             rows.SetCommandText(queries.groups);
                                             rows.Open();
                                             return rows.TakeLoaded();
                                         });
    // Reads the first top-level category's id, tells it, then reuses the dataset for that
    // category's list with the same deferred fields the window uses. With no category it throws
    // and the worker ends Failed.
    m_list = std::make_unique<TWorker>(connectionString, m_path,
                                       [queries](TADOConnection &connection, const TWorker::TTell &tell) {
                                           TADODataSet rows;
                                           rows.SetConnection(&connection);
                                           rows.SetCommandText(queries.firstGroup);
                                           rows.Open();
                                           if (rows.IsEmpty())
                                               throw AppError(QStringLiteral("there is no category"));
                                           const QString first = rows.TextAt(0, 0);
                                           tell(first);
                                           rows.Close();
                                           rows.SetDeferredFields(queries.listDeferredFields);
                                           rows.SetCommandText(queries.list);
                                           rows.SetParameter(queries.listParameter, first);
                                           rows.Open();
                                           return rows.TakeLoaded();
                                       });
}

TStartupReadAhead::~TStartupReadAhead() = default;

// m_window is cleared first, so a rejected attach leaves nothing to hand over. The string, the
// file and the non-empty path must all match the reads.
void TStartupReadAhead::Attach(TADOConnection &connection, const QString &connectionString)
{
    m_window = nullptr;
    if (connectionString != m_connectionString || connection.DatabaseFile() != m_path || m_path.isEmpty())
        return;
    sqlite3 *handle = SqliteHandle(connection.Database());
    // An open transaction on the window's connection could hold changes the workers cannot see, so
    // only an autocommit connection is attached.
    if (!handle || !sqlite3_get_autocommit(handle))
        return;
    m_window = &connection;
    m_windowVersion = SqliteFileVersion(handle);
}

// False when nothing is attached or the version was unreadable (first below zero). Otherwise the
// whole version pair must equal the one taken at Attach, and no transaction may be open.
bool TStartupReadAhead::WindowUnchanged() const
{
    if (!m_window || m_windowVersion.first < 0)
        return false;
    sqlite3 *handle = SqliteHandle(m_window->Database());
    // Inside a transaction the window's connection may hold changes that the
    // worker's snapshot lacks.
    return handle && sqlite3_get_autocommit(handle) && SqliteFileVersion(handle) == m_windowVersion;
}

// Short-circuit order matters: TakeUnchanged blocks until the worker is done, the window check
// comes after it, and OpenLoaded runs last. Any earlier false therefore leaves the dataset
// untouched, though rows already taken from the worker are dropped.
bool TStartupReadAhead::OpenInto(TWorker *worker, TADODataSet &dataset)
{
    TADODataSet::Loaded rows;
    return m_window && worker && worker->TakeUnchanged(rows) && WindowUnchanged()
           && dataset.OpenLoaded(std::move(rows));
}

bool TStartupReadAhead::OpenGroupsInto(TADODataSet &groups)
{
    return OpenInto(m_groups.get(), groups);
}

// Empty unless a connection was attached and a list worker exists, so an unattached read-ahead
// never claims a category.
QString TStartupReadAhead::FirstGroup()
{
    return m_window && m_list ? m_list->Key() : QString();
}

bool TStartupReadAhead::OpenListInto(TADODataSet &list)
{
    return OpenInto(m_list.get(), list);
}
