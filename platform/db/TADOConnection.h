#pragma once

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TADODataSet;
class TConnectionString;

// A database connection set by an OLE DB connection string.
// Provider "Microsoft.Jet.OLEDB.4.0": "Data Source" names a local database
// file (an SQLite database), resolved against the current directory, opened
// read-write (a file that cannot be written is refused) and never created.
// The data-link form "FILE NAME=<path>" reads the connection string from a
// .udl file. Passwords kept protected (ConnectionSecrets), in the string or
// in the file, are restored before use; one that cannot be restored fails
// the connect. Other processes may use the same file at once (busy
// timeout). LIKE ignores letter case in every script (TCaseFoldingLike).
// Provider "PostgreSQL": a database on a server, "Data Source" the host,
// "Port" (5432), "Initial Catalog" the database, "User ID", "Password",
// "SSL Mode" (libpq's sslmode: disable, allow, prefer (the default),
// require, verify-ca, verify-full). A server that does not answer is given
// up after 5 seconds.
class TADOConnection : public QObject
{
    Q_OBJECT
public:
    explicit TADOConnection(QObject *owner = nullptr);
    ~TADOConnection() override;

    QString ConnectionString() const { return m_connectionString; }
    void SetConnectionString(const QString &text);

    bool LoginPrompt() const { return false; }

    // What the server provider accepts and assumes.
    static const QStringList &ServerSslModes(); // libpq's sslmode values
    static constexpr int ServerDefaultPort = 5432;
    static constexpr int ServerConnectTimeoutS = 5; // a silent server is given up

    bool Connected() const;
    // true opens (throws AppError on failure), false closes every dataset
    // on the connection, then the connection.
    void SetConnected(bool value);

    // A write transaction: the write lock is taken at once, waiting for
    // another writer up to the busy timeout, so that what is read inside it
    // still holds when its rows are written (on a server: for the other
    // writers of this program). Throws AppError.
    void BeginTrans();
    // Throws AppError; a commit that fails is rolled back.
    void CommitTrans();
    void RollbackTrans(); // never throws

    bool InTransaction() const { return m_inTransaction; }

    // The database file of the open connection, empty when closed or on a
    // server.
    QString DatabaseFile() const { return Connected() ? m_databaseFile : QString(); }
    // The open connection is to a PostgreSQL server.
    bool IsServer() const { return m_server; }

    // The condition "text LIKE pattern" as this connection ignores letter
    // case: "%" and "_" keep their meaning, there is no escape character.
    // A file folds with TCaseFoldingLike; a server lowers, uppers and lowers
    // again (its database's collation decides the letters), which folds
    // "ß" to "ss" and ligatures apart as full case folding does.
    QString CaseFoldingLike(const QString &text, const QString &pattern) const;
    // The server's folding of an SQL expression, the one its searches
    // compare (and its indexes for them hold).
    static QString ServerCaseFolding(const QString &expression);

    // For the datasets of this connection.
    QSqlDatabase Database() const;
    void AttachDataSet(TADODataSet *dataSet);
    void DetachDataSet(TADODataSet *dataSet);

private:
    void Open();
    void OpenDatabaseFile(const QString &path);
    void OpenServer(const TConnectionString &settings);
    void RemoveDatabase();

    QString m_connectionString;
    QString m_name; // Qt connection name, unique per object
    QString m_databaseFile;
    bool m_server = false;
    bool m_inTransaction = false;
    QList<TADODataSet *> m_dataSets;
};
