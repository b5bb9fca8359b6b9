#pragma once

#include "folianta/store/TFullTextIndex.h"

#include <QString>
#include <QVector>

#include <chrono>
#include <functional>
#include <optional>

struct sqlite3;
class TFullTextPattern;

// The articles of a database file as the full-text search reads them: a
// read-only connection of its own (for a worker thread), read in short
// steps by rowid, each a read transaction of its own, so that the
// program's writers never wait long for it. Texts are taken as SQLite gives
// them as text (a number in a title column reads as its digits). Throws
// AppError when the database cannot be read.
class TFullTextSource
{
public:
    explicit TFullTextSource(const QString &databaseFile);
    ~TFullTextSource();
    TFullTextSource(const TFullTextSource &) = delete;
    TFullTextSource &operator=(const TFullTextSource &) = delete;

    // The largest rowid of the articles (0 when there are none), to tell
    // how far a pass has come.
    qint64 LastId();

    // How far a step of Compare came: every rowid up to covered is done;
    // ended when the table ended there.
    struct Step {
        qint64 covered = 0;
        bool ended = false;
    };
    // One step of bringing an index up to date: the articles with rowid >
    // after, as many as budget allows (and no more than some 128 KB of
    // folded text to index), compared by fingerprint with known,
    // the index's prints from after on in id order (knownToEnd: all of
    // them, else the step ends where they do). Articles that differ or are
    // new come back folded in changed; known ids the table no longer holds
    // in removed (when the table ended: every known id left over; the
    // caller removes those beyond known).
    Step Compare(qint64 after, std::chrono::milliseconds budget, const QVector<TFullTextIndex::Print> &known,
                 bool knownToEnd, QVector<TFullTextIndex::Entry> &changed, QVector<qint64> &removed);
    // The article with this rowid folded, or nullopt when there is none.
    std::optional<TFullTextIndex::Entry> Read(qint64 rowid);

    // A scan of the articles with rowid > after for the pattern, as many as
    // budget allows; hits are added. Returns the last rowid read, or
    // nullopt when the table ended. stop is asked between articles; when
    // it says so the scan ends early (the caller asks it too).
    std::optional<qint64> Scan(const TFullTextPattern &pattern, qint64 after, std::chrono::milliseconds budget,
                               const std::function<bool()> &stop, QVector<qint64> &hits);

private:
    [[noreturn]] void Fail(const QString &what) const;
    struct sqlite3_stmt *Prepare(const char *sql);

    sqlite3 *m_db = nullptr;
};
