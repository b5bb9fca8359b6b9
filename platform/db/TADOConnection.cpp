#include "platform/db/TADOConnection.h"

#include "platform/db/ConnectionSecrets.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SqliteHandle.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TCaseFoldingLike.h"
#include "platform/db/TConnectionString.h"
#include "platform/db/TDataLinkFile.h"
#include "platform/db/TServerWatchdog.h"
#include "platform/error/AppError.h"
#include "platform/sqlite/SqliteBusyWait.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <atomic>
#include <libpq-fe.h>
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

std::atomic<std::chrono::milliseconds::rep> g_serverTimeLimitMs{10000};

// The client library's connection of a server, none on a file.
PGconn *ServerHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The driver's handle is named after the struct behind libpq's typedef.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// The socket of a server connection, -1 when there is none.
int ServerSocket(const QSqlDatabase &db)
{
    PGconn *connection = ServerHandle(db);
    return connection ? PQsocket(connection) : -1;
}

// Why the file connection db cannot be used with the program's own SQLite
// calls (SqliteLibraryMismatch), empty when it can.
QString PluginLibraryMismatch(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT sqlite_version(), sqlite_source_id()")) || !query.next())
        return query.lastError().text();
    return SqliteLibraryMismatch(query.value(0).toString(), query.value(1).toString());
}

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
        throw AppError(
            QStringLiteral("%1中的密码无法解密(它是另一个用户保存的，或已经损坏)：%2").arg(source, error.message()));
    }
}

} // namespace

const QString TADOConnection::ServerFoldingCollation = QStringLiteral("und-x-icu");

std::chrono::milliseconds TADOConnection::ServerTimeLimit()
{
    return std::chrono::milliseconds(g_serverTimeLimitMs.load());
}

void TADOConnection::SetServerTimeLimit(std::chrono::milliseconds limit)
{
    g_serverTimeLimitMs = limit.count();
}

const QStringList &TADOConnection::ServerSslModes()
{
    static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),    QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

TADOConnection::TADOConnection(QObject *owner) : QObject(owner), m_name(NextConnectionName()) {}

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
    return m_open;
}

bool TADOConnection::Lost() const
{
    // The server's driver says open only while its connection is sound.
    return m_open && m_server && !Database().isOpen();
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

TConnectionString TADOConnection::Resolve(const QString &connectionString)
{
    TConnectionString settings =
        TConnectionString::Parse(WithSecretsRestored(connectionString, QStringLiteral("连接字符串")));
    if (settings.Contains(QStringLiteral("File Name"))) {
        // The data-link form: the file holds the real connection string.
        const QString linkFile = settings.Value(QStringLiteral("File Name"));
        if (linkFile.isEmpty())
            throw AppError(QStringLiteral("连接字符串没有指定数据连接文件(File Name)。"));
        settings = TConnectionString::Parse(
            WithSecretsRestored(TDataLinkFile::Read(linkFile), QStringLiteral("数据连接文件 %1 ").arg(linkFile)));
        if (settings.Contains(QStringLiteral("File Name")))
            throw AppError(QStringLiteral("数据连接文件 %1 又指向另一个数据连接文件。").arg(linkFile));
    }
    const QString provider = settings.Value(QStringLiteral("Provider"));
    if (provider.compare(kServerProvider, Qt::CaseInsensitive) != 0
        && provider.compare(kLocalFileProvider, Qt::CaseInsensitive) != 0)
        throw AppError(QStringLiteral("未知的数据库提供程序“%1”。").arg(provider));
    if (provider.compare(kLocalFileProvider, Qt::CaseInsensitive) == 0
        && settings.Value(QStringLiteral("Data Source")).isEmpty())
        throw AppError(QStringLiteral("连接字符串没有指定数据库文件(Data Source)。"));
    return settings;
}

QString TADOConnection::DatabaseFileOf(const QString &connectionString)
{
    try {
        const TConnectionString settings = Resolve(connectionString);
        if (settings.Value(QStringLiteral("Provider")).compare(kLocalFileProvider, Qt::CaseInsensitive) != 0)
            return QString();
        return QDir::current().absoluteFilePath(settings.Value(QStringLiteral("Data Source")));
    } catch (...) {
        return QString();
    }
}

void TADOConnection::Open()
{
    const TConnectionString settings = Resolve(m_connectionString);
    if (settings.Value(QStringLiteral("Provider")).compare(kServerProvider, Qt::CaseInsensitive) == 0) {
        OpenServer(settings);
        return;
    }
    OpenDatabaseFile(QDir::current().absoluteFilePath(settings.Value(QStringLiteral("Data Source"))));
}

void TADOConnection::OpenDatabaseFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw AppError(QStringLiteral("数据库文件 %1 不存在。").arg(path));
    if (!info.isFile())
        throw AppError(QStringLiteral("%1 不是数据库文件。").arg(path));

    bool opened = false;
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        // mode=rw opens an existing file only: a missing database is never created.
        QUrl uri = QUrl::fromLocalFile(info.absoluteFilePath());
        uri.setQuery(QStringLiteral("mode=rw"));
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        // The program's own SQLite calls below work on the plugin's handle.
        if (!db.open())
            failure = db.lastError().text();
        else
            failure = PluginLibraryMismatch(db);
        if (failure.isEmpty()) {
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
                failure = QStringLiteral("文件不能写入");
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
        throw AppError(QStringLiteral("不能打开数据库文件 %1：%2").arg(path, failure));
    }
    m_databaseFile = info.absoluteFilePath();
    m_server = false;
    m_open = true;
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
            throw AppError(
                QStringLiteral("SSL 模式“%1”无效(可用：%2)。")
                    .arg(settings.Value(QStringLiteral("SSL Mode")), ServerSslModes().join(QStringLiteral(", "))));
    }

    bool opened = false;
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        if (!db.isValid()) {
            failure = QStringLiteral("没有安装 Qt 的 PostgreSQL 驱动(libqt6sql6-psql)");
        } else {
            db.setHostName(host);
            db.setPort(port);
            db.setDatabaseName(database);
            db.setUserName(settings.Value(QStringLiteral("User ID")));
            db.setPassword(settings.Value(QStringLiteral("Password")));
            // Keepalives and the TCP user timeout find a connection whose
            // peer is gone while it is idle or sending; a server that is
            // there but silent is left to the time limit of each call (Run).
            const qint64 limitMs = ServerTimeLimit().count();
            db.setConnectOptions(QStringLiteral("connect_timeout=%1;sslmode=%2;keepalives=1;keepalives_idle=%3;"
                                                "keepalives_interval=%4;keepalives_count=3;tcp_user_timeout=%5")
                                     .arg(ServerConnectTimeoutS)
                                     .arg(sslMode)
                                     .arg(qMax<qint64>(1, limitMs / 2000))
                                     .arg(qMax<qint64>(1, limitMs / 6000))
                                     .arg(limitMs));
            m_watchdog = std::make_unique<TServerWatchdog>();
            opened = OpenServerSession(db, failure);
        }
    }
    if (!opened) {
        RemoveDatabase();
        throw AppError(
            QStringLiteral("不能连接到数据库服务器 %1:%2(数据库 %3)：%4").arg(host).arg(port).arg(database, failure));
    }
    m_databaseFile.clear();
    m_server = true;
    m_serverName = QStringLiteral("%1:%2").arg(host).arg(port);
    m_serverDatabase = database;
    m_serverUser = settings.Value(QStringLiteral("User ID"));
    m_open = true;
}

