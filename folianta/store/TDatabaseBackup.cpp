/*
 * Copies an open SQLite database file to a target through the SQLite online backup API. The copy
 * goes to a temporary file beside the target, in page steps sized to take about StepMs each, with
 * progress and cancel checked between steps. The copy is then closed, synced and renamed onto the
 * target. On any throw or cancel the QTemporaryFile removes the partial copy, so the target is
 * either left as it was or replaced by a complete copy.
 */
#include "folianta/store/TDatabaseBackup.h"

#include "folianta/store/TOrganiseProgress.h"
#include "platform/db/SqliteHandle.h"
#include "platform/db/TADOConnection.h"
#include "platform/error/AppError.h"
#include "platform/error/LogCategories.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pages are copied in steps of about this long, so the window paints often.
constexpr qint64 StepMs = 20;

// Compares device and inode, so a target reached through another path or a link still counts as
// the same file. Returns false when either file cannot be stat-ed, as with a target that does not
// exist yet.
bool SameFile(const QString &a, const QString &b)
{
    struct stat first {};
    struct stat second {};
    return stat(QFile::encodeName(a).constData(), &first) == 0 && stat(QFile::encodeName(b).constData(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString WriteFailure(const QString &target, const QString &detail)
{
    return QStringLiteral(
               "备份文件“%1”无法写入(磁盘可能已满，或没有写入权限)，没有留下不完整的备份文件。\n\n详细信息: %2")
        .arg(QDir::toNativeSeparators(target), detail);
}

// Makes the file's data durable before it takes the target's name.
bool Sync(const QString &path)
{
    // fsync needs a file descriptor, and a read-only one is enough to flush the file's data.
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

} // namespace

TDatabaseBackup::Outcome TDatabaseBackup::Run(TADOConnection &connection, const QString &target,
                                              TOrganiseProgress &progress)
{
    const QString source = connection.DatabaseFile();
    sqlite3 *sourceHandle = SqliteHandle(connection.Database());
    // Without a file path and an sqlite3 handle there is nothing to copy this way.
    if (source.isEmpty() || !sourceHandle)
        throw AppError(QStringLiteral("只有数据库文件才能这样备份。"));
    const QFileInfo targetInfo(target);
    const QString absoluteTarget = QDir::cleanPath(targetInfo.absoluteFilePath());
    // The database and its journal, WAL and shared-memory files are each refused as a target, by
    // path and by identity, since writing over any of them would damage the database being copied.
    for (const QString &own : QStringList{source, source + QStringLiteral("-journal"), source + QStringLiteral("-wal"),
                                          source + QStringLiteral("-shm")}) {
        if (absoluteTarget == QDir::cleanPath(QFileInfo(own).absoluteFilePath()) || SameFile(own, target))
            throw AppError(QStringLiteral("不能把数据库备份到它自己的文件“%1”上，请另选一个文件。")
                               .arg(QDir::toNativeSeparators(target)));
    }

    // The temporary file sits in the target's directory, so the final rename stays on one
    // filesystem and replaces the target in one step.
    QTemporaryFile copy(
        QDir(targetInfo.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX").arg(targetInfo.fileName())));
    if (!copy.open())
        throw AppError(WriteFailure(target, copy.errorString()));
    // Closed at once: it only reserves a unique name for SQLite to open. It is still removed on
    // destruction until setAutoRemove(false).
    copy.close();
    // Gives the backup the same permissions as the database file.
    copy.setPermissions(QFile(source).permissions());

    sqlite3 *destination = nullptr;
    // Closes the handle on every exit, including a failed open that left one. After the explicit
    // close below, it closes null.
    const auto closeDestination = qScopeGuard([&destination] { sqlite3_close(destination); });
    if (sqlite3_open_v2(QFile::encodeName(copy.fileName()).constData(), &destination, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK)
        throw AppError(WriteFailure(target, QString::fromUtf8(sqlite3_errmsg(destination))));
    // The copy is made whole or thrown away: it needs no journal of its own.
    sqlite3_exec(destination, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
    sqlite3_backup *backup = sqlite3_backup_init(destination, "main", sourceHandle, "main");
    if (!backup)
        throw AppError(WriteFailure(target, QString::fromUtf8(sqlite3_errmsg(destination))));
    // Declared after the close guard, so on a throw or cancel the backup is finished before the
    // destination is closed.
    auto finishBackup = qScopeGuard([&backup] { sqlite3_backup_finish(backup); });

    // The page count doubles after a step under 10 ms and halves after one over 40 ms, staying
    // between 1 and 65536. For example, 16 pages copied in 3 ms make the next step 32 pages.
    int pages = 16;
    for (;;) {
        QElapsedTimer step;
        step.start();
        const int rc = sqlite3_backup_step(backup, pages);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            const QString detail = QString::fromUtf8(sqlite3_errstr(rc));
            qCWarning(lcDb(), "backup to %s failed: %s", qUtf8Printable(target), qUtf8Printable(detail));
            throw AppError(WriteFailure(target, detail));
        }
        // BUSY or LOCKED means the source is being written elsewhere. The loop waits 5 ms and
        // retries, leaving the step size as it was.
        if (rc != SQLITE_OK)
            QThread::msleep(5); // another program is writing; try again shortly
        else if (step.elapsed() < StepMs / 2)
            pages = std::min(pages * 2, 1 << 16);
        else if (step.elapsed() > StepMs * 2)
            pages = std::max(pages / 2, 1);
        // Total and remaining are read again at every step, since the source's size may change
        // while it is copied.
        const int total = sqlite3_backup_pagecount(backup);
        // A cancel returns through the guards, which finish the backup, close the handle and
        // remove the temporary file.
        if (!progress.Step(total - sqlite3_backup_remaining(backup), total, QStringLiteral("正在备份数据库...")))
            return Outcome::Cancelled;
    }
    const int pageCount = sqlite3_backup_pagecount(backup);
    progress.Step(pageCount, pageCount, QStringLiteral("正在备份数据库..."));
    // The guard is dismissed so that finish runs only once, here, where its result is checked.
    finishBackup.dismiss();
    if (const int rc = sqlite3_backup_finish(backup); rc != SQLITE_OK)
        throw AppError(WriteFailure(target, QString::fromUtf8(sqlite3_errstr(rc))));
    // destination is set to null so that the guard's later close does nothing.
    const int closed = sqlite3_close(destination);
    destination = nullptr;
    // Only a copy that closed cleanly and was fsynced gets the target's name, so a crash cannot
    // leave a target whose pages were never written.
    if (closed != SQLITE_OK || !Sync(copy.fileName()))
        throw AppError(WriteFailure(target, QString::fromUtf8(sqlite3_errstr(closed))));
    // std::rename replaces an existing target in one step on POSIX.
    if (std::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(absoluteTarget).constData()) != 0)
        throw AppError(WriteFailure(target, QString::fromLocal8Bit(std::strerror(errno))));
    // Kept from now on, because the temporary name has become the target.
    copy.setAutoRemove(false);
    qCInfo(lcDb(), "database backed up to %s", qUtf8Printable(target));
    return Outcome::Done;
}
