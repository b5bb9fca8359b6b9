/*
 * Keeps one SQLite cache file per article database: the folded columns in doc, an FTS5 trigram
 * index fts fed from doc through index_text, and a fingerprint per article in print. The
 * constructor opens or creates the file, registers the two SQL functions that Write and Find need,
 * builds the schema for a file with no tables, then checks its format and probe fingerprint. A
 * caller pages through Prints, compares them with the database, and sends changes to Write, which
 * replaces each article's doc, fts and print rows in one transaction. Find picks the trigram
 * index, a scan of doc, or the index plus a recheck, and can be interrupted through a progress
 * handler.
 */
#include "folianta/store/TFullTextIndex.h"

#include "platform/db/SqliteHandle.h"
#include "platform/db/TFullTextPattern.h"
#include "platform/error/AppError.h"
#include "platform/sqlite/SqliteBusyWait.h"

#include <QFile>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>

namespace {

// Raised when the file layout or the fingerprint changes; an index of
// another format is made anew.
constexpr int kFormat = 3;
// First key of the Fingerprint chain; changing it changes every print and the stored probe, so
// files made earlier fail CheckSchema.
constexpr quint64 kPrintSeed = 0x466f6c69616e7461; // "Folianta"
// A fingerprint of a fixed text: an index whose value differs was made by
// a build that fingerprints otherwise, and is made anew.
const char kPrintProbe[] = "folianta full text";

// Another connection of this program may hold the file for a moment.
constexpr std::chrono::milliseconds kBusyWait(2000);

// Each column of an article stands alone: a match never spans two.
const char *const kSchema[] = {
    // A folded article of about 2 KB fills a 4 KB page only half: larger
    // pages hold several.
    "PRAGMA page_size=16384",
    "PRAGMA journal_mode=WAL",
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value)",
    // exact = 0: a column the trigram tokenizer would not read as it is
    // (see TFullTextPattern::IndexSafe); the index holds such an article's
    // TFullTextPattern::IndexText, and the hits there of a pattern holding
    // U+FFFD are checked against doc.
    "CREATE TABLE print(id INTEGER PRIMARY KEY, print INTEGER NOT NULL, exact INTEGER NOT NULL)",
    "CREATE INDEX print_inexact ON print(id) WHERE exact = 0",
    "CREATE TABLE doc(id INTEGER PRIMARY KEY, name TEXT, autor TEXT, memo TEXT)",
    "CREATE VIRTUAL TABLE fts USING fts5(name, autor, memo, content='doc', content_rowid='id',"
    " tokenize='trigram case_sensitive 1', columnsize=0)",
};

// contains(text, needle): whether needle's bytes occur in text's. The
// texts are folded already: this is the scan of the folded copy.
void ContainsFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    // A null column holds nothing, so it gives 0 even for an empty needle.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    // Read as blobs, so bytes are compared as stored, with no text conversion; a zero-length value
    // can come back as a null pointer, hence the pointer checks before memmem.
    const void *text = sqlite3_value_blob(arguments[0]);
    const int textBytes = sqlite3_value_bytes(arguments[0]);
    const void *needle = sqlite3_value_blob(arguments[1]);
    const int needleBytes = sqlite3_value_bytes(arguments[1]);
    // An empty needle matches any non-null text; e.g. text "abcabc" and needle "ca" are found at
    // offset 2, giving 1.
    const bool found =
        needleBytes == 0 || (text && needle && memmem(text, size_t(textBytes), needle, size_t(needleBytes)));
    sqlite3_result_int(context, found);
}

// index_text(text): what the trigram index holds of a folded column.
void IndexTextFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    // Null stays null, so fts gets the same null that the later 'delete' will read back from doc.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = static_cast<const char *>(sqlite3_value_blob(arguments[0]));
    std::string buffer;
    // indexed may point into buffer, which dies on return, so the result is bound with
    // SQLITE_TRANSIENT and SQLite copies it.
    const std::string_view indexed = TFullTextPattern::IndexText(
        std::string_view(text ? text : "", std::size_t(sqlite3_value_bytes(arguments[0]))), buffer);
    sqlite3_result_text64(context, indexed.data(), indexed.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Progress-handler callback: a nonzero return makes SQLite end the running statement with
// SQLITE_INTERRUPT, which Find turns into nullopt.
int AskStop(void *stop)
{
    return (*static_cast<const std::function<bool()> *>(stop))() ? 1 : 0;
}

// SQLITE_STATIC: the string must outlive the step; in Write the entries outlive run, which resets
// and clears bindings before the next bind.
void BindText(sqlite3_stmt *statement, int index, const std::optional<std::string> &text)
{
    if (text)
        sqlite3_bind_text(statement, index, text->data(), int(text->size()), SQLITE_STATIC);
    else
        sqlite3_bind_null(statement, index);
}

// Device and inode name the file itself, not its path, so a move, deletion or replacement shows as
// a different pair or a failing stat.
bool FileIdentity(const QString &path, dev_t &device, ino_t &inode)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    device = info.st_dev;
    inode = info.st_ino;
    return true;
}

} // namespace