bool TADOConnection::OpenServerSession(QSqlDatabase &db, QString &failure)
{
    // libpq names host, port, user and database in its messages, never the
    // password.
    if (!db.open()) {
        failure = db.lastError().databaseText().trimmed();
        return false;
    }
    bool prepared = false;
    Watched([&] {
        // A writer waiting for another gives up after as long as a writer
        // on a database file would.
        QSqlQuery setup(db);
        prepared = setup.exec(QStringLiteral("SET lock_timeout = %1").arg(kBusyTimeoutMs));
        if (!prepared)
            failure = setup.lastError().text();
    });
    if (!prepared)
        db.close();
    return prepared;
}

void TADOConnection::Reconnect()
{
    QSqlDatabase db = Database();
    db.close();
    QString failure;
    if (!OpenServerSession(db, failure))
        throw AppError(QStringLiteral("不能重新连接到数据库服务器 %1：%2").arg(m_serverName, failure),
                       TErrorKind::ConnectionLost);
}

void TADOConnection::Watched(const std::function<void()> &work)
{
    const int socket = ServerSocket(Database());
    if (socket < 0) {
        work();
        return;
    }
    m_watchdog->Arm(socket, ServerTimeLimit());
    try {
        work();
    } catch (const AppError &error) {
        if (!m_watchdog->Disarm())
            throw;
        // The call was broken off, and the connection with it.
        m_inTransaction = false;
        throw AppError(QStringLiteral("数据库服务器 %1 在 %2 秒内没有响应：%3")
                           .arg(m_serverName)
                           .arg(double(ServerTimeLimit().count()) / 1000.0)
                           .arg(error.message()),
                       TErrorKind::TimedOut);
    }
    // A call that returned just as the limit passed has its answer; the
    // connection is gone all the same and is made again by the next call.
    m_watchdog->Disarm();
}

void TADOConnection::LoseTransaction(const QString &reason)
{
    m_inTransaction = false;
    try {
        Reconnect();
    } catch (const AppError &) {
        // The next call tries again.
    }
    throw AppError(QStringLiteral("与数据库服务器 %1 的连接中断，事务没有保存：%2").arg(m_serverName, reason),
                   TErrorKind::ConnectionLost);
}

