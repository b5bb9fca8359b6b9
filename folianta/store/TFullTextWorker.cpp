/*
 * Does all the search work on the search thread. It owns the read-only TFullTextSource, the
 * on-disk TFullTextIndex, and connections made on first use for server searches and hit lists. On
 * a database file, opening an index starts a pass: PassStep queues itself, and each step compares
 * a batch of index fingerprints with the table for at most kPassStep, until the table ends and the
 * index is Ready. Searches made before then scan the table in steps. m_epoch is bumped on every
 * detach, reopen and failure, so queued steps and retry timers from an earlier state do nothing,
 * while the window's m_latest makes superseded searches stop and stay silent. A failure drops the
 * index, marks it for deletion, and retries with a growing delay.
 */
#include "folianta/store/TFullTextWorker.h"

#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TFullTextIndex.h"
#include "folianta/store/TFullTextSource.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TFullTextPattern.h"
#include "platform/error/AppError.h"
#include "platform/error/DescribeError.h"
#include "platform/error/LogCategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

namespace {

// One step of a pass reads the table this long at most: a search asked
// meanwhile waits no longer, and the program's writers neither.
constexpr std::chrono::milliseconds kPassStep(40);
// A scan reads in steps of this length, each a read transaction of its own.
constexpr std::chrono::milliseconds kScanStep(50);
// Fingerprints of the index fetched at once while comparing.
constexpr int kPrintBatch = 4000;
// An index that failed is made anew soon (it may only have been damaged),
// and after that less and less often (the disk may have room again, a
// lock may be gone; a full disk is not to be filled again every minute).
constexpr int kFirstRetryMs = 1000;
constexpr int kRetryMs = 30000;
constexpr int kLongestRetryMs = 3600000;

// The server's LIKE pattern of a text that stands for itself: "!" escapes
// the wildcards and itself.
QString LiteralLikePattern(const QString &text)
{
    // Two extra characters are reserved for the surrounding percent signs. For example, 50%_a!
    // becomes %50!%!_a!!%, so each wildcard and each ! matches itself on the server.
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'%';
    for (const QChar c : text) {
        if (c == u'!' || c == u'%' || c == u'_')
            escaped += u'!';
        escaped += c;
    }
    escaped += u'%';
    return escaped;
}

} // namespace

TFullTextWorker::TFullTextWorker(std::shared_ptr<const std::atomic<quint64>> latest) : m_latest(std::move(latest)) {}

TFullTextWorker::~TFullTextWorker()
{
    Detach();
}

bool TFullTextWorker::Stale(quint64 generation) const
{
    // True once the window has started a newer search, cancelled, attached or been destroyed.
    return m_latest->load() != generation;
}

void TFullTextWorker::SetStatus(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    emit StatusChanged(text);
}

void TFullTextWorker::SetState(IndexState state)
{
    // A signal is sent only when readiness itself changes; for example, going from Passing to None
    // emits nothing.
    const bool wasReady = m_state == IndexState::Ready;
    m_state = state;
    if (wasReady != (state == IndexState::Ready))
        emit ReadyChanged(state == IndexState::Ready);
}

void TFullTextWorker::Detach()
{
    // The epoch bump makes every queued PassStep and retry timer of the old state return without
    // acting.
    ++m_epoch;
    m_index.reset();
    m_source.reset();
    m_lists.reset();
    SetState(IndexState::None);
    m_databaseFile.clear();
    m_indexPath.clear();
    m_wantIndex = false;
    m_server.reset();
    m_serverConnectionString.clear();
    SetStatus(QString());
}

void TFullTextWorker::AttachFile(const QString &databaseFile, const QString &indexPath, bool makeIndex)
{
    Detach();
    m_databaseFile = databaseFile;
    m_indexPath = indexPath;
    // An index made once is kept from then on; none is made unasked.
    m_wantIndex = makeIndex || QFileInfo::exists(indexPath);
    if (m_wantIndex)
        OpenIndex();
}

void TFullTextWorker::AttachServer(const QString &connectionString)
{
    Detach();
    m_serverConnectionString = connectionString;
}

