#pragma once

#include "folianta/store/TFullTextSearch.h"
#include "platform/db/TADODataSet.h"
#include "platform/error/AppError.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

class TADOConnection;
class TFullTextIndex;
class TFullTextPattern;
class TFullTextSource;

// The thread side of the full-text search (TFullTextSearch): it owns the
// index file and the connections that read the article database, and does
// every piece of work that takes time, one at a time in the order asked:
// bringing the index up to date in short steps (so that a search waits at
// most one step), applying the program's own writes, and searching.
// Every function runs on the worker's thread.
//
// A search is answered from the index only while the index is known to
// hold what the table holds; before that (being built, being checked after
// another program changed the file, damaged, deleted, locked, unwritable,
// disk full) it scans the database, so an answer is never wrong, only
// slower. A server searches itself.
class TFullTextWorker : public QObject
{
    Q_OBJECT
public:
    // latest: the generation of the newest search asked for; a search of
    // an older one stops as soon as it can and reports nothing.
    explicit TFullTextWorker(std::shared_ptr<const std::atomic<quint64>> latest);
    ~TFullTextWorker() override;

    // A database file and the place of its index; makeIndex: make the
    // index when there is none (else one is kept only when it exists).
    void AttachFile(const QString &databaseFile, const QString &indexPath, bool makeIndex);
    // A server database, reached through a connection of the worker's own
    // made with this connection string when the first search needs it.
    // Its calls run through TADOConnection::Run like every other server
    // call: under the time limit, and a lost connection made again once.
    void AttachServer(const QString &connectionString);
    void Detach();
    // The full-text search is being used: make the index when there is none.
    void MakeIndex();
    // The program stored or deleted the article with this rowid.
    void RowWritten(qint64 rowid);
    // Another program changed the database file.
    void ExternalChange();
    // With hitList, on a database file, the hits' article list is read too
    // and comes with the answer.
    void Search(quint64 generation, const QString &text, const TFullTextSearch::HitList &hitList);

signals:
    // list: the hits' article list as read (TADODataSet::TakeLoaded), or
    // null when none was asked for or it could not be read.
    void Found(quint64 generation, const QVector<qint64> &hits, const std::shared_ptr<TADODataSet::Loaded> &list);
    // kind: the error's kind; connectionLost: the worker's server
    // connection is down (a new one was tried and failed).
    void SearchFailed(quint64 generation, const QString &reason, TErrorKind kind, bool connectionLost);
    // What the status bar says about the index, empty for nothing.
    void StatusChanged(const QString &text);
    // Whether searches are answered from the index (it holds what the
    // table holds).
    void ReadyChanged(bool ready);

private:
    enum class IndexState { None, Passing, Ready };

    void OpenIndex();
    void StartPass();
    void PassStep(quint64 epoch);
    void IndexFailed(const QString &reason);
    void SetStatus(const QString &text);
    void SetState(IndexState state);
    bool Stale(quint64 generation) const;
    QVector<qint64> ScanDatabase(quint64 generation, const TFullTextPattern &pattern, bool &stopped);
    QVector<qint64> SearchServer(const QString &text);
    std::shared_ptr<TADODataSet::Loaded> ReadHitList(const TFullTextSearch::HitList &hitList,
                                                     const QVector<qint64> &hits);

    std::shared_ptr<const std::atomic<quint64>> m_latest;
    quint64 m_epoch = 0; // a new database or index ends the steps of the old
    QString m_databaseFile;
    QString m_indexPath;
    QString m_serverConnectionString;
    std::unique_ptr<TADOConnection> m_server;
    std::unique_ptr<TADOConnection> m_lists; // reads hit lists of a database file
    bool m_wantIndex = false;
    std::unique_ptr<TFullTextSource> m_source;
    std::unique_ptr<TFullTextIndex> m_index;
    IndexState m_state = IndexState::None;
    bool m_building = false;  // the pass fills a new index
    bool m_passAgain = false; // the file changed while the pass ran
    bool m_discard = false;   // the index failed in use: make it anew
    int m_failures = 0;       // since the index was last ready
    qint64 m_passAfter = 0;
    qint64 m_passLast = 0;
    QString m_status;
};
