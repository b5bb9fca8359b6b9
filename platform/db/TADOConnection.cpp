#include "platform/db/TADOConnection.h"

#include "platform/db/ConnectionSecrets.h"
#include "platform/db/SqliteHandle.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TCaseFoldingLike.h"
#include "platform/db/TConnectionString.h"
#include "platform/db/TDataLinkFile.h"
#include "platform/error/AppError.h"
#include "platform/sqlite/SqliteBusyWait.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <atomic>
#include <sqlite3.h>

namespace {

const QString kLocalFileProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
const QString kServerProvider = QStringLiteral("PostgreSQL");

// Every writer of the program takes this lock first (see BeginTrans). The
// number is arbitrary; it only has to be the same in every copy of the
// program.
const qint64 kWriterLockKey = 0x466f6c69616e7461; // "Folianta"

// Another program may be writing the same file; wait for its lock this long.
const int kBusyTimeoutMs = 5000;

QString NextConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("TADOConnection-%1").arg(++counter);
}

// The connection string with its protected passwords restored (a data-link
// file keeps them protected, as the settings do). source names where the
// string came from, for the message when that cannot be done.
QString WithSecretsRestored(const QString &text, const QString &source)
{
    try {
        return UnprotectConnectionSecrets(text);
    } catch (const AppError &error) {
        throw AppError(QStringLiteral("The password in %1 cannot be unprotected (protected by another user, "
                                      "or damaged): %2").arg(source, error.message()));
    }
}

} // namespace

const QStringList &TADOConnection::ServerSslModes()
{
    static const QStringList modes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                   QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

TADOConnection::TADOConnection(QObject *owner)
    : QObject(owner), m_name(NextConnectionName())
{
}

TADOConnection::~TADOConnection()
{
    SetConnected(false);
    for (TADODataSet *dataSet : std::as_const(m_dataSets))
        dataSet->m_connection = nullptr;
}

void TADOConnection::SetConnectionString(const QString &text)
{
    m_connectionString = text;
}

bool TADOConnection::Connected() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

void TADOConnection::SetConnected(bool value)
{
    if (value) {
        if (!Connected())
            Open();
        return;
    }
    const QList<TADODataSet *> dataSets = m_dataSets;
    for (TADODataSet *dataSet : dataSets)
        dataSet->Close();
    RemoveDatabase();
}

QSqlDatabase TADOConnection::Database() const
{
    return QSqlDatabase::database(m_name, false);
}

void TADOConnection::AttachDataSet(TADODataSet *dataSet)
{
    if (!m_dataSets.contains(dataSet))
        m_dataSets.append(dataSet);
}

void TADOConnection::DetachDataSet(TADODataSet *dataSet)
{
    m_dataSets.removeAll(dataSet);
}

void TADOConnection::Open()
{
    TConnectionString settings = TConnectionString::Parse(
        WithSecretsRestored(m_connectionString, QStringLiteral("the connection string")));
    if (settings.Contains(QStringLiteral("File Name"))) {
        // The data-link form: the file holds the real connection string.
        const QString linkFile = settings.Value(QStringLiteral("File Name"));
        if (linkFile.isEmpty())
            throw AppError(QStringLiteral("The connection string names no data link file."));
        settings = TConnectionString::Parse(
            WithSecretsRestored(TDataLinkFile::Read(linkFile), QStringLiteral("the data link file %1").arg(linkFile)));
        if (settings.Contains(QStringLiteral("File Name")))
            throw AppError(QStringLiteral("The data link file %1 refers to another data link file.").arg(linkFile));
    }

    const QString provider = settings.Value(QStringLiteral("Provider"));
    if (provider.compare(kServerProvider, Qt::CaseInsensitive) == 0) {
        OpenServer(settings);
        return;
    }
    if (provider.compare(kLocalFileProvider, Qt::CaseInsensitive) != 0)
        throw AppError(QStringLiteral("Unknown database provider \"%1\".").arg(provider));
    const QString dataSource = settings.Value(QStringLiteral("Data Source"));
    if (dataSource.isEmpty())
        throw AppError(QStringLiteral("The connection string names no database file (Data Source)."));
    OpenDatabaseFile(QDir::current().absoluteFilePath(dataSource));
}

void TADOConnection::OpenDatabaseFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw AppError(QStringLiteral("The database file %1 does not exist.").arg(path));
    if (!info.isFile())
        throw AppError(QStringLiteral("%1 is not a database file.").arg(path));

    bool opened = false;
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        // mode=rw opens an existing file only: a missing database is never created.
        QUrl uri = QUrl::fromLocalFile(info.absoluteFilePath());
        uri.setQuery(QStringLiteral("mode=rw"));
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            SetSqliteBusyWait(SqliteHandle(db), std::chrono::milliseconds(kBusyTimeoutMs));
            // Opening reads nothing; the first query proves the file is a database.
            QSqlQuery probe(db);
            opened = probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            if (!opened)
                failure = probe.lastError().text();
            // SQLite opens a file it may not write read-only, without a
            // word; every change made on it would then be refused.
            if (opened && sqlite3_db_readonly(SqliteHandle(db), "main") == 1) {
                opened = false;
                failure = QStringLiteral("the file cannot be written");
            }
        }
        if (opened) {
            // Searches ignore letter case in every script, not only in ASCII.
            try {
                TCaseFoldingLike::Register(SqliteHandle(db));
            } catch (const AppError &error) {
                opened = false;
                failure = error.message();
            }
        }
    }
    if (!opened) {
        RemoveDatabase();
        throw AppError(QStringLiteral("Cannot open the database file %1: %2").arg(path, failure));
    }
    m_databaseFile = info.absoluteFilePath();
    m_server = false;
}