void TFullTextWorker::MakeIndex()
{
    // Does nothing on a server or when no file is attached, and does nothing when the index is
    // already wanted, which also keeps a second pass from starting.
    if (m_databaseFile.isEmpty() || m_wantIndex)
        return;
    m_wantIndex = true;
    OpenIndex();
}

void TFullTextWorker::OpenIndex()
{
    // Dropping the index before the epoch bump leaves a queued PassStep with nothing to act on;
    // the source is made once and kept across reopenings.
    m_index.reset();
    SetState(IndexState::None);
    ++m_epoch;
    try {
        if (!m_source)
            m_source = std::make_unique<TFullTextSource>(m_databaseFile);
        QDir().mkpath(QFileInfo(m_indexPath).absolutePath());
        // m_discard is set by IndexFailed, so after a failure in use the retry starts from an
        // empty file.
        if (m_discard) {
            // It failed while in use: what it holds is not to be trusted.
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(m_indexPath + QLatin1String(suffix));
            m_discard = false;
        }
        try {
            m_index = std::make_unique<TFullTextIndex>(m_indexPath);
        } catch (const AppError &error) {
            // The index is only a cache: one that cannot be used is made
            // anew (a folder in its place stays, and so does the failure).
            qCWarning(lcDb).noquote() << "Full-text index made anew:" << error.message();
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(m_indexPath + QLatin1String(suffix));
            m_index = std::make_unique<TFullTextIndex>(m_indexPath);
        }
        // An empty index is being built rather than checked; this flag only chooses the status
        // text.
        m_building = m_index->IsEmpty();
    } catch (...) {
        IndexFailed(DescribeError(std::current_exception()));
        return;
    }
    StartPass();
}

void TFullTextWorker::IndexFailed(const QString &reason)
{
    qCWarning(lcDb).noquote() << "Full-text index unusable, searches scan the articles:" << reason;
    m_index.reset();
    SetState(IndexState::None);
    m_discard = true;
    // The retry timer captures this epoch, so a detach or reopen in the meantime cancels it.
    const quint64 epoch = ++m_epoch;
    SetStatus(QStringLiteral("全文索引暂不可用，检索改为逐篇查找"));
    // The first failure retries after 1000 ms, and the next ones after 30000, 60000, 120000 ms and
    // so on. The shift stops at 7 (30000 << 7 = 3840000), which the cap cuts to 3600000 ms, one
    // hour.
    const int delay =
        m_failures == 0 ? kFirstRetryMs : std::min(kLongestRetryMs, kRetryMs << std::min(m_failures - 1, 7));
    ++m_failures;
    QTimer::singleShot(delay, this, [this, epoch] {
        if (epoch == m_epoch && m_wantIndex && !m_index)
            OpenIndex();
    });
}

void TFullTextWorker::StartPass()
{
    SetState(IndexState::Passing);
    m_passAgain = false;
    m_passAfter = 0;
    try {
        // m_passLast serves only the percentage shown; rows added later are still compared, since
        // Compare reads to the table's end.
        m_passLast = m_source->LastId();
    } catch (...) {
        IndexFailed(DescribeError(std::current_exception()));
        return;
    }
    const quint64 epoch = m_epoch;
    QMetaObject::invokeMethod(
        this, [this, epoch] { PassStep(epoch); }, Qt::QueuedConnection);
}

