#include "folianta/store/TFullTextSource.h"

#include "platform/db/SqliteHandle.h"
#include "platform/db/TCaseFoldingLike.h"
#include "platform/db/TFullTextPattern.h"
#include "platform/error/AppError.h"
#include "platform/sqlite/SqliteBusyWait.h"

#include <QFile>
#include <QUrl>
#include <sqlite3.h>

namespace {

// The program's writers wait this long for a lock, as on the main
// connection; a step of a reader is far shorter.
constexpr std::chrono::milliseconds kBusyWait(5000);

// The folded text one step of a pass hands on to be indexed, at most
// (about a tenth of a second of indexing).
constexpr std::size_t kStepChangedBytes = 128 * 1024;

const char kRowsAfter[] = "SELECT rowid, BOOK_NAME, BOOK_AUTOR, BOOK_MEMO FROM TMYBOOK WHERE rowid > ? ORDER BY rowid";

// A column as text: its bytes, or nothing for null.
std::string_view ColumnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(statement, column))) : std::string_view();
}

std::optional<std::string> Folded(sqlite3_stmt *statement, int column, std::string &buffer)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return std::string(TCaseFoldingLike::Fold(ColumnText(statement, column), buffer));
}

// The fingerprint of the row the statement stands on (columns 1 to 3).
qint64 RowPrint(sqlite3_stmt *statement)
{
    int types[3];
    std::string_view texts[3];
    for (int i = 0; i < 3; ++i) {
        types[i] = sqlite3_column_type(statement, i + 1);
        texts[i] = ColumnText(statement, i + 1);
    }
    return TFullTextIndex::Fingerprint(types, texts);
}

TFullTextIndex::Entry FoldedEntry(sqlite3_stmt *statement, qint64 print)
{
    std::string buffer;
    TFullTextIndex::Entry entry;
    entry.id = sqlite3_column_int64(statement, 0);
    entry.print = print;
    entry.name = Folded(statement, 1, buffer);
    entry.autor = Folded(statement, 2, buffer);
    entry.memo = Folded(statement, 3, buffer);
    return entry;
}

} // namespace

TFullTextSource::TFullTextSource(const QString &databaseFile)
{
    QUrl uri = QUrl::fromLocalFile(databaseFile);
    uri.setQuery(QStringLiteral("mode=ro"));
    const QByteArray name = uri.toString(QUrl::FullyEncoded).toUtf8();
    const int rc =
        sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw AppError(QStringLiteral("Cannot read the database %1: %2").arg(databaseFile, reason));
    }
    SetSqliteBusyWait(m_db, kBusyWait);
}

TFullTextSource::~TFullTextSource()
{
    sqlite3_close(m_db);
}

void TFullTextSource::Fail(const QString &what) const
{
    throw AppError(
        QStringLiteral("Cannot read the articles (%1): %2").arg(what, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

sqlite3_stmt *TFullTextSource::Prepare(const char *sql)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        Fail(QStringLiteral("prepare"));
    }
    return raw;
}

qint64 TFullTextSource::LastId()
{
    const TSqliteStatement query(Prepare("SELECT max(rowid) FROM TMYBOOK"));
    if (sqlite3_step(query.get()) != SQLITE_ROW)
        Fail(QStringLiteral("last id"));
    return sqlite3_column_int64(query.get(), 0);
}

TFullTextSource::Step TFullTextSource::Compare(qint64 after, std::chrono::milliseconds budget,
                                               const QVector<TFullTextIndex::Print> &known, bool knownToEnd,
                                               QVector<TFullTextIndex::Entry> &changed, QVector<qint64> &removed)
{
    const auto started = std::chrono::steady_clock::now();
    const TSqliteStatement rows(Prepare(kRowsAfter));
    sqlite3_bind_int64(rows.get(), 1, after);
    Step step{after, false};
    std::size_t changedBytes = 0;
    int used = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(rows.get(), 0);
        // Known ids below this one are no longer in the table.
        while (used < known.size() && known[used].id < id) {
            step.covered = known[used].id;
            removed.append(known[used++].id);
        }
        // Beyond the prints at hand nothing tells what the index holds:
        // the next step fetches more.
        if (used == known.size() && !knownToEnd)
            return step;
        const qint64 print = RowPrint(rows.get());
        const bool listed = used < known.size() && known[used].id == id;
        if (!listed || known[used].print != print) {
            changed.append(FoldedEntry(rows.get(), print));
            const TFullTextIndex::Entry &entry = changed.last();
            for (const std::optional<std::string> *column : {&entry.name, &entry.autor, &entry.memo})
                changedBytes += *column ? (*column)->size() : 0;
        }
        used += listed ? 1 : 0;
        step.covered = id;
        // Indexing costs far more than reading: what the step hands on is
        // kept small as well, so that the step as a whole stays short.
        if (changedBytes >= kStepChangedBytes || std::chrono::steady_clock::now() - started >= budget)
            return step;
    }
    if (rc != SQLITE_DONE)
        Fail(QStringLiteral("compare"));
    // The table ended: what else the index holds from here on is gone.
    for (; used < known.size(); ++used)
        removed.append(known[used].id);
    step.ended = true;
    return step;
}

std::optional<TFullTextIndex::Entry> TFullTextSource::Read(qint64 rowid)
{
    const TSqliteStatement row(Prepare("SELECT rowid, BOOK_NAME, BOOK_AUTOR, BOOK_MEMO FROM TMYBOOK WHERE rowid = ?"));
    sqlite3_bind_int64(row.get(), 1, rowid);
    const int rc = sqlite3_step(row.get());
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        Fail(QStringLiteral("read"));
    return FoldedEntry(row.get(), RowPrint(row.get()));
}

std::optional<qint64> TFullTextSource::Scan(const TFullTextPattern &pattern, qint64 after,
                                            std::chrono::milliseconds budget, const std::function<bool()> &stop,
                                            QVector<qint64> &hits)
{
    const auto started = std::chrono::steady_clock::now();
    const TSqliteStatement rows(Prepare(kRowsAfter));
    sqlite3_bind_int64(rows.get(), 1, after);
    qint64 last = after;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        last = sqlite3_column_int64(rows.get(), 0);
        for (int column = 1; column <= 3; ++column) {
            if (sqlite3_column_type(rows.get(), column) != SQLITE_NULL
                && pattern.Matches(ColumnText(rows.get(), column))) {
                hits.append(last);
                break;
            }
        }
        if (stop() || std::chrono::steady_clock::now() - started >= budget)
            return last;
    }
    if (rc != SQLITE_DONE)
        Fail(QStringLiteral("scan"));
    return std::nullopt;
}
