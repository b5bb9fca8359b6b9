#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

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

    // The indexes that the article lists and searches are answered from,
    // without reading the table and its texts: one for a category's list
    // (BOOK_GROUP, then the list's order), one for the whole collection in
    // the list's order, which title and author searches scan. Both hold
    // every short column of TMYBOOK.
    static const QStringList &ListIndexNames();
    // Those that the database file of connection lacks. An index of
    // another name on the same columns counts as there. A name that
    // something else of the file holds is left out with a warning in the
    // log: the lists work without that index, more slowly. Throws AppError.
    static QStringList MissingListIndexes(TADOConnection &connection);
    // Adds the named list indexes in one write transaction: all or none.
    // Setting breakOff stops the work and rolls it back. Throws AppError.
    static void AddListIndexes(TADOConnection &connection, const QStringList &names, const std::atomic_bool &breakOff);
};