void TADOConnection::OpenServer(const TConnectionString &settings)
{
    const QString host = settings.Value(QStringLiteral("Data Source"));
    const QString database = settings.Value(QStringLiteral("Initial Catalog"));
    if (host.isEmpty())
        throw AppError(QStringLiteral("连接字符串没有指定数据库服务器(Data Source)。"));
    if (database.isEmpty())
        throw AppError(QStringLiteral("连接字符串没有指定数据库(Initial Catalog)。"));
    int port = ServerDefaultPort;
    if (settings.Contains(QStringLiteral("Port"))) {
        bool ok = false;
        port = settings.Value(QStringLiteral("Port")).toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            throw AppError(QStringLiteral("端口号“%1”无效。").arg(settings.Value(QStringLiteral("Port"))));
    }
    QString sslMode = QStringLiteral("prefer");
    if (settings.Contains(QStringLiteral("SSL Mode"))) {
        sslMode = settings.Value(QStringLiteral("SSL Mode")).toLower();
        if (!ServerSslModes().contains(sslMode))
            throw AppError(QStringLiteral("SSL 模式“%1”无效(可用：%2)。")
                               .arg(settings.Value(QStringLiteral("SSL Mode")), ServerSslModes().join(QStringLiteral(", "))));
    }

    bool opened = false;
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        if (!db.isValid()) {
            failure = QStringLiteral("the PostgreSQL driver of Qt (libqt6sql6-psql) is not installed");
        } else {
            db.setHostName(host);
            db.setPort(port);
            db.setDatabaseName(database);
            db.setUserName(settings.Value(QStringLiteral("User ID")));
            db.setPassword(settings.Value(QStringLiteral("Password")));
            db.setConnectOptions(QStringLiteral("connect_timeout=%1;sslmode=%2").arg(ServerConnectTimeoutS).arg(sslMode));
            opened = db.open();
            // libpq names host, port, user and database in its messages,
            // never the password.
            if (!opened)
                failure = db.lastError().databaseText().trimmed();
        }
        if (opened) {
            // A writer waiting for another gives up after as long as a
            // writer on a database file would.
            QSqlQuery setup(db);
            opened = setup.exec(QStringLiteral("SET lock_timeout = %1").arg(kBusyTimeoutMs));
            if (!opened)
                failure = setup.lastError().text();
        }
    }
    if (!opened) {
        RemoveDatabase();
        throw AppError(QStringLiteral("不能连接到数据库服务器 %1:%2(数据库 %3)：%4").arg(host).arg(port).arg(database, failure));
    }
    m_databaseFile.clear();
    m_server = true;
}

void TADOConnection::BeginTrans()
{
    if (!Connected())
        throw AppError(QStringLiteral("The connection is closed."));
    QSqlQuery query(Database());
    if (!m_server) {
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw AppError(QStringLiteral("Cannot begin a write transaction: %1").arg(query.lastError().text()));
        m_inTransaction = true;
        return;
    }
    // The server has no write lock of the whole database; one advisory lock
    // held until the transaction ends does the same for the program's own
    // writers: they take their turns, and each reads (in its next statement,
    // read committed) what the one before it committed. It blocks neither
    // readers nor writers that do not take it; the primary keys of the ids
    // stop those from adding a second row with an id already taken.
    if (!query.exec(QStringLiteral("BEGIN")))
        throw AppError(QStringLiteral("Cannot begin a write transaction: %1").arg(query.lastError().text()));
    m_inTransaction = true;
    if (!query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriterLockKey))) {
        const QString failure = query.lastError().text();
        RollbackTrans();
        throw AppError(QStringLiteral("Cannot begin a write transaction: %1").arg(failure));
    }
}

void TADOConnection::CommitTrans()
{
    QString failure;
    {
        QSqlQuery query(Database());
        if (query.exec(QStringLiteral("COMMIT"))) {
            m_inTransaction = false;
            return;
        }
        failure = query.lastError().text();
    }
    RollbackTrans();
    throw AppError(QStringLiteral("Cannot commit the write transaction: %1").arg(failure));
}

void TADOConnection::RollbackTrans()
{
    m_inTransaction = false;
    if (!Connected())
        return;
    QSqlQuery query(Database());
    query.exec(QStringLiteral("ROLLBACK"));
}

QString TADOConnection::CaseFoldingLike(const QString &text, const QString &pattern) const
{
    if (!IsServer())
        return QStringLiteral("%1 LIKE %2").arg(text, pattern);
    return QStringLiteral("%1 LIKE %2 ESCAPE ''").arg(ServerCaseFolding(text), ServerCaseFolding(pattern));
}

QString TADOConnection::ServerCaseFolding(const QString &expression)
{
    return QStringLiteral("lower(upper(lower(%1)))").arg(expression);
}

void TADOConnection::RemoveDatabase()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_inTransaction = false;
    m_server = false;
}
