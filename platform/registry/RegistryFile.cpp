/*
 * Wraps one SQLite connection to the settings store. Open creates folder and file, enables
 * extended codes and a busy wait, records the file's device and inode, and builds the tables when
 * user_version is not the schema version. check turns every failing code into AppError and flags
 * damage for NOTADB or CORRUPT; SetAside then moves only that same file aside.
 */
#include "platform/registry/RegistryFile.h"

#include "platform/error/AppError.h"
#include "platform/sqlite/SqliteBusyWait.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

constexpr int SchemaVersion = 1;

bool statIdentity(const QString &path, dev_t &device, ino_t &inode)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

bool renameNoReplace(const QString &from, const QString &to)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       RENAME_NOREPLACE)
           == 0;
}

} // namespace

RegistryFile::RegistryFile(const QString &path, std::chrono::milliseconds busyTimeout)
    : m_path(path), m_busyTimeout(busyTimeout)
{}

RegistryFile::~RegistryFile()
{
    close();
}

void RegistryFile::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void RegistryFile::check(int rc, const char *what)
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    // Extended codes keep the primary code in the low byte, so SQLITE_CORRUPT_INDEX still masks to
    // SQLITE_CORRUPT; BUSY and LOCKED never set the flag.
    const int primary = rc & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        m_damaged = true;
    // m_db is null only when open could not even allocate a handle; then the generic text for rc
    // is used.
    const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw AppError(QStringLiteral("Settings store %1: %2 (%3)").arg(QString::fromLatin1(what), detail, m_path));
}

void RegistryFile::Open()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Cannot create the settings folder %1").arg(folder));

    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    check(rc, "open");
    sqlite3_extended_result_codes(m_db, 1);
    SetSqliteBusyWait(m_db, m_busyTimeout);
    // Recorded right after opening; a failed stat leaves both at 0, so SetAside will then match
    // nothing and move nothing.
    statIdentity(m_path, m_device, m_inode);

    const QList<Row> version = Query("PRAGMA user_version");
    if (version.value(0).value(0).toInt() != SchemaVersion)
        createTables();
}

void RegistryFile::createTables()
{
    // With IF NOT EXISTS under BEGIN IMMEDIATE, two processes racing on a new file both succeed:
    // the second waits for the lock, then finds the tables.
    Begin();
    // Key paths and value names are kept twice: case-folded for lookup, and
    // as first written for display.
    Query("CREATE TABLE IF NOT EXISTS reg_key ("
          " root INTEGER NOT NULL, fold TEXT NOT NULL, path TEXT NOT NULL,"
          " PRIMARY KEY (root, fold)) WITHOUT ROWID");
    Query("CREATE TABLE IF NOT EXISTS reg_value ("
          " root INTEGER NOT NULL, key_fold TEXT NOT NULL, fold TEXT NOT NULL,"
          " name TEXT NOT NULL, type INTEGER NOT NULL, data,"
          " PRIMARY KEY (root, key_fold, fold)) WITHOUT ROWID");
    Query(QByteArray("PRAGMA user_version = " + QByteArray::number(SchemaVersion)).constData());
    Commit();
}

void RegistryFile::CheckIntegrity()
{
    const QList<Row> rows = Query("PRAGMA quick_check");
    // quick_check yields the single row 'ok' when sound; otherwise its first row, quoted below,
    // describes a problem.
    if (rows.size() == 1 && rows.first().value(0).toString() == QLatin1String("ok"))
        return;
    m_damaged = true;
    throw AppError(QStringLiteral("Settings store is damaged: %1 (%2)").arg(rows.value(0).value(0).toString(), m_path));
}

void RegistryFile::RequireWritable()
{
    // Returns 1 when read-only and -1 when 'main' is unknown; both throw.
    if (sqlite3_db_readonly(m_db, "main") != 0)
        throw AppError(QStringLiteral("Settings store is read-only (%1)").arg(m_path));
}

void RegistryFile::SetAside()
{
    close();
    dev_t device = 0;
    ino_t inode = 0;
    // Gone, or another inode at the path: someone already set it aside and may have made a new
    // store, which must stay.
    if (!statIdentity(m_path, device, inode) || device != m_device || inode != m_inode)
        return;

    const QString base =
        m_path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString target = base;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    // No journal needs to follow the file: opening it has already played
    // back or removed any journal left by a crash.
    if (!renameNoReplace(m_path, target))
        throw AppError(QStringLiteral("Cannot set the damaged settings store aside: %1 (%2)")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)), m_path));
}

void RegistryFile::Begin()
{
    // IMMEDIATE takes the write lock at once, so a competing writer waits out the busy timeout
    // here instead of failing later.
    Query("BEGIN IMMEDIATE");
}

void RegistryFile::Commit()
{
    Query("COMMIT");
}

QList<RegistryFile::Row> RegistryFile::Query(const char *sql, const QVariantList &args)
{
    sqlite3_stmt *raw = nullptr;
    const int prepared = sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr);
    // Owned before check may throw, so the statement is finalized on every path; finalizing null
    // does nothing.
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owner(raw, &sqlite3_finalize);
    check(prepared, "prepare");
    sqlite3_stmt *stmt = owner.get();

    for (int i = 0; i < args.size(); ++i) {
        const QVariant &arg = args.at(i);
        int rc = SQLITE_OK;
        // Only QString and QByteArray are told apart; any other QVariant, bool or invalid
        // included, binds as toLongLong, an invalid one as 0.
        if (arg.typeId() == QMetaType::QString) {
            const QByteArray text = arg.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since text is destroyed at the end of
            // this block.
            rc = sqlite3_bind_text64(stmt, i + 1, text.constData(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (arg.typeId() == QMetaType::QByteArray) {
            const QByteArray blob = arg.toByteArray();
            // An empty blob still needs a non-null pointer, else it binds NULL.
            rc =
                sqlite3_bind_blob64(stmt, i + 1, blob.isEmpty() ? "" : blob.constData(), blob.size(), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_int64(stmt, i + 1, arg.toLongLong());
        }
        check(rc, "bind");
    }

    QList<Row> rows;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        check(rc, "step");
        Row row;
        for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
            // Typed per value, not per column: integers come back as qint64, while NULL and
            // floating values both become an invalid QVariant.
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row.append(QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_TEXT:
                row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                             sqlite3_column_bytes(stmt, c)));
                break;
            case SQLITE_BLOB:
                row.append(
                    QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c)));
                break;
            default:
                row.append(QVariant());
                break;
            }
        }
        rows.append(row);
    }
    return rows;
}

int RegistryFile::Changes() const
{
    return sqlite3_changes(m_db);
}
