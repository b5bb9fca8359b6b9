/*
 * Lets the program call SQLite's C API on connections opened by Qt's SQLite driver, once
 * SqliteLibraryMismatch has confirmed that both use one library. SqliteFileVersion reads change
 * counters through such a handle and holds its statement in a TSqliteStatement.
 */
#include "platform/db/SqliteHandle.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

sqlite3 *SqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Another driver reports a different type name, so the cast below is reached only for an
    // SQLite handle.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString SqliteLibraryMismatch(const QString &pluginVersion, const QString &pluginSourceId)
{
    const QString version = QString::fromLatin1(sqlite3_libversion());
    const QString sourceId = QString::fromLatin1(sqlite3_sourceid());
    if (pluginVersion == version && pluginSourceId == sourceId)
        return QString();
    return QStringLiteral("Qt 的 SQLite 驱动所用的 SQLite 库(%1，%2)与本程序所用的(%3，%4)不是同一个，"
                          "不能安全地读取数据库文件，请安装与本程序相配的 Qt SQLite 驱动(libqt6sql6-sqlite)")
        .arg(pluginVersion, pluginSourceId, version, sourceId);
}

std::pair<qint64, qint64> SqliteFileVersion(sqlite3 *handle)
{
    if (!handle)
        return {-1, -1};
    qint64 committed = -1;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA data_version", -1, &raw, nullptr) == SQLITE_OK) {
        // Owns raw from here and finalizes it when the block ends, whether or not a row comes
        // back.
        const TSqliteStatement version(raw);
        if (sqlite3_step(raw) == SQLITE_ROW)
            committed = sqlite3_column_int64(raw, 0);
    } else {
        sqlite3_finalize(raw);
    }
    return {committed, sqlite3_total_changes64(handle)};
}

void TSqliteFinalize::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}
