/*
 * Turns a failed Qt SQL statement into an AppError. Its message puts the caller's description
 * before the driver's text, and its kind comes from the native error code, read as a SQLSTATE or
 * as an SQLite result code.
 */
#include "platform/db/DatabaseError.h"

#include <QSqlError>
#include <sqlite3.h>

namespace {

TErrorKind ServerErrorKind(const QString &state)
{
    if (state == QLatin1String("42501")) // insufficient_privilege
        return TErrorKind::Refused;
    if (state == QLatin1String("55P03")) // lock_not_available: lock_timeout passed
        return TErrorKind::Busy;
    // connection_exception, admin_shutdown, crash_shutdown, cannot_connect_now
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")))
        return TErrorKind::ConnectionLost;
    return TErrorKind::Failure;
}

TErrorKind FileErrorKind(const QString &code)
{
    bool ok = false;
    // For instance 517 (SQLITE_BUSY_SNAPSHOT) has low byte 5 (SQLITE_BUSY); an empty or
    // non-numeric code leaves ok false and yields Failure.
    const int primary = code.toInt(&ok) & 0xff; // extended codes keep the primary one in the low byte
    if (ok && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED))
        return TErrorKind::Busy;
    return TErrorKind::Failure;
}

} // namespace

AppError DatabaseError(const QString &what, const QSqlError &error, bool server)
{
    const QString code = error.nativeErrorCode();
    return AppError(QStringLiteral("%1: %2").arg(what, error.text()),
                    server ? ServerErrorKind(code) : FileErrorKind(code));
}
