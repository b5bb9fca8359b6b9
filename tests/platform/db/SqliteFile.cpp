/*
 * Each call opens the file through the SQLite C library and closes it again before returning, so
 * no handle outlives a call. Exec runs statements with write access, Rows reads with a read-only
 * handle, and Schema is text meant to be passed to Exec.
 */
#include "SqliteFile.h"

#include <QDebug>
#include <sqlite3.h>

bool SqliteFile::Exec(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    // sqlite3_open creates the file when it is missing, so Exec can make a fresh database.
    bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK;
    char *error = nullptr;
    if (ok)
        ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK;
    // Prefers the message from sqlite3_exec; when opening failed there is none, so the
    // connection's own message is reported.
    if (!ok)
        qWarning("sqlite: %s", error ? error : sqlite3_errmsg(db));
    // Both calls run on every path: freeing a null error and closing a null handle do nothing, and
    // a handle returned by a failed open still has to be closed.
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

QStringList SqliteFile::Rows(const QString &path, const QString &sql)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    // Read-only, so a query never creates a missing file; a missing file or bad SQL gives a single
    // row starting with "ERROR: " instead of an empty list.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                // A null column becomes the word NULL, so a row (1, NULL) reads "1|NULL", the same
                // as a stored text 'NULL'.
                columns.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            rows.append(columns.join(u'|'));
        }
    } else {
        rows.append(QStringLiteral("ERROR: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // Finalizing a statement that was never prepared does nothing, so this is safe after a failed
    // prepare.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

QString SqliteFile::Schema()
{
    return QStringLiteral(
        "CREATE TABLE TMYGROUP (GROUP_ID INTEGER, GROUP_NAME VARCHAR(50), GROUP_ORDER INTEGER,"
        " GROUP_PARENT INTEGER);"
        "CREATE TABLE TMYBOOK (BOOK_ID INTEGER NOT NULL, BOOK_NAME VARCHAR(100) NOT NULL,"
        " BOOK_AUTOR NVARCHAR(40), BOOK_DATE DATE, BOOK_MEMO TEXT, BOOK_ORDER INTEGER, BOOK_GROUP INTEGER);");
}
