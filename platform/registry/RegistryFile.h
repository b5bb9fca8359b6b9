#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <chrono>

#include <sys/types.h>

struct sqlite3;

// One connection to the settings store file, held for the span of one
// registry operation and closed by the destructor (an unfinished
// transaction is rolled back by the close).
//
// Any failure throws AppError. A failure that shows the file itself to be
// damaged (not a database, or corrupt) also marks the connection, so that
// the caller can set the file aside with SetAside() and start afresh; a busy
// or locked store is never taken for damage.
class RegistryFile
{
public:
    using Row = QList<QVariant>;

    // Long enough that two programs writing at the same moment wait for
    // each other instead of failing.
    static constexpr std::chrono::milliseconds DefaultBusyTimeout{5000};

    // busyTimeout: how long Open() and each statement wait for a store that
    // another process holds locked.
    explicit RegistryFile(const QString &path, std::chrono::milliseconds busyTimeout = DefaultBusyTimeout);
    ~RegistryFile();
    RegistryFile(const RegistryFile &) = delete;
    RegistryFile &operator=(const RegistryFile &) = delete;

    // Opens the file, creating its folder, the file and the tables when
    // missing. Waits for a store locked by another process for the busy
    // timeout before giving up.
    void Open();
    // Reads the whole file once, so that damage anywhere in it is found.
    void CheckIntegrity();
    // Throws unless the file can be written.
    void RequireWritable();

    bool IsDamaged() const { return m_damaged; }
    // Closes the file and renames it to
    // "<name>.damaged-<yyyyMMddHHmmss>", kept for recovery; the next Open()
    // starts a fresh store. Nothing is done when another process has set the
    // file aside already. Throws when the file cannot be renamed.
    void SetAside();

    // Starts a write transaction, taking the write lock at once.
    void Begin();
    void Commit();

    // Runs one statement with its arguments bound in order (QString as text,
    // integers as integers, QByteArray as blob) and returns its rows.
    QList<Row> Query(const char *sql, const QVariantList &args = {});
    // Rows changed by the last statement.
    int Changes() const;

private:
    void close();
    void check(int rc, const char *what);
    void createTables();

    QString m_path;
    std::chrono::milliseconds m_busyTimeout;
    sqlite3 *m_db = nullptr;
    bool m_damaged = false;
    // Identity of the file that was opened, so that SetAside() never moves
    // a fresh store that another process has put in its place meanwhile.
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
