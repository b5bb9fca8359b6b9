#include "platform/db/TADOConnection.h"

#include "platform/db/ConnectionSecrets.h"
#include "platform/db/SqliteHandle.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TCaseFoldingLike.h"
#include "platform/db/TConnectionString.h"
#include "platform/db/TDataLinkFile.h"
#include "platform/error/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <atomic>

namespace {

const QString kLocalFileProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");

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
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            // Opening reads nothing; the first query proves the file is a database.
            QSqlQuery probe(db);
            opened = probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            if (!opened)
                failure = probe.lastError().text();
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
}

void TADOConnection::BeginTrans()
{
    if (!Connected())
        throw AppError(QStringLiteral("The connection is closed."));
    QSqlQuery query(Database());
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        throw AppError(QStringLiteral("Cannot begin a write transaction: %1").arg(query.lastError().text()));
}

void TADOConnection::CommitTrans()
{
    QString failure;
    {
        QSqlQuery query(Database());
        if (query.exec(QStringLiteral("COMMIT")))
            return;
        failure = query.lastError().text();
    }
    RollbackTrans();
    throw AppError(QStringLiteral("Cannot commit the write transaction: %1").arg(failure));
}

void TADOConnection::RollbackTrans()
{
    if (!Connected())
        return;
    QSqlQuery query(Database());
    query.exec(QStringLiteral("ROLLBACK"));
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
}