void TADOConnection::Run(TCallKind kind, const std::function<void()> &work)
{
    if (!Connected())
        throw AppError(QStringLiteral("数据库连接已关闭。"));
    if (!m_server || m_callDepth > 0) {
        work();
        return;
    }
    ++m_callDepth;
    emit ServerCallStarted();
    const auto finished = qScopeGuard([this] {
        --m_callDepth;
        emit ServerCallFinished();
    });
    bool reconnected = false;
    if (Lost()) {
        // Never on a new connection: what the transaction did is gone.
        if (m_inTransaction)
            LoseTransaction(QStringLiteral("连接此前已经中断"));
        Reconnect();
        reconnected = true;
    }
    for (;;) {
        try {
            Watched(work);
            return;
        } catch (const AppError &error) {
            if (error.kind() == TErrorKind::TimedOut || !Lost())
                throw;
            if (m_inTransaction)
                LoseTransaction(error.message());
            if (kind == TCallKind::Write || reconnected) {
                try {
                    if (!reconnected)
                        Reconnect();
                } catch (const AppError &) {
                    // The next call tries again.
                }
                throw AppError(QStringLiteral("与数据库服务器 %1 的连接中断：%2").arg(m_serverName, error.message()),
                               TErrorKind::ConnectionLost);
            }
            Reconnect();
            reconnected = true;
        }
    }
}

void TADOConnection::BeginTrans()
{
    if (!Connected())
        throw AppError(QStringLiteral("数据库连接已关闭。"));
    if (!m_server) {
        QSqlQuery query(Database());
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw DatabaseError(QStringLiteral("不能开始写事务"), query.lastError(), false);
        m_inTransaction = true;
        return;
    }
    // The server has no write lock of the whole database; one advisory lock
    // held until the transaction ends does the same for the program's own
    // writers: they take their turns, and each reads (in its next statement,
    // read committed) what the one before it committed. It blocks neither
    // readers nor writers that do not take it; the primary keys of the ids
    // stop those from adding a second row with an id already taken.
    // Nothing is written before it: on a lost connection it runs again.
    Run(TCallKind::Read, [this] {
        QSqlQuery query(Database());
        if (!query.exec(QStringLiteral("BEGIN")))
            throw DatabaseError(QStringLiteral("不能开始写事务"), query.lastError(), true);
        if (!query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriterLockKey))) {
            const AppError error = DatabaseError(QStringLiteral("不能开始写事务"), query.lastError(), true);
            QSqlQuery(Database()).exec(QStringLiteral("ROLLBACK"));
            throw error;
        }
        m_inTransaction = true;
    });
}

void TADOConnection::CommitTrans()
{
    if (m_server && Lost())
        LoseTransaction(QStringLiteral("连接在提交之前已经中断"));
    try {
        Run(TCallKind::Write, [this] {
            // A statement whose error went unseen has ended the server's
            // transaction, and COMMIT would answer with a quiet ROLLBACK.
            if (PGconn *connection = ServerHandle(Database());
                connection && PQtransactionStatus(connection) == PQTRANS_INERROR)
                throw AppError(QStringLiteral("不能提交写事务：事务中有一条语句失败了"));
            QSqlQuery query(Database());
            if (!query.exec(QStringLiteral("COMMIT")))
                throw DatabaseError(QStringLiteral("不能提交写事务"), query.lastError(), m_server);
        });
        m_inTransaction = false;
    } catch (const AppError &error) {
        RollbackTrans();
        if (error.kind() == TErrorKind::ConnectionLost || error.kind() == TErrorKind::TimedOut)
            throw AppError(QStringLiteral("提交事务时与数据库服务器 %1 的连接中断，不能确定是否已经保存：%2")
                               .arg(m_serverName, error.message()),
                           TErrorKind::OutcomeUnknown);
        throw;
    }
}

void TADOConnection::RollbackTrans()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (!Connected() || Lost())
        return; // the transaction ended with the connection
    const auto rollback = [this] { QSqlQuery(Database()).exec(QStringLiteral("ROLLBACK")); };
    if (m_server)
        Watched(rollback);
    else
        rollback();
}

QString TADOConnection::CaseFoldingLike(const QString &text, const QString &pattern) const
{
    if (!IsServer())
        return QStringLiteral("%1 LIKE %2").arg(text, pattern);
    return QStringLiteral("%1 LIKE %2 ESCAPE ''").arg(ServerCaseFolding(text), ServerCaseFolding(pattern));
}

QString TADOConnection::ServerCaseFolding(const QString &expression)
{
    return QStringLiteral("lower(upper(lower(%1 COLLATE \"%2\")))").arg(expression, ServerFoldingCollation);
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
    m_open = false;
    m_serverName.clear();
    m_serverDatabase.clear();
    m_serverUser.clear();
    m_watchdog.reset();
}
