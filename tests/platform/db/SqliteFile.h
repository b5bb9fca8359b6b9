#pragma once

#include <QString>
#include <QStringList>

// Direct access to an SQLite file through the C library, independent of Qt
// SQL and of the classes under test: tests make their databases with it and
// check with it what really reached the file.
class SqliteFile
{
public:
    // Runs the statements, creating the file when missing; false (with a
    // warning) when one fails.
    static bool Exec(const QString &path, const QString &sql);
    // The rows of a query, each row's columns joined by "|" (null as "NULL").
    static QStringList Rows(const QString &path, const QString &sql);

    // Tables shaped like the article database's but deliberately unlike
    // its schema (TFoliantaSchema), for the platform's own tests: ids that
    // may be null, a title that may not, an NVARCHAR(40) author.
    static QString Schema();
};