TFullTextIndex::TFullTextIndex(const QString &path) : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    // OPEN_CREATE makes a missing file; NOMUTEX matches the one-thread use of this class.
    const int rc = sqlite3_open_v2(name.constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // sqlite3_open_v2 can hand back a handle even when it fails; its message is taken before the
    // handle is closed.
    if (rc != SQLITE_OK) {
        const QString reason = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw AppError(QStringLiteral("Cannot open the full-text index %1: %2").arg(path, reason));
    }
    try {
        sqlite3_extended_result_codes(m_db, 1);
        SetSqliteBusyWait(m_db, kBusyWait);
        // A read-only file is refused here rather than at the first Write.
        if (sqlite3_db_readonly(m_db, "main") == 1)
            Fail(QStringLiteral("the file cannot be written"));
        // With WAL, NORMAL skips the fsync per commit; a lost commit only costs a rebuild of this
        // cache.
        Exec("PRAGMA synchronous=NORMAL");
        // The write-ahead log shrinks back after a build's checkpoints.
        Exec("PRAGMA journal_size_limit=67108864");
        // Registered on this connection before any statement that calls them: Write needs
        // index_text, Find needs contains.
        if (sqlite3_create_function_v2(m_db, "contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       &ContainsFunction, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            Fail(QStringLiteral("cannot set up the scan"));
        if (sqlite3_create_function_v2(m_db, "index_text", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       &IndexTextFunction, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            Fail(QStringLiteral("cannot set up the index"));
        // A new file has no tables at all (any other file does).
        if (!Holds("SELECT 1 FROM sqlite_master LIMIT 1"))
            CreateSchema();
        // Runs for a freshly made file too, so both paths pass the same check.
        CheckSchema();
        // Recorded once, after a successful open, as the reference for StillInPlace.
        if (!FileIdentity(path, m_device, m_inode))
            Fail(QStringLiteral("the file is gone"));
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

TFullTextIndex::~TFullTextIndex()
{
    sqlite3_close(m_db);
}

// Appends SQLite's latest error message for this connection; never returns.
void TFullTextIndex::Fail(const QString &what) const
{
    throw AppError(QStringLiteral("Full-text index %1: %2 (%3)")
                       .arg(m_path, what, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "")));
}

void TFullTextIndex::Exec(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(QString::fromUtf8(sql));
}

// kSchema's order matters: page_size takes effect only before the first table is written, and WAL
// mode is kept in the file.
void TFullTextIndex::CreateSchema()
{
    for (const char *sql : kSchema)
        Exec(sql);
    TSqliteStatement insert;
    {
        sqlite3_stmt *raw = nullptr;
        // A failed prepare leaves raw null, so insert stays empty and the check below throws.
        sqlite3_prepare_v2(m_db, "INSERT INTO meta VALUES (?, ?)", -1, &raw, nullptr);
        insert.reset(raw);
    }
    if (!insert)
        Fail(QStringLiteral("cannot describe itself"));
    // The probe is the fingerprint of a fixed text with two empty columns; CheckSchema recomputes
    // it, so a build whose fingerprints differ rejects the file.
    const std::string_view probe[3] = {kPrintProbe, "", ""};
    const int types[3] = {SQLITE_TEXT, SQLITE_TEXT, SQLITE_TEXT};
    const std::pair<const char *, qint64> values[] = {{"format", kFormat}, {"probe", Fingerprint(types, probe)}};
    for (const auto &[key, value] : values) {
        sqlite3_bind_text(insert.get(), 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert.get(), 2, value);
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            Fail(QStringLiteral("cannot describe itself"));
        sqlite3_reset(insert.get());
    }
}

void TFullTextIndex::CheckSchema()
{
    sqlite3_stmt *raw = nullptr;
    // A file without a meta table fails this prepare and is reported as not an index of this
    // program.
    if (sqlite3_prepare_v2(m_db,
                           "SELECT (SELECT value FROM meta WHERE key = 'format'),"
                           " (SELECT value FROM meta WHERE key = 'probe'),"
                           " (SELECT count(*) FROM sqlite_master WHERE name IN ('print', 'doc', 'fts'))",
                           -1, &raw, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(raw);
        Fail(QStringLiteral("not an index of this program"));
    }
    const TSqliteStatement check(raw);
    if (sqlite3_step(raw) != SQLITE_ROW)
        Fail(QStringLiteral("not an index of this program"));
    const std::string_view probe[3] = {kPrintProbe, "", ""};
    const int types[3] = {SQLITE_TEXT, SQLITE_TEXT, SQLITE_TEXT};
    // E.g. a file with format 2, another probe value, or one of print, doc or fts missing (count
    // below 3) is rejected.
    if (sqlite3_column_int64(raw, 0) != kFormat || sqlite3_column_int64(raw, 1) != Fingerprint(types, probe)
        || sqlite3_column_int(raw, 2) != 3)
        Fail(QStringLiteral("made by another version of the program"));
}

bool TFullTextIndex::StillInPlace() const
{
    dev_t device = 0;
    ino_t inode = 0;
    return FileIdentity(m_path, device, inode) && device == m_device && inode == m_inode;
}

bool TFullTextIndex::Holds(const char *sql)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        Fail(QStringLiteral("cannot be read"));
    }
    const TSqliteStatement query(raw);
    const int rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        Fail(QStringLiteral("cannot be read"));
    return rc == SQLITE_ROW;
}

bool TFullTextIndex::IsEmpty()
{
    // print is probed because every Write inserts a print row with each doc row.
    return !Holds("SELECT 1 FROM print LIMIT 1");
}

QVector<TFullTextIndex::Print> TFullTextIndex::Prints(qint64 after, int limit)
{
    sqlite3_stmt *raw = nullptr;
    // Keyset paging: pass the last id of one page as after for the next; e.g. after = 0, limit =
    // 500, then after = that page's last id.
    if (sqlite3_prepare_v2(m_db, "SELECT id, print FROM print WHERE id > ? ORDER BY id LIMIT ?", -1, &raw, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(raw);
        Fail(QStringLiteral("cannot be read"));
    }
    const TSqliteStatement query(raw);
    sqlite3_bind_int64(raw, 1, after);
    sqlite3_bind_int(raw, 2, limit);
    QVector<Print> prints;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        prints.append({sqlite3_column_int64(raw, 0), sqlite3_column_int64(raw, 1)});
    if (rc != SQLITE_DONE)
        Fail(QStringLiteral("cannot be read"));
    return prints;
}

void TFullTextIndex::Write(const QVector<Entry> &entries, const QVector<qint64> &removed)
{
    // Nothing to do: no write transaction is opened.
    if (entries.isEmpty() && removed.isEmpty())
        return;
    const auto prepare = [this](const char *sql) {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            Fail(QStringLiteral("cannot be written"));
        }
        return TSqliteStatement(raw);
    };
    const auto run = [this](sqlite3_stmt *statement) {
        const int rc = sqlite3_step(statement);
        // Reset and cleared at once so each statement can be bound again for the next id, whether
        // or not the step failed.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            Fail(QStringLiteral("cannot be written"));
    };
    // IMMEDIATE takes the write lock at the start, waiting up to kBusyWait, rather than failing
    // midway at the first write.
    Exec("BEGIN IMMEDIATE");
    try {
        // The external-content index forgets a row by being told the
        // texts it was given: made again from the folded copy it keeps.
        const TSqliteStatement forget = prepare(
            "INSERT INTO fts(fts, rowid, name, autor, memo)"
            " SELECT 'delete', id, index_text(name), index_text(autor), index_text(memo) FROM doc WHERE id = ?1");
        const TSqliteStatement removeDoc = prepare("DELETE FROM doc WHERE id = ?");
        const TSqliteStatement removePrint = prepare("DELETE FROM print WHERE id = ?");
        const TSqliteStatement addDoc = prepare("INSERT INTO doc(id, name, autor, memo) VALUES (?, ?, ?, ?)");
        const TSqliteStatement addPrint = prepare("INSERT INTO print(id, print, exact) VALUES (?, ?, ?)");
        const TSqliteStatement addFts = prepare(
            "INSERT INTO fts(rowid, name, autor, memo) VALUES (?, index_text(?2), index_text(?3), index_text(?4))");
        const auto remove = [&](qint64 id) {
            // forget goes first because it reads the texts from the doc row that removeDoc then
            // deletes; an id not in the file matches no row and changes nothing.
            for (sqlite3_stmt *statement : {forget.get(), removeDoc.get(), removePrint.get()}) {
                sqlite3_bind_int64(statement, 1, id);
                run(statement);
            }
        };
        for (const qint64 id : removed)
            remove(id);
        for (const Entry &entry : entries) {
            // Removing first turns a stored id into a replacement: no primary-key clash in doc or
            // print, no doubled fts entry.
            remove(entry.id);
            // A null column counts as index-safe; one unsafe column marks the whole article
            // inexact.
            const bool exact = (!entry.name || TFullTextPattern::IndexSafe(*entry.name))
                               && (!entry.autor || TFullTextPattern::IndexSafe(*entry.autor))
                               && (!entry.memo || TFullTextPattern::IndexSafe(*entry.memo));
            // Both statements take id as ?1 and the three texts as ?2 to ?4, so one binding pass
            // serves each.
            for (sqlite3_stmt *statement : {addDoc.get(), addFts.get()}) {
                sqlite3_bind_int64(statement, 1, entry.id);
                BindText(statement, 2, entry.name);
                BindText(statement, 3, entry.autor);
                BindText(statement, 4, entry.memo);
                run(statement);
            }
            sqlite3_bind_int64(addPrint.get(), 1, entry.id);
            sqlite3_bind_int64(addPrint.get(), 2, entry.print);
            sqlite3_bind_int(addPrint.get(), 3, exact ? 1 : 0);
            run(addPrint.get());
        }
        Exec("COMMIT");
    } catch (...) {
        // Rolls back everything from this call; the statements were finalized when the try block
        // ended.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<QVector<qint64>> TFullTextIndex::Find(const TFullTextPattern &pattern, const std::function<bool()> &stop)
{
    // The index holds U+FFFD in place of what the trigram tokenizer would
    // not read as it is (TFullTextPattern::IndexText): the hits of a
    // pattern holding U+FFFD in such articles are checked against their
    // folded copy.
    const char *sql = !pattern.Indexable()
                          ? "SELECT id FROM doc WHERE contains(name, ?2) OR contains(autor, ?2) OR contains(memo, ?2)"
                      : !pattern.MeetsReplacements()
                          ? "SELECT rowid FROM fts WHERE fts MATCH ?1"
                          : "SELECT rowid FROM fts WHERE fts MATCH ?1"
                            " AND (rowid NOT IN (SELECT id FROM print WHERE exact = 0)"
                            " OR EXISTS (SELECT 1 FROM doc WHERE doc.id = fts.rowid"
                            " AND (contains(name, ?2) OR contains(autor, ?2) OR contains(memo, ?2))))";
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        Fail(QStringLiteral("cannot be searched"));
    }
    const TSqliteStatement query(raw);
    // Kept in a local so the SQLITE_STATIC binding stays valid while stepping.
    const std::string match = pattern.MatchQuery();
    // The scan query has no ?1; ?2, the folded bytes given to contains, is bound as a blob for
    // byte comparison.
    if (pattern.Indexable())
        sqlite3_bind_text(raw, 1, match.data(), int(match.size()), SQLITE_STATIC);
    sqlite3_bind_blob(raw, 2, pattern.Folded().data(), int(pattern.Folded().size()), SQLITE_STATIC);
    // Asked every 1000 virtual-machine steps, and removed after the loop so later statements do
    // not call a stop function that may no longer exist.
    sqlite3_progress_handler(m_db, 1000, &AskStop, const_cast<std::function<bool()> *>(&stop));
    QVector<qint64> ids;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        ids.append(sqlite3_column_int64(raw, 0));
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    // An interrupted search drops the ids gathered so far.
    if (rc == SQLITE_INTERRUPT)
        return std::nullopt;
    if (rc != SQLITE_DONE)
        Fail(QStringLiteral("cannot be searched"));
    return ids;
}

qint64 TFullTextIndex::Fingerprint(const int types[3], const std::string_view texts[3])
{
    // SipHash-2-4 gives the same value in every process and every release
    // of its library, as prints kept in the file between runs need. (Qt's
    // qHashBits mixes in a seed drawn at random by each process.) Each
    // column's hash is keyed with the one before and the column's type.
    static_assert(crypto_shorthash_KEYBYTES == 2 * sizeof(quint64) && crypto_shorthash_BYTES == sizeof(quint64));
    // A function-local static runs sodium_init once per process, before the first hash.
    [[maybe_unused]] static const int sodium = sodium_init();
    quint64 hash = kPrintSeed;
    for (int i = 0; i < 3; ++i) {
        // E.g. column 0 is keyed by (seed, types[0]) and column 1 by (column 0's hash, types[1]),
        // so equal bytes under another type or in another column give another print.
        const quint64 key[2] = {hash, quint64(types[i])};
        unsigned char out[crypto_shorthash_BYTES];
        crypto_shorthash(out, reinterpret_cast<const unsigned char *>(texts[i].data()), texts[i].size(),
                         reinterpret_cast<const unsigned char *>(key));
        // The eight output bytes are read in host byte order.
        std::memcpy(&hash, out, sizeof hash);
    }
    // Cast to signed so the value fits SQLite's signed 64-bit INTEGER.
    return qint64(hash);
}
