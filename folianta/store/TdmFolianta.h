#pragma once

#include "folianta/store/GroupOp.h"
#include "folianta/store/IdKind.h"
#include "folianta/store/TBookRecord.h"
#include "folianta/store/TSearchKind.h"
#include "folianta/store/TViewFont.h"
#include "platform/db/TADODataSet.h"
#include "platform/error/AppError.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantHash>
#include <QVector>
#include <atomic>
#include <memory>
#include <optional>

class TADOConnection;
class TDataSource;
class TFullTextSearch;
class TStartupReadAhead;

// The data module: the only owner of the database connection and of every
// dataset of the article manager, and the home of its settings.
class TdmFolianta : public QObject
{
    Q_OBJECT
public:
    explicit TdmFolianta(QObject *owner);
    ~TdmFolianta() override;

    static const QString DefaultConnectionString;
    static const QString SettingsKey;
    static const QString GroupListSql;

    // The connection every dataset of the module reads through; organising
    // work holds its write transactions on it.
    TADOConnection *Connection() const { return acMain; }
    // The category data (TMYGROUP in tree order) and the article list with
    // its current record, which the window's controls bind to through
    // BookSource.
    TADODataSet *Groups() const { return adsGroup; }
    TADODataSet *Books() const { return adsBook; }
    TDataSource *BookSource() const { return dsBook; }

    // Starts reading, on a worker thread with a connection of its own, what
    // the window reads first from the stored connection when it names a
    // database file with its list indexes: the category data and the first
    // top-level category's list (TStartupReadAhead), for the next connect
    // with the same connection string and OpenBookList of that category to
    // take, when nothing was written to the file since, before
    // EndListReadAhead. Never throws.
    void StartReadAhead();
    // A database file smaller than this (16 MiB) is read by the window: its
    // reads take less time than starting the workers. Tests make it 0.
    static void SetReadAheadFrom(qint64 bytes);
    // Connects with the stored connection string; true when connected to a
    // database with the tables and columns the program reads, and the
    // category data is open. Never throws; a failure is logged.
    bool ConnectSaved();
    // Stores the default connection string, then connects with it.
    bool ConnectDefault();
    // The articles of one category, newest first; true when they are the
    // rows read ahead at start-up. Throws on failure.
    bool OpenBookList(const QString &groupId);
    // Drops what was read ahead and not taken.
    void EndListReadAhead();
    // The next id of categories or articles: the largest
    // id plus one, "0" when there is none. Integer ids and ids stored as
    // decimal text count; other texts and fractions do not. Not reserved:
    // an insert asks for it inside its own write transaction. Throws on
    // failure. The second form reads through connection, a connection of
    // the organising work to the same database (see MoveBookRows).
    QString NextId(IdKind kind);
    QString NextId(IdKind kind, TADOConnection &connection) const;
    // The articles whose title or author (kind) contains text, in
    // all categories or in categoryId's, newest first. "%" and "_" in text
    // keep their meaning; letter case is ignored. When the search cannot
    // run, the category's own list instead (whose failure throws).
    void SearchBooks(TSearchKind kind, const QString &text, const QString &categoryId);
    // Starts a full-text search (TFullTextSearch::Search) whose hits are
    // to be listed in all categories (categoryId empty) or in
    // categoryId's: on a database file the search's thread reads that list
    // too, for OpenFullTextHits to take.
    void SearchFullText(const QString &text, const QString &categoryId);
    // The hits of a full-text search (TFullTextSearch: rowids on a file,
    // BOOK_IDs on a server) in all categories (categoryId empty) or in
    // categoryId's, ordered as a category's list: the rows the search's
    // thread read, when they are for these hits and nothing was written
    // to the file since the search was asked (then true), else read now.
    // Throws on failure.
    bool OpenFullTextHits(const QVector<qint64> &hits, const QString &categoryId);
    // The full-text search of the connected database; the program's own
    // article writes keep it current.
    TFullTextSearch *FullText() const { return m_fullText; }

    // Inserts, renames or deletes a category. False on any error, which
    // is logged and kept in LastError and LastFailure (RowChanged or
    // RowDeleted: someone else changed or deleted the category since it was
    // read, and nothing was written; RowInUse: a delete found articles or
    // categories filed under it, perhaps by someone else since the tree
    // and the list were read, and deleted nothing).
    bool SaveGroup(GroupOp op, const QString &id, const QString &parent, const QString &name);
    // Reads the category's row again (someone else may have changed it), so
    // that the next rename or delete starts from what it holds now: its name
    // then. False when it is gone or cannot be read (LastFailure RowDeleted,
    // or why); never throws.
    bool RefreshGroup(const QString &id, QString &name);
    // Stores the current record of the article list. A new article takes
    // its BOOK_ID, and BOOK_ORDER equal to it, inside the write transaction
    // that inserts it. Throws on failure (logged); the record stays pending.
    void PostBook();
    // Deletes the current article. Throws on failure (logged).
    void DeleteBook();
    // Reads the current article again (TADODataSet::RefreshRecord): false
    // when someone else deleted it, which leaves the list. Throws on
    // failure (logged).
    bool RefreshBook(TRefreshMode mode);
    // The article being edited was deleted by someone else: it leaves the
    // list, and what was typed becomes a new article of the same category,
    // to be stored by PostBook.
    void RepostBookAsNew();

    // The list indexes (TFoliantaSchema::ListIndexNames) that the connected
    // database file lacks and that the program may add: none on a server,
    // nor when the file or its folder cannot be written. Never throws; a
    // failure to tell is logged and gives none.
    QStringList IndexesToAdd();
    // Adds those indexes to the database file at path on a connection of
    // its own, so that it may run on a worker thread, in one transaction;
    // setting breakOff rolls it back. Tables and rows are never changed.
    // Never throws: false when they were not added, with the reason logged.
    static bool AddListIndexes(const QString &path, const QStringList &names, const std::atomic_bool &breakOff);