void TFullTextWorker::PassStep(quint64 epoch)
{
    // Steps of an earlier epoch, of a finished pass, or of a dropped index stop here.
    if (epoch != m_epoch || m_state != IndexState::Passing || !m_index)
        return;
    try {
        if (!m_index->StillInPlace())
            throw AppError(QStringLiteral("the index file %1 was deleted or replaced").arg(m_indexPath));
        const QVector<TFullTextIndex::Print> known = m_index->Prints(m_passAfter, kPrintBatch);
        QVector<TFullTextIndex::Entry> changed;
        QVector<qint64> removed;
        const TFullTextSource::Step step =
            m_source->Compare(m_passAfter, kPassStep, known, known.size() < kPrintBatch, changed, removed);
        if (step.ended) {
            // Whatever the index holds beyond the table's end is gone.
            qint64 after = known.isEmpty() ? step.covered : std::max(step.covered, known.last().id);
            for (QVector<TFullTextIndex::Print> more; !(more = m_index->Prints(after, kPrintBatch)).isEmpty();) {
                for (const TFullTextIndex::Print &print : std::as_const(more))
                    removed.append(print.id);
                after = more.last().id;
            }
        }
        m_index->Write(changed, removed);
        // The pass moves on only after Write has succeeded; a throw leaves through IndexFailed.
        m_passAfter = step.covered;
        if (!step.ended) {
            // For example, at rowid 2500 of 10000 this shows 25. The cap of 99 holds when the
            // table has grown past m_passLast, and the status is cleared at the end instead of
            // showing 100.
            const int percent = m_passLast > 0 ? int(std::min<qint64>(99, m_passAfter * 100 / m_passLast)) : 0;
            SetStatus((m_building ? QStringLiteral("正在建立全文索引 %1%") : QStringLiteral("正在核对全文索引 %1%"))
                          .arg(percent));
            // Each step is queued rather than looped, so searches and RowWritten calls queued
            // meanwhile run between steps.
            QMetaObject::invokeMethod(
                this, [this, epoch] { PassStep(epoch); }, Qt::QueuedConnection);
            return;
        }
    } catch (...) {
        IndexFailed(DescribeError(std::current_exception()));
        return;
    }
    // An outside change arrived during the pass and may lie in rows it had already passed, so a
    // whole new check starts.
    if (m_passAgain) {
        m_building = false;
        StartPass();
        return;
    }
    SetState(IndexState::Ready);
    m_building = false;
    // The retry delay starts over only after a pass has fully succeeded.
    m_failures = 0;
    SetStatus(QString());
}

void TFullTextWorker::RowWritten(qint64 rowid)
{
    if (!m_index || !m_source)
        return;
    try {
        // A row that no longer exists is removed from the index; this also runs during a pass,
        // whose later steps compare the row again.
        const std::optional<TFullTextIndex::Entry> entry = m_source->Read(rowid);
        if (entry)
            m_index->Write({*entry}, {});
        else
            m_index->Write({}, {rowid});
    } catch (...) {
        IndexFailed(DescribeError(std::current_exception()));
    }
}

void TFullTextWorker::ExternalChange()
{
    if (!m_index)
        return;
    // A pass under way is not restarted at once; PassStep starts another one when it ends.
    if (m_state == IndexState::Passing) {
        m_passAgain = true;
        return;
    }
    m_building = false;
    StartPass();
}

void TFullTextWorker::Search(quint64 generation, const QString &text, const TFullTextSearch::HitList &hitList)
{
    if (Stale(generation))
        return;
    const TFullTextPattern pattern(text);
    bool stopped = false;
    QVector<qint64> hits;
    try {
        if (!m_serverConnectionString.isEmpty()) {
            hits = SearchServer(text);
            stopped = Stale(generation);
        } else if (m_databaseFile.isEmpty()) {
            throw AppError(QStringLiteral("No database is open."));
        } else {
            bool answered = false;
            // The index answers only when Ready; while a pass runs, or after a failure, the table
            // is scanned instead.
            if (m_state == IndexState::Ready && m_index) {
                try {
                    if (!m_index->StillInPlace())
                        throw AppError(QStringLiteral("the index file %1 was deleted or replaced").arg(m_indexPath));
                    const std::optional<QVector<qint64>> found =
                        m_index->Find(pattern, [this, generation] { return Stale(generation); });
                    // Find gives nullopt when its stop callback reported the search stale.
                    stopped = !found;
                    if (found)
                        hits = *found;
                    answered = true;
                } catch (...) {
                    // A failing index does not fail the search: answered stays false and the same
                    // search falls back to a scan.
                    IndexFailed(DescribeError(std::current_exception()));
                }
            }
            if (!answered) {
                if (!m_source)
                    m_source = std::make_unique<TFullTextSource>(m_databaseFile);
                hits = ScanDatabase(generation, pattern, stopped);
            }
        }
    } catch (...) {
        const QString reason = DescribeError(std::current_exception());
        qCWarning(lcDb).noquote() << "Full-text search failed:" << reason;
        // connectionLost can be true only after a server connection has been made.
        emit SearchFailed(generation, reason, ErrorKindOf(std::current_exception()), m_server && m_server->Lost());
        return;
    }
    // A stopped or superseded search emits nothing, not even an empty result.
    if (stopped || Stale(generation))
        return;
    const std::shared_ptr<TADODataSet::Loaded> list =
        hitList && m_serverConnectionString.isEmpty() ? ReadHitList(hitList, hits) : nullptr;
    // Checked again because reading the list can take a while, during which a newer search may
    // have started.
    if (!Stale(generation))
        emit Found(generation, hits, list);
}

