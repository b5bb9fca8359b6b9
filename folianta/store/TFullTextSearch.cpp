/*
 * Window-side front of the full-text search. Each public call forwards its work as a queued lambda
 * to a TFullTextWorker living on m_thread, and the worker's signals come back here. Answers are
 * relayed only when their generation still equals the shared counter m_latest. Attach, Search,
 * Cancel and the destructor bump that counter, so any answer already under way is dropped. On a
 * database file, m_poll compares SQLite's data version once a second and tells the worker of
 * outside changes; PausePolling and ResumePolling suspend and restart this. Search can also have
 * the worker read the hits' article list, which OpenFoundList hands over once, and only if the
 * file version is unchanged since the search was asked.
 */
#include "folianta/store/TFullTextSearch.h"

#include "folianta/store/TFullTextWorker.h"
#include "platform/db/SqliteHandle.h"
#include "platform/db/TADOConnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

constexpr int kPollMs = 1000;
constexpr int kWorkerNice = 5;

} // namespace

// m_latest is the generation counter the worker also holds, as const: this side writes it and the
// worker only reads it, so a bump here is seen at once by a search in progress.
TFullTextSearch::TFullTextSearch(QObject *owner) : QObject(owner), m_latest(std::make_shared<std::atomic<quint64>>(0))
{
    m_thread.setObjectName(QStringLiteral("full-text"));
    // Made without a parent, as moveToThread requires; the destructor deletes it on its own
    // thread.
    m_worker = new TFullTextWorker(m_latest);
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &TFullTextWorker::Found, this,
            [this](quint64 generation, const QVector<qint64> &hits, const std::shared_ptr<TADODataSet::Loaded> &list) {
                // For example, a search for "a" gets generation 5 and then one for "ab" gets 6.
                // When the Found of 5 arrives, m_latest is 6 and it is dropped, so the text
                // emitted is that of the search the hits belong to.
                if (generation != m_latest->load())
                    return;
                m_foundList = list;
                emit Found(m_latestText, hits);
            });
    connect(m_worker, &TFullTextWorker::SearchFailed, this,
            [this](quint64 generation, const QString &reason, TErrorKind kind, bool connectionLost) {
                if (generation == m_latest->load())
                    emit SearchFailed(m_latestText, reason, kind, connectionLost);
            });
    connect(m_worker, &TFullTextWorker::StatusChanged, this, [this](const QString &text) {
        m_status = text;
        emit StatusChanged(text);
    });
    connect(m_worker, &TFullTextWorker::ReadyChanged, this, [this](bool ready) {
        m_ready = ready;
        emit IndexReadyChanged(ready);
    });
    m_thread.start();
    // The window goes first: on a busy machine the worker takes what time
    // is left (on Linux a thread has a nice value of its own).
    QMetaObject::invokeMethod(
        m_worker, [] { setpriority(PRIO_PROCESS, 0, kWorkerNice); }, Qt::QueuedConnection);
    // The timer is started only by Attach and ResumePolling, and only on a database file.
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &TFullTextSearch::CheckDataVersion);
}

TFullTextSearch::~TFullTextSearch()
{
    // A search or step under way ends at its next look at the generation.
    m_latest->fetch_add(1);
    // Deleting on the worker's own thread, and blocking until done, lets the worker's Detach close
    // its connections there before quit and wait end the thread's event loop.
    TFullTextWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString TFullTextSearch::IndexPathFor(const QString &databaseFile)
{
    const QFileInfo info(databaseFile);
    // The device and inode are added when stat succeeds, so a different file put in place at the
    // same path hashes differently and gets an index of its own; the first 32 hex digits of the
    // SHA-256 name the file.
    QString identity = info.canonicalFilePath();
    struct stat status {};
    if (::stat(QFile::encodeName(identity).constData(), &status) == 0)
        identity += QStringLiteral("\n%1:%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino));
    const QByteArray hash = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(cache).filePath(QStringLiteral("folianta/%1.fts").arg(QString::fromLatin1(hash)));
}

void TFullTextSearch::Attach(TADOConnection *connection)
{
    // The bump drops any answer still coming from the previous database, and the read-ahead list
    // is cleared with it.
    m_latest->fetch_add(1);
    m_foundList.reset();
    m_poll.stop();
    // A connection that is not connected counts as none, and the worker detaches.
    m_connection = connection && connection->Connected() ? connection : nullptr;
    TFullTextWorker *worker = m_worker;
    if (!m_connection) {
        QMetaObject::invokeMethod(
            worker, [worker] { worker->Detach(); }, Qt::QueuedConnection);
        return;
    }
    if (m_connection->IsServer()) {
        const QString connectionString = m_connection->ConnectionString();
        QMetaObject::invokeMethod(
            worker, [worker, connectionString] { worker->AttachServer(connectionString); }, Qt::QueuedConnection);
        return;
    }
    const QString file = m_connection->DatabaseFile();
    const QString index = IndexPathFor(file);
    // The polling baseline is taken here, so only later changes are reported; an existing index is
    // already checked by the pass that AttachFile starts.
    m_dataVersion = FileVersion().first;
    QMetaObject::invokeMethod(
        worker, [worker, file, index] { worker->AttachFile(file, index, false); }, Qt::QueuedConnection);
    // Only a file is polled; a server has no data_version.
    m_poll.start();
}

void TFullTextSearch::PausePolling()
{
    m_pollingPaused = true;
    m_poll.stop();
}

void TFullTextSearch::ResumePolling()
{
    m_pollingPaused = false;
    if (!m_connection || m_connection->IsServer())
        return;
    m_poll.start();
    CheckDataVersion();
}

void TFullTextSearch::Prepare()
{
    TFullTextWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->MakeIndex(); }, Qt::QueuedConnection);
}

