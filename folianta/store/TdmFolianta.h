#pragma once

#include "folianta/store/TViewFont.h"
#include "platform/db/TADODataSet.h"
#include "platform/error/AppError.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

class TADOConnection;
class TDataSource;
class TFullTextSearch;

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

    TADOConnection *acMain;
    TADODataSet *adsGroup;
    TADODataSet *adsBook;
    TADODataSet *adsTemp;
    TADODataSet *adsDetail;
    TDataSource *dsGroup;
    TDataSource *dsBook;
    TDataSource *dsDetail;

    // Connects with the stored connection string; true when connected to a
    // database with the tables and columns the program reads, and the
    // category data is open. Never throws; a failure is logged.
    bool ConnectSaved();
    // Stores the default connection string, then connects with it.
    bool ConnectDefault();
    // The articles of one category, newest first. Throws on failure.
    void OpenBookList(const QString &groupId);
    // The next id of categories (kind 0) or articles (kind 1): the largest
    // id plus one, "0" when there is none. Integer ids and ids stored as
    // decimal text count; other texts and fractions do not. Not reserved:
    // an insert asks for it inside its own write transaction. Throws on
    // failure.
    QString NextId(int kind);
    // The articles whose title or author (TSearchKind) contains text, in
    // all categories or in categoryId's, newest first. "%" and "_" in text
    // keep their meaning; letter case is ignored. When the search cannot
    // run, the category's own list instead (whose failure throws).
    void SearchBooks(int kind, const QString &text, const QString &categoryId);
    // The hits of a full-text search (TFullTextSearch: rowids on a file,
    // BOOK_IDs on a server) in all categories (categoryId empty) or in
    // categoryId's, ordered as a category's list. Throws on failure.
    void OpenFullTextHits(const QVector<qint64> &hits, const QString &categoryId);
    // The full-text search of the connected database; the program's own
    // article writes keep it current.
    TFullTextSearch *FullText() const { return m_fullText; }

    // op 0 insert, 1 rename, 2 delete a category. False on any error, which
    // is logged and kept in LastError and LastFailure (RowChanged or
    // RowDeleted: someone else changed or deleted the category since it was
    // read, and nothing was written).
    bool SaveGroup(int op, const QString &id, const QString &parent, const QString &name);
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
    // ConnectionLost; empty for other kinds.
    QString ServerOutage(TErrorKind kind) const;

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
    bool OpenWith(const QString &connectionString);
    bool ConnectFailed(const QString &connectionString, const QString &reason);
    void CheckSchema();
    // A category id as the article queries bind it.
    QVariant CategoryValue(const QString &id) const;
    void PostWithNewId(TADODataSet *dataSet, int kind, const QString &idField, const QString &orderField);
    // Keeps why the operation on table that threw failed (right: what it
    // would have been refused, in words for the user) and logs it.
    void RememberFailure(const char *what, const QString &table, const QString &right);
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
};
