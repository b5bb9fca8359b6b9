/*
 * Makes and drops a database of its own for each test, on an SQLite file or on the PostgreSQL test
 * server, and runs SQL on any such database from outside the program. Open turns a file path or a
 * "Provider=" connection string into a named Qt connection. Admin uses it with the admin string
 * from FOLIANTA_TEST_PG_ADMIN for CREATE and DROP DATABASE, and QueryValues uses it with the
 * database under test. Both keep the connection inside an inner block and remove it after the
 * block, and any failure to connect or run a statement ends the process through qFatal.
 */
#include "TestBackend.h"

#include "platform/db/TConnectionString.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Stays File until SetCurrentBackend changes it.
TBackend g_backend = TBackend::File;

// The check ignores case, so "provider=..." counts too; any other text is taken as a file path.
bool IsConnectionString(const QString &database)
{
    return database.startsWith(QLatin1String("Provider="), Qt::CaseInsensitive);
}

// A Qt connection for a file path or a server connection string.
QSqlDatabase Open(const QString &database, const QString &name)
{
    if (!IsConnectionString(database)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(database);
        return db;
    }
    // Each key of the parsed string feeds one connection setting; a missing or non-numeric Port
    // gives 0 through toInt.
    const TConnectionString settings = TConnectionString::Parse(database);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(settings.Value(QStringLiteral("Data Source")));
    db.setPort(settings.Value(QStringLiteral("Port")).toInt());
    db.setDatabaseName(settings.Value(QStringLiteral("Initial Catalog")));
    db.setUserName(settings.Value(QStringLiteral("User ID")));
    db.setPassword(settings.Value(QStringLiteral("Password")));
    return db;
}

void Admin(const QString &sql)
{
    const QString name = QStringLiteral("test-admin");
    {
        QSqlDatabase db = Open(qEnvironmentVariable("FOLIANTA_TEST_PG_ADMIN"), name);
        if (!db.open())
            qFatal("cannot reach the test server: %s", qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        if (!query.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

void SetCurrentBackend(TBackend backend)
{
    g_backend = backend;
}

TBackend CurrentBackend()
{
    return g_backend;
}

QString MissingServer()
{
    if (qEnvironmentVariableIsEmpty("FOLIANTA_TEST_PG") || qEnvironmentVariableIsEmpty("FOLIANTA_TEST_PG_ADMIN"))
        return QStringLiteral("no PostgreSQL test server: FOLIANTA_TEST_PG is not set "
                              "(run the tests through scripts/with-postgres.sh)");
    return QString();
}

TestDatabase::TestDatabase(TBackend backend, const QString &folder, const QString &fileName, TServerCollation collation)
{
    if (backend == TBackend::File) {
        m_name = folder + u'/' + fileName;
        return;
    }
    // The counter is shared by every TestDatabase in the process, and the pid tells parallel
    // processes apart: the second server database of process 4321 is folianta_t4321_2.
    static QAtomicInteger<int> counter;
    m_serverDatabase = QStringLiteral("folianta_t%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    TConnectionString settings = TConnectionString::Parse(qEnvironmentVariable("FOLIANTA_TEST_PG"));
    // A libc collation has to copy template0, since PostgreSQL copies template1 only with
    // template1's own locale.
    const QString locale =
        collation == TServerCollation::Libc
            ? QStringLiteral(" TEMPLATE template0 LOCALE_PROVIDER libc LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'")
            : QString();
    // The admin creates the database, but the role from FOLIANTA_TEST_PG owns it, so the test's
    // own connection works as its owner.
    Admin(QStringLiteral("CREATE DATABASE %1 OWNER \"%2\"%3")
              .arg(m_serverDatabase, settings.Value(QStringLiteral("User ID")), locale));
    settings.SetValue(QStringLiteral("Initial Catalog"), m_serverDatabase);
    m_name = settings.ToString();
}

TestDatabase::~TestDatabase()
{
    // Only server databases are dropped; FORCE ends sessions still connected, so a connection a
    // test left open does not stop the drop.
    if (!m_serverDatabase.isEmpty())
        Admin(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(m_serverDatabase));
}

QString TestDatabase::ConnectionString() const
{
    // A file is given as a provider-style string with the path quoted as Data Source; a server
    // database's string comes back as stored.
    if (m_serverDatabase.isEmpty())
        return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\"").arg(m_name);
    return m_name;
}

QString TestDatabase::WithWrongPassword() const
{
    TConnectionString settings = TConnectionString::Parse(ConnectionString());
    settings.SetValue(QStringLiteral("Password"), QStringLiteral("not-the-password"));
    return settings.ToString();
}

// Each value goes through QVariant::toString, so a null and an empty text both come out as empty.
QList<QStringList> QueryDatabase(const QString &database, const QString &sql, const QVariantList &binds)
{
    QList<QStringList> rows;
    for (const QVariantList &values : QueryValues(database, sql, binds)) {
        QStringList row;
        for (const QVariant &value : values)
            row << value.toString();
        rows << row;
    }
    return rows;
}

QList<QVariantList> QueryValues(const QString &database, const QString &sql, const QVariantList &binds)
{
    QList<QVariantList> rows;
    // One fixed connection name, so probes run one at a time and each leaves nothing registered
    // behind.
    const QString name = QStringLiteral("probe");
    {
        QSqlDatabase db = Open(database, name);
        if (!db.open())
            qFatal("cannot open %s: %s", qPrintable(database), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        // A server prepares no CREATE, DROP or ALTER statements.
        if (!binds.isEmpty() && !q.prepare(sql))
            qFatal("probe failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        for (const QVariant &value : binds)
            q.addBindValue(value);
        // Without binds the text runs directly, which DDL needs; with binds the prepared statement
        // runs.
        if (!(binds.isEmpty() ? q.exec(sql) : q.exec()))
            qFatal("probe failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows << row;
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

void ExecDatabase(const QString &database, const QStringList &statements)
{
    // Each statement runs in order on a fresh connection; results are dropped and the first
    // failure ends the run.
    for (const QString &sql : statements)
        QueryDatabase(database, sql);
}

int UnusedPort()
{
    // The port the system hands out is free, and stays so for long enough
    // once the socket is closed again.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 in the zero-initialised address lets the system pick a free port on the loopback
    // address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        qFatal("no free port");
    ::close(fd);
    // getsockname wrote the chosen port back into address, in network byte order.
    return ntohs(address.sin_port);
}