void TFullTextSearch::RowWritten(qint64 rowid)
{
    // Negative rowids are ignored, and a server has no index, so nothing is sent.
    if (!m_connection || m_connection->IsServer() || rowid < 0)
        return;
    TFullTextWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, rowid] { worker->RowWritten(rowid); }, Qt::QueuedConnection);
}

void TFullTextSearch::RowsWrittenInBulk()
{
    if (!m_connection || m_connection->IsServer())
        return;
    TFullTextWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->ExternalChange(); }, Qt::QueuedConnection);
}

void TFullTextSearch::Search(const QString &text, HitList hitList)
{
    // A change by another program is told before the search, which then
    // never answers from an index that missed it.
    CheckDataVersion();
    // fetch_add returns the old value: with m_latest at 4, generation is 5, the value m_latest now
    // holds, so this search is the current one.
    const quint64 generation = m_latest->fetch_add(1) + 1;
    m_latestText = text;
    m_foundList.reset();
    // Taken before the worker reads: whatever is written from here on
    // keeps its rows from being handed over. While organising work may
    // hold the file (polling paused) it is not looked at, and the window
    // reads the list itself.
    m_searchVersion = hitList && !m_pollingPaused ? FileVersion() : std::pair<qint64, qint64>(-1, -1);
    // With no version to compare against, OpenFoundList could never hand the rows over, so the
    // worker is not asked to read them.
    if (m_searchVersion.first < 0)
        hitList = {};
    TFullTextWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, generation, text, hitList = std::move(hitList)] { worker->Search(generation, text, hitList); },
        Qt::QueuedConnection);
}

bool TFullTextSearch::OpenFoundList(TADODataSet &list)
{
    // Moved out before the checks, so the rows are given out at most once, even when false is
    // returned.
    const std::shared_ptr<TADODataSet::Loaded> found = std::move(m_foundList);
    // Both parts of the pair must match: any change the window's connection has seen since the
    // search was asked refuses the rows.
    if (!found || m_searchVersion.first < 0 || FileVersion() != m_searchVersion)
        return false;
    return list.OpenLoaded(std::move(*found));
}

void TFullTextSearch::Cancel()
{
    // From here on the worker's Stale holds for the running search: a scan or an index lookup
    // stops at its next check, and no Found or SearchFailed reaches the window.
    m_latest->fetch_add(1);
}

std::pair<qint64, qint64> TFullTextSearch::FileVersion() const
{
    if (!m_connection || !m_connection->Connected() || m_connection->IsServer())
        return {-1, -1};
    return SqliteFileVersion(SqliteHandle(m_connection->Database()));
}

void TFullTextSearch::CheckDataVersion()
{
    if (!m_connection || m_connection->IsServer() || m_pollingPaused)
        return;
    // Only the first part of FileVersion is compared. Any change, including a drop to -1 once the
    // connection has closed, makes the worker compare its index with the table.
    const qint64 version = FileVersion().first;
    if (version == m_dataVersion)
        return;
    m_dataVersion = version;
    TFullTextWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->ExternalChange(); }, Qt::QueuedConnection);
}
