#pragma once

#include "platform/db/TADODataSet.h"
#include "platform/error/AppError.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class TADOConnection;
class TFullTextWorker;

// Full-text search of the articles' titles, authors and texts, for the
// window: every call returns at once and the work runs on a thread of its
// own (TFullTextWorker). Answers are the ids of the hits (rowids on a
// database file, BOOK_IDs on a server), exactly those a case-folded
// substring scan of the three columns gives (TFullTextPattern).
//
// On a database file the index lives in the user's cache folder, never in
// the database; it is made on first use, kept current by the program's
// own writes (RowWritten), and checked against the table at every attach
// and whenever SQLite's data_version says another program changed the file
// (polled every second and before every search).
class TFullTextSearch : public QObject
{
    Q_OBJECT
public:
    explicit TFullTextSearch(QObject *owner = nullptr);
    ~TFullTextSearch() override;

    // The database the connection has open (call after every connect; a
    // closed connection detaches).
    void Attach(TADOConnection *connection);
    // The search is being used: make the index when there is none.
    void Prepare();
    // The program stored or deleted the article with this rowid.
    void RowWritten(qint64 rowid);
    // The program added many articles at once (a folder import), after the
    // commit: the index compares itself with the table, as it does after
    // another program's changes, reading only the rows it lacks.
    void RowsWrittenInBulk();
    // Organising work writes through a connection of its own on a worker
    // (TOrganiseWorker), whose transaction may lock the file against
    // readers until its commit: between these two calls, data_version is
    // not looked at, as that read would hold up the window thread. Resume
    // looks at it at once, so the work's writes are checked as another
    // program's are.
    void PausePolling();
    void ResumePolling();
    // Sets a dataset up to read the article list of a search's hits (its
    // command text, parameters and deferred fields). It runs on the
    // search's thread, so it holds values only.
    using HitList = std::function<void(TADODataSet &list, const QVector<qint64> &hits)>;
    // Starts a search for text; one still running is abandoned and its
    // answer never comes. With hitList, on a database file, the search's
    // thread also reads the hits' list before it answers, for
    // OpenFoundList.
    void Search(const QString &text, HitList hitList = {});
    // Opens list with the rows the search's thread read for the latest
    // answer (as TADODataSet::OpenLoaded), in one step; false, with list
    // untouched, when none were read, they were read for another query, or
    // the window's connection has seen a commit or made a change since the
    // search was asked. The rows are handed out once. Throws AppError as
    // TADODataSet::Open does.
    bool OpenFoundList(TADODataSet &list);
    void Cancel();
    // What the status bar says about the index now, empty for nothing.
    QString Status() const { return m_status; }
    // Whether searches are answered from the index now.
    bool IndexReady() const { return m_ready; }

    // The index file of a database file: one per database, named by a hash
    // of its canonical path, device and inode, in
    // $XDG_CACHE_HOME/folianta (else ~/.cache/folianta).
    static QString IndexPathFor(const QString &databaseFile);

signals:
    void Found(const QString &text, const QVector<qint64> &hits);
    // kind: the error's kind; connectionLost: the search's own connection
    // to the server is down (making it again failed).
    void SearchFailed(const QString &text, const QString &reason, TErrorKind kind, bool connectionLost);
    void StatusChanged(const QString &text);
    void IndexReadyChanged(bool ready);

private:
    void CheckDataVersion();
    // What the window's connection has seen change in the file
    // (SqliteFileVersion); -1s when it is no file.
    std::pair<qint64, qint64> FileVersion() const;

    QThread m_thread;
    TFullTextWorker *m_worker = nullptr;
    std::shared_ptr<std::atomic<quint64>> m_latest;
    QString m_latestText;
    TADOConnection *m_connection = nullptr;
    qint64 m_dataVersion = -1;
    std::pair<qint64, qint64> m_searchVersion{-1, -1}; // FileVersion when the latest search was asked
    std::shared_ptr<TADODataSet::Loaded> m_foundList;  // its hits' list, read on the worker
    QTimer m_poll;
    bool m_pollingPaused = false;
    QString m_status;
    bool m_ready = false;
};
