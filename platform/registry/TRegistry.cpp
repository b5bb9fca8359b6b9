#include "platform/registry/TRegistry.h"

#include "platform/error/AppError.h"
#include "platform/registry/RegistryFile.h"

#include <QDir>

#include <optional>
#include <utility>

namespace {

constexpr QChar Separator = QLatin1Char('\\');

// How each value type is marked in the store.
enum StoredType { StoredString = 1, StoredInteger = 2, StoredBinary = 3 };

QString foldName(const QString &name)
{
    return name.toCaseFolded();
}

int rootCode(TRootKey root)
{
    return static_cast<int>(root);
}

// Runs one operation on a freshly opened store. When the store turns out
// to be damaged, the file is set aside and the operation runs once more on
// a fresh store; every other failure (including a store kept busy by
// another process for too long) goes to the caller untouched.
template <typename Operation>
auto withStore(const QString &path, std::chrono::milliseconds busyTimeout, Operation &&operation)
{
    for (int attempt = 0;; ++attempt) {
        RegistryFile file(path, busyTimeout);
        try {
            file.Open();
            return operation(file);
        } catch (const AppError &) {
            if (!file.IsDamaged() || attempt > 0)
                throw;
            file.SetAside();
        }
    }
}

// Makes sure every key along the path exists; returns the path as it is
// spelled in the store (an existing key keeps the spelling it was created
// with). Runs inside a write transaction.
QString createKey(RegistryFile &file, int root, const QStringList &parts)
{
    QString display;
    QString fold;
    for (const QString &part : parts) {
        const QString partDisplay = display.isEmpty() ? part : display + Separator + part;
        fold = fold.isEmpty() ? foldName(part) : fold + Separator + foldName(part);
        file.Query("INSERT OR IGNORE INTO reg_key (root, fold, path) VALUES (?, ?, ?)", {root, fold, partDisplay});
        display = file.Query("SELECT path FROM reg_key WHERE root = ? AND fold = ?", {root, fold})
                      .value(0)
                      .value(0)
                      .toString();
    }
    return display;
}

std::optional<QString> findKey(RegistryFile &file, int root, const QStringList &parts)
{
    if (parts.isEmpty())
        return QString();
    const QList<RegistryFile::Row> rows =
        file.Query("SELECT path FROM reg_key WHERE root = ? AND fold = ?", {root, foldName(parts.join(Separator))});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(0).toString();
}

AppError wrongType(const QString &name)
{
    return AppError(QStringLiteral("Invalid data type for '%1'").arg(name));
}

} // namespace

TRegistry::TRegistry(const QString &storePath)
    : m_storePath(storePath.isEmpty() ? DefaultStorePath() : storePath), m_busyTimeout(RegistryFile::DefaultBusyTimeout)
{}

QString TRegistry::DefaultStorePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/mochuan/registry.sqlite");
}

void TRegistry::SetRootKey(TRootKey root)
{
    CloseKey();
    m_root = root;
}

QStringList TRegistry::resolvePath(const QString &path) const
{
    QStringList parts;
    if (!path.startsWith(Separator))
        parts = m_currentPath.split(Separator, Qt::SkipEmptyParts);
    parts += path.split(Separator, Qt::SkipEmptyParts);
    return parts;
}

bool TRegistry::OpenKey(const QString &path, bool canCreate)
{
    const QStringList parts = resolvePath(path);
    const int root = rootCode(m_root);
    try {
        const std::optional<QString> opened =
            withStore(m_storePath, m_busyTimeout, [&](RegistryFile &file) -> std::optional<QString> {
                file.CheckIntegrity();
                // A key is always opened for reading and writing, so a store
                // that cannot be written opens no key at all.
                file.RequireWritable();
                std::optional<QString> found = findKey(file, root, parts);
                if (found || !canCreate)
                    return found;
                file.Begin();
                const QString created = createKey(file, root, parts);
                file.Commit();
                return created;
            });
        if (!opened)
            return false;
        m_currentPath = *opened;
        return true;
    } catch (...) {
        // Callers fall back to their defaults; the reason is not theirs to show.
        return false;
    }
}

