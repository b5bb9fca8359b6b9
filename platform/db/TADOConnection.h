#pragma once

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class TADODataSet;
class TConnectionString;
class TServerWatchdog;

// What a call to the database does, for what may happen after the
// connection to a server was lost during it.
enum class TCallKind {
    Read,  // changes nothing: runs once more on a new connection
    Write, // runs only once; the caller's retry may run it again
};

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
// up after 5 seconds. Every call to the server runs through Run: it has a
// time limit, and a connection found lost is made again once.
class TADOConnection : public QObject
{
    Q_OBJECT
public:
    explicit TADOConnection(QObject *owner = nullptr);
    ~TADOConnection() override;

    QString ConnectionString() const { return m_connectionString; }
    void SetConnectionString(const QString &text);

    // What the server provider accepts and assumes.
    static const QStringList &ServerSslModes(); // libpq's sslmode values
    static constexpr int ServerDefaultPort = 5432;
    static constexpr int ServerConnectTimeoutS = 5; // a silent server is given up
    // The ICU collation whose case mapping a server's searches use,
    // whatever the database's own collation (CaseFoldingLike).
    static const QString ServerFoldingCollation;

    // How long one call to a server may take before it is broken off (about
    // 10 seconds; tests make it shorter). Set it before connecting.
    static std::chrono::milliseconds ServerTimeLimit();
    static void SetServerTimeLimit(std::chrono::milliseconds limit);

    // Open since SetConnected(true), until SetConnected(false); a server
    // connection that was lost meanwhile still counts (see Lost).
    bool Connected() const;
    // The connection to the server broke (the server went away, or a call
    // outlasted the time limit) and has not been made again yet; the next
    // call tries.
    bool Lost() const;
    // true opens (throws AppError on failure), false closes every dataset
    // on the connection, then the connection.
    void SetConnected(bool value);

    // A write transaction: the write lock is taken at once, waiting for
    // another writer up to the busy timeout, so that what is read inside it
    // still holds when its rows are written (on a server: for the other
    // writers of this program). Throws AppError.
    void BeginTrans();
    // Throws AppError; a commit that fails is rolled back. A server
    // connection lost before the commit was sent throws ConnectionLost (the
    // transaction went with it), one lost while it ran OutcomeUnknown.
    void CommitTrans();
    void RollbackTrans(); // never throws

    bool InTransaction() const { return m_inTransaction; }

    // The database file of the open connection, empty when closed or on a
    // server.
    QString DatabaseFile() const { return Connected() ? m_databaseFile : QString(); }
    // The database file connectionString names (through a data-link file
    // too), as an absolute path, without opening it; empty when it names a
    // server or cannot be read. Never throws.
    static QString DatabaseFileOf(const QString &connectionString);
    // The open connection is to a PostgreSQL server.
    bool IsServer() const { return m_server; }
    // The server ("host:port") and database, and the user it logs in as;
    // empty on a file.
    QString ServerName() const { return m_serverName; }
    QString ServerDatabase() const { return m_serverDatabase; }
    QString ServerUser() const { return m_serverUser; }

    // Runs work, which talks to the database through Database() and throws
    // AppError when a statement fails. On a server: while it runs, under the
    // time limit (beyond it, work's statement fails and Run throws TimedOut;
    // the connection counts as lost), between ServerCallStarted and
    // ServerCallFinished; a connection found lost is made again with the
    // connection string, once per call: before work when it was lost
    // earlier, else after work failed on it, when a Read runs once more
    // (outside a transaction) and a Write throws ConnectionLost. Inside a
    // transaction a lost connection ends it: ConnectionLost, nothing of it
    // was stored. A failed new connection throws ConnectionLost. On a file
    // it runs work as it is.
    void Run(TCallKind kind, const std::function<void()> &work);

    // The condition "text LIKE pattern" as this connection ignores letter
    // case: "%" and "_" keep their meaning, there is no escape character.
    // A file folds with TCaseFoldingLike; a server lowers, uppers and lowers
    // again with the case mapping of ServerFoldingCollation (whatever the
    // database's collation), which folds "ß" to "ss" and ligatures apart as
    // full case folding does.
    QString CaseFoldingLike(const QString &text, const QString &pattern) const;
    // The server's folding of an SQL expression, the one its searches
    // compare (and its indexes for them hold).
    static QString ServerCaseFolding(const QString &expression);

    // For the datasets of this connection.
    QSqlDatabase Database() const;
    void AttachDataSet(TADODataSet *dataSet);
    void DetachDataSet(TADODataSet *dataSet);

signals:
    // A call to the server began, and ended (calls inside it are part of
    // it): long enough, at times, for the window to show that it waits.
    void ServerCallStarted();
    void ServerCallFinished();

private:
    // The settings connectionString stands for, read through its data-link
    // file when it names one, with its passwords restored. Throws AppError
    // when they name no database file or server.
    static TConnectionString Resolve(const QString &connectionString);
    void Open();
    void OpenDatabaseFile(const QString &path);
    void OpenServer(const TConnectionString &settings);
    // Opens the server connection set up on db and prepares its session;
    // false with the reason on failure.
    bool OpenServerSession(QSqlDatabase &db, QString &failure);
    void Reconnect(); // throws ConnectionLost
    // Runs work with the server's time limit on the connection's socket.
    void Watched(const std::function<void()> &work);
    // The transaction ended with the lost connection; tries to connect
    // again (a failure waits for the next call) and throws ConnectionLost.
    [[noreturn]] void LoseTransaction(const QString &reason);
    void RemoveDatabase();

    QString m_connectionString;
    QString m_name; // Qt connection name, unique per object
    QString m_databaseFile;
    QString m_serverName;
    QString m_serverDatabase;
    QString m_serverUser;
    bool m_open = false;
    bool m_server = false;
    bool m_inTransaction = false;
    int m_callDepth = 0;
    std::unique_ptr<TServerWatchdog> m_watchdog;
    QList<TADODataSet *> m_dataSets;
};