    // The organising writes (moves, imports). Each runs on connection, a
    // connection to the connected database that the organising work opened
    // on its worker thread (TOrganiseWorker), inside the write transaction
    // it holds there, and throws AppError; they change nothing of the
    // module, so they may run on that thread. Every article the organising
    // work adds or moves is written by these two, so whatever must follow
    // the program's own writes of articles (as it follows PostBook and
    // DeleteBook) follows them here.
    // Moves those of the articles ids (with their rowids on a database file,
    // where known, else empty) that are still in category from to category
    // to; returns how many moved. Ids, order keys and texts stay.
    int MoveBookRows(TADOConnection &connection, const QStringList &ids, const QList<qint64> &rowIds,
                     const QString &from, const QString &to) const;
    // Gives a category another parent (-1: the top), on the module's own
    // connection inside the transaction its caller holds; false when no row
    // has the id. Only GROUP_PARENT changes.
    bool MoveGroupRow(const QString &id, const QString &parent);
    // A new category below parent, with GROUP_ORDER equal to its new id,
    // which it returns. A name longer than the column is cut to its size.
    QString AddGroupRow(TADOConnection &connection, const QString &parent, const QString &name) const;
    // New articles in a category, with the ids they carry (BOOK_ORDER equal
    // to BOOK_ID). Titles and authors longer than their columns are cut to
    // their size.
    void AddBookRows(TADOConnection &connection, const QString &group, const QList<TBookRecord> &books) const;

    // An id as the queries bind it: the text on a file, a number on a
    // server (null for a text that is none, which names no row there).
    QVariant CategoryValue(const QString &id) const;

    // Keeps why the operation on table that threw failed (right: what it
    // would have been refused, in words for the user) and logs it; called in
    // the handler of the error, also by the organising work, whose failures
    // WriteFailureText explains as well.
    void RememberFailure(const char *what, const QString &table, const QString &right);
    // Why the last failed operation failed, in the database's words, and of
    // what kind.
    QString LastError() const { return m_lastError; }
    TErrorKind LastFailure() const { return m_lastFailure; }
    // Why the last write failed and what to do, as sentences for the user:
    // the database file's state (missing, read-only) or the server's refusal
    // (naming the server, the user and the right), another program holding
    // the write lock, a server that went away. offeredAgain: the user may
    // try again at once (OK in the dialog shown again).
    QString WriteFailureText(bool offeredAgain) const;
    // Why a server could not be used, for errors of kind TimedOut and
    // ConnectionLost; empty for other kinds. lost: the connection the call
    // ran on is still down (the one-argument form asks acMain).
    QString ServerOutage(TErrorKind kind) const;
    QString ServerOutage(TErrorKind kind, bool lost) const;
    // The warning the window shows when a call to the server was given up
    // or the server could not be reached again, the error's own text as
    // details; empty for other failures.
    QString ServerOutageMessage(TErrorKind kind, bool lost, const QString &details) const;

    void WriteSetting(const QString &name, const QString &text);
    QString ReadSetting(const QString &name);
    void SaveConnectionString(const QString &connectionString);
    QString LoadConnectionString();
    void WriteMainState(const QString &state);
    QString ReadMainState();
    void WriteDetailState(const QString &state);
    QString ReadDetailState();
    void SaveViewFont(const TViewFont &font);
    std::optional<TViewFont> LoadViewFont();

private:
    TADOConnection *acMain;
    TADODataSet *adsGroup;
    TADODataSet *adsBook;
    TADODataSet *adsTemp;
    TADODataSet *adsDetail;
    TDataSource *dsGroup;
    TDataSource *dsBook;
    TDataSource *dsDetail;

    bool OpenWith(const QString &connectionString);
    // Opens adsBook (closed) with a search over all categories of a large
    // database file with its list indexes, read in two parts at once
    // (TBookSearchSplit); false, with adsBook closed, when it was not.
    // Throws AppError as TADODataSet::Open does.
    bool OpenSplitSearch(const QString &condition, const QVariantHash &parameters);
    bool ConnectFailed(const QString &connectionString, const QString &reason);
    void CheckSchema();
    void PostWithNewId(TADODataSet *dataSet, IdKind kind, const QString &idField, const QString &orderField);
    void DeleteEmptyGroup(const QString &id);
    // Sets list up to read the hits of a full-text search in all
    // categories (no category) or in one (its value for BOOK_GROUP): the
    // one query of the window's list and of the search's thread.
    static void SetFullTextHitsQuery(TADODataSet &list, bool server, const QVector<qint64> &hits,
                                     const std::optional<QVariant> &category);
    // The declared sizes of text columns of a table (0: none), by column.
    static QHash<QString, int> ColumnSizes(TADOConnection &connection, const QString &table);
    // Runs sql on connection once for each row of bound values, as one call
    // to the database; returns how many rows they changed. Throws AppError.
    static int Write(TADOConnection &connection, const QString &sql, const QList<QVariantList> &rows);
    // "the server (database …)", for messages.
    QString ServerDescription() const;

    QString m_lastError;
    TErrorKind m_lastFailure = TErrorKind::Failure;
    QString m_failedTable; // of the last failed operation
    QString m_failedRight;
    // The id columns hold text (another program made them so): GROUP_ID
    // and BOOK_ID for NextId, BOOK_GROUP for the queries of a server.
    bool m_textIds[2] = {false, false};
    bool m_textBookGroup = false;
    TFullTextSearch *m_fullText = nullptr;
    std::unique_ptr<TStartupReadAhead> m_readAhead;
};