void TRegistry::CloseKey()
{
    m_currentPath.clear();
}

std::optional<std::pair<int, QVariant>> TRegistry::readValue(const QString &name) const
{
    const int root = rootCode(m_root);
    const QString keyFold = foldName(m_currentPath);
    return withStore(m_storePath, m_busyTimeout, [&](RegistryFile &file) -> std::optional<std::pair<int, QVariant>> {
        const QList<RegistryFile::Row> rows =
            file.Query("SELECT type, data FROM reg_value WHERE root = ? AND key_fold = ? AND fold = ?",
                       {root, keyFold, foldName(name)});
        if (rows.isEmpty())
            return std::nullopt;
        return std::make_pair(rows.first().value(0).toInt(), rows.first().value(1));
    });
}

void TRegistry::writeValue(const QString &name, int type, const QVariant &data)
{
    const int root = rootCode(m_root);
    const QStringList parts = m_currentPath.split(Separator, Qt::SkipEmptyParts);
    withStore(m_storePath, m_busyTimeout, [&](RegistryFile &file) {
        file.Begin();
        // The key is made again if it went missing since it was opened (for
        // example when a damaged store was replaced), so the value is not lost.
        const QString keyFold = foldName(createKey(file, root, parts));
        file.Query("INSERT INTO reg_value (root, key_fold, fold, name, type, data)"
                   " VALUES (?, ?, ?, ?, ?, ?)"
                   " ON CONFLICT (root, key_fold, fold) DO UPDATE SET"
                   " type = excluded.type, data = excluded.data",
                   {root, keyFold, foldName(name), name, type, data});
        file.Commit();
    });
}

bool TRegistry::ValueExists(const QString &name) const
{
    return readValue(name).has_value();
}

TRegDataType TRegistry::GetDataType(const QString &name) const
{
    const auto value = readValue(name);
    if (!value)
        return TRegDataType::rdUnknown;
    switch (value->first) {
    case StoredString:
        return TRegDataType::rdString;
    case StoredInteger:
        return TRegDataType::rdInteger;
    case StoredBinary:
        return TRegDataType::rdBinary;
    default:
        return TRegDataType::rdUnknown;
    }
}

bool TRegistry::DeleteValue(const QString &name)
{
    const int root = rootCode(m_root);
    const QString keyFold = foldName(m_currentPath);
    return withStore(m_storePath, m_busyTimeout, [&](RegistryFile &file) {
        file.Begin();
        file.Query("DELETE FROM reg_value WHERE root = ? AND key_fold = ? AND fold = ?",
                   {root, keyFold, foldName(name)});
        const bool deleted = file.Changes() > 0;
        file.Commit();
        return deleted;
    });
}

QString TRegistry::ReadString(const QString &name) const
{
    const auto value = readValue(name);
    if (!value)
        return QString();
    if (value->first != StoredString)
        throw wrongType(name);
    return value->second.toString();
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    writeValue(name, StoredString, value);
}

qint32 TRegistry::ReadInteger(const QString &name) const
{
    const auto value = readValue(name);
    if (!value)
        throw AppError(QStringLiteral("Value '%1' does not exist").arg(name));
    if (value->first != StoredInteger)
        throw wrongType(name);
    return static_cast<qint32>(value->second.toLongLong());
}

void TRegistry::WriteInteger(const QString &name, qint32 value)
{
    writeValue(name, StoredInteger, QVariant::fromValue<qint64>(value));
}

QByteArray TRegistry::ReadBinaryData(const QString &name) const
{
    const auto value = readValue(name);
    if (!value)
        return QByteArray();
    if (value->first != StoredBinary)
        throw wrongType(name);
    return value->second.toByteArray();
}

void TRegistry::WriteBinaryData(const QString &name, const QByteArray &value)
{
    writeValue(name, StoredBinary, value);
}
