#pragma once

#include <QString>
#include <QStringList>

class TADOConnection;

// The one definition of the article database: the tables TMYGROUP and
// TMYBOOK with their indexes, and the small sample collection, for a
// database file or a PostgreSQL server. The program itself never makes or
// changes tables; the maker command, the tests and the benchmarks do, here.
// On a server the ids GROUP_ID and BOOK_ID are primary keys: the program
// relies on an id naming one row, and there the key also keeps a writer
// that does not take the program's write lock from adding an id twice.
class TFoliantaSchema
{
public:
    // Makes the database that target names: a connection string beginning
    // with "Provider=" (the tables go into the existing database it names),
    // or else the path of a new database file (an existing file is never
    // touched; a half-made one is removed). Throws AppError.
    static void Create(const QString &target, bool withSample);
    // Makes the tables (and the sample) on an open connection, in one
    // write transaction: all or nothing. Throws AppError.
    static void Create(TADOConnection &connection, bool withSample);
    // What a server database needs for the full-text search: the pg_trgm
    // extension and a trigram index of the three searched columns, folded
    // as the server's search folds them. Part of Create on a server; the
    // README gives them for databases made before.
    static QStringList FullTextIndexStatements();
    // The connection string of the database file at path.
    static QString FileConnectionString(const QString &path);
};
