/*
 * Damages a database file in one of four ways: deleting it, taking write access from it or from
 * its folder, or overwriting it with random bytes. Nothing is thrown; a step that fails leaves its
 * reason in m_failure. For an effective root user, permission bits are replaced by the Linux
 * immutable attribute, set through ioctl. Flags record each change that took effect, and the
 * destructor undoes just those; deletion and overwriting are not undone.
 */
#include "DatabaseDamage.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Sets or clears the immutable attribute: no process, root included, may
// write the file then, not even through a handle opened before.
bool SetImmutable(const QString &file, bool on, QString *failure)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The current flags are read first so that only the immutable bit changes and every other flag
    // is written back as it was.
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // errno still holds the failing ioctl's code here, since it is read before close can change
    // it.
    if (!done)
        *failure = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return done;
}

// Owner read and search only: the folder's files stay reachable, but no entry can be created or
// removed in it.
const QFile::Permissions kReadOnlyFolder = QFile::ReadOwner | QFile::ExeOwner;

} // namespace

DatabaseDamage::DatabaseDamage(const QString &file, TDatabaseDamage kind) : m_file(file)
{
    switch (kind) {
    case TDatabaseDamage::Deleted:
        if (!QFile::remove(file))
            m_failure = QStringLiteral("cannot delete %1").arg(file);
        break;
    case TDatabaseDamage::ReadOnly:
        MakeReadOnly();
        break;
    case TDatabaseDamage::ReadOnlyFolder:
        MakeFolderReadOnly();
        break;
    case TDatabaseDamage::Garbage: {
        QFile f(file);
        // The random bytes match the old size and are written from offset zero without truncating;
        // an empty file stays empty and counts as done.
        const qint64 size = f.size();
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(QRandomGenerator::global()->bounded(256));
        if (!f.open(QIODevice::ReadWrite) || f.write(bytes) != size)
            m_failure = QStringLiteral("cannot overwrite %1").arg(file);
        break;
    }
    }
}

void DatabaseDamage::MakeReadOnly()
{
    if (::geteuid() == 0) {
        // Root writes through any permission bits; only the attribute stops it.
        QString why;
        m_immutable = SetImmutable(m_file, true, &why);
        if (!m_immutable)
            m_failure = QStringLiteral(
                            "root cannot be kept from writing here: the immutable attribute of %1 cannot be set (%2)")
                            .arg(m_file, why);
        return;
    }
    // A handle already open stays writable; the journal a write needs
    // beside the file cannot be made in a read-only folder.
    m_permissions = QFile::setPermissions(m_file, QFile::ReadOwner)
                    && QFile::setPermissions(QFileInfo(m_file).absolutePath(), kReadOnlyFolder);
    if (!m_permissions)
        m_failure = QStringLiteral("cannot take the write permission of %1").arg(m_file);
}

void DatabaseDamage::MakeFolderReadOnly()
{
    const QString folder = QFileInfo(m_file).absolutePath();
    if (::geteuid() == 0) {
        QString why;
        m_immutableFolder = SetImmutable(folder, true, &why);
        if (!m_immutableFolder)
            m_failure = QStringLiteral(
                            "root cannot be kept from writing here: the immutable attribute of %1 cannot be set (%2)")
                            .arg(folder, why);
        return;
    }
    m_folderPermissions = QFile::setPermissions(folder, kReadOnlyFolder);
    if (!m_folderPermissions)
        m_failure = QStringLiteral("cannot take the write permission of %1").arg(folder);
}

DatabaseDamage::~DatabaseDamage()
{
    QString ignored;
    // Each flag is true only when its change succeeded, so only what took effect is undone; errors
    // here are ignored.
    if (m_immutableFolder)
        SetImmutable(QFileInfo(m_file).absolutePath(), false, &ignored);
    if (m_folderPermissions)
        QFile::setPermissions(QFileInfo(m_file).absolutePath(), kReadOnlyFolder | QFile::WriteOwner);
    if (m_immutable)
        SetImmutable(m_file, false, &ignored);
    if (m_permissions) {
        // ReadOnly changed the folder too, so both get owner write back.
        QFile::setPermissions(QFileInfo(m_file).absolutePath(), kReadOnlyFolder | QFile::WriteOwner);
        QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
    }
}
