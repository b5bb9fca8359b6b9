#pragma once

#include <QString>
#include <QVector>

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

struct sqlite3;
class TFullTextPattern;

// The full-text index file of one article database: the folded title,
// author and text of every article (each column on its own, so that no
// match spans two), an FTS5 trigram index over them, and a fingerprint of
// each article's three columns as the database holds them, by rowid.
// The file is the program's own cache (WAL, no fsync per commit): losing
// it costs a rebuild, never an answer. Not thread-safe: one thread uses it.
class TFullTextIndex
{
public:
    // An article as the index keeps it.
    struct Entry {
        qint64 id = 0;
        qint64 print = 0;
        // Folded columns; nullopt for a null column.
        std::optional<std::string> name, autor, memo;
    };
    struct Print {
        qint64 id = 0;
        qint64 print = 0;
    };

    // Opens the index at path, making it when missing. Throws AppError when
    // the file cannot be used: not an index of this program's (or of
    // another version), damaged, locked, not writable.
    explicit TFullTextIndex(const QString &path);
    ~TFullTextIndex();
    TFullTextIndex(const TFullTextIndex &) = delete;
    TFullTextIndex &operator=(const TFullTextIndex &) = delete;

    QString Path() const { return m_path; }
    // Whether the file this object has open is still the one at Path (it
    // was not deleted, moved away or replaced).
    bool StillInPlace() const;
    // Whether the file holds no article yet (a new index).
    bool IsEmpty();

    // The fingerprints of the articles with id > after, in id order, up to
    // limit of them.
    QVector<Print> Prints(qint64 after, int limit);
    // Stores entries (replacing those with the same id) and removes the
    // ids in removed, in one transaction. Throws AppError.
    void Write(const QVector<Entry> &entries, const QVector<qint64> &removed);

    // The ids whose title, author or text contains the pattern: from the
    // trigram index when the pattern allows it, else by scanning the
    // folded copy. stop is asked now and then; when it says so the search
    // ends with nullopt. Throws AppError.
    std::optional<QVector<qint64>> Find(const TFullTextPattern &pattern, const std::function<bool()> &stop);

    // A fingerprint of an article's three columns as the database holds
    // them (type and bytes of each). Stable for the index's lifetime: a
    // file made with another is not used.
    static qint64 Fingerprint(const int types[3], const std::string_view texts[3]);

private:
    void Exec(const char *sql);
    void CreateSchema();
    void CheckSchema();
    // Whether the query gives a row.
    bool Holds(const char *sql);
    [[noreturn]] void Fail(const QString &what) const;

    QString m_path;
    sqlite3 *m_db = nullptr;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
