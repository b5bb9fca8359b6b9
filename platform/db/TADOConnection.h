#pragma once

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

class TADODataSet;

// A database connection set by an OLE DB connection string.
// Provider "Microsoft.Jet.OLEDB.4.0": "Data Source" names a local database
// file (an SQLite database), resolved against the current directory, opened
// read-write and never created. The data-link form "FILE NAME=<path>" reads
// the connection string from a .udl file. Passwords kept protected
// (ConnectionSecrets), in the string or in the file, are restored before
// use; one that cannot be restored fails the connect. Other processes may
// use the same file at once (busy timeout). LIKE ignores letter case in every script
// (TCaseFoldingLike).
class TADOConnection : public QObject
{
    Q_OBJECT
public:
    explicit TADOConnection(QObject *owner = nullptr);
    ~TADOConnection() override;

    QString ConnectionString() const { return m_connectionString; }
    void SetConnectionString(const QString &text);

    bool LoginPrompt() const { return false; }

    bool Connected() const;
    // true opens (throws AppError on failure), false closes every dataset
    // on the connection, then the connection.
    void SetConnected(bool value);

    // A write transaction: the write lock is taken at once, waiting for
    // another writer up to the busy timeout, so that what is read inside it
    // still holds when its rows are written. Throws AppError.
    void BeginTrans();
    // Throws AppError; a commit that fails is rolled back.
    void CommitTrans();
    void RollbackTrans(); // never throws

    // The database file of the open connection, empty when closed.
    QString DatabaseFile() const { return Connected() ? m_databaseFile : QString(); }

    // For the datasets of this connection.
    QSqlDatabase Database() const;
    void AttachDataSet(TADODataSet *dataSet);
    void DetachDataSet(TADODataSet *dataSet);

private:
    void Open();
    void OpenDatabaseFile(const QString &path);
    void RemoveDatabase();

    QString m_connectionString;
    QString m_name; // Qt connection name, unique per object
    QString m_databaseFile;
    QList<TADODataSet *> m_dataSets;
};
