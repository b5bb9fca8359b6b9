#pragma once

#include "platform/error/AppError.h"

#include <QString>

class QSqlError;

// The error of a failed statement: what was being done, then the
// database's own words, of the kind its code tells (a write lock held too
// long by another program, a right the server refused, a lost connection).
// server: the statement ran on a PostgreSQL server (codes are SQLSTATEs),
// else on an SQLite file (codes are SQLite's result codes).
AppError DatabaseError(const QString &what, const QSqlError &error, bool server);