std::shared_ptr<TADODataSet::Loaded> TFullTextWorker::ReadHitList(const TFullTextSearch::HitList &hitList,
                                                                  const QVector<qint64> &hits)
{
    try {
        // The list connection is opened on first use and kept until Detach.
        if (!m_lists) {
            auto lists = std::make_unique<TADOConnection>();
            lists->SetConnectionString(TFoliantaSchema::FileConnectionString(m_databaseFile));
            lists->SetConnected(true);
            m_lists = std::move(lists);
        }
        TADODataSet list;
        list.SetConnection(m_lists.get());
        hitList(list, hits);
        list.Open();
        return std::make_shared<TADODataSet::Loaded>(list.TakeLoaded());
    } catch (...) {
        // The window reads the list itself, as it would without this.
        qCInfo(lcDb(), "the hits' article list was not read ahead: %s",
               qUtf8Printable(DescribeError(std::current_exception())));
        // With nullptr, OpenFoundList returns false.
        return nullptr;
    }
}

QVector<qint64> TFullTextWorker::ScanDatabase(quint64 generation, const TFullTextPattern &pattern, bool &stopped)
{
    QVector<qint64> hits;
    const auto stop = [this, generation] { return Stale(generation); };
    // Scan returns the last rowid it read, or nullopt at the table's end, which ends the loop.
    // Each call is a read step of its own, at most kScanStep long, so writers are not held up for
    // the whole scan.
    for (std::optional<qint64> after = 0; after;) {
        after = m_source->Scan(pattern, *after, kScanStep, stop, hits);
        if (stop()) {
            stopped = true;
            break;
        }
    }
    return hits;
}

QVector<qint64> TFullTextWorker::SearchServer(const QString &text)
{
    // The server connection is made on first search and reused until Detach.
    if (!m_server) {
        auto server = std::make_unique<TADOConnection>();
        server->SetConnectionString(m_serverConnectionString);
        server->SetConnected(true);
        m_server = std::move(server);
    }
    QStringList conditions;
    // Each column and the parameter both go through ServerCaseFolding, which gives the case-folded
    // match; the three conditions are joined with OR, and the one pattern is bound once per
    // column.
    for (const char *column : {"BOOK_NAME", "BOOK_AUTOR", "BOOK_MEMO"})
        conditions << QStringLiteral("%1 LIKE %2 ESCAPE '!'")
                          .arg(TADOConnection::ServerCaseFolding(QString::fromLatin1(column)),
                               TADOConnection::ServerCaseFolding(QStringLiteral("?")));
    const QString sql = QStringLiteral("SELECT BOOK_ID FROM TMYBOOK WHERE ") + conditions.join(QStringLiteral(" OR "));
    const QString like = LiteralLikePattern(text);
    QVector<qint64> hits;
    m_server->Run(TCallKind::Read, [&] {
        hits.clear();
        QSqlQuery query(m_server->Database());
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw DatabaseError(QStringLiteral("Cannot search the texts"), query.lastError(), true);
        for (int i = 0; i < 3; ++i)
            query.addBindValue(like);
        if (!query.exec())
            throw DatabaseError(QStringLiteral("Cannot search the texts"), query.lastError(), true);
        // The query is forward-only, and only BOOK_ID in column 0 is read, as a 64-bit id.
        while (query.next())
            hits.append(query.value(0).toLongLong());
    });
    return hits;
}
