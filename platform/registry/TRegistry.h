#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <optional>
#include <utility>

// A hierarchical key store with the semantics of the Windows registry:
// root keys, absolute key paths ("\SOFTWARE\Maker\Program"), typed values.
// It is kept in one SQLite file shared by every program of the user
// ($XDG_CONFIG_HOME, else ~/.config). Every operation opens and closes the
// file, so a value written by another process is seen at the next read.
// Key paths and value names compare without regard to letter case (Unicode
// case folding) and keep the spelling they were created with.
//
// A store file found damaged is renamed to "registry.sqlite.damaged-<time>"
// and kept; a fresh store takes its place. A store locked by another process
// is waited for a few seconds, and is never taken for a damaged one.
enum class TRootKey { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS };

enum class TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

class TRegistry
{
public:
    // storePath empty: DefaultStorePath().
    explicit TRegistry(const QString &storePath = QString());

    // $XDG_CONFIG_HOME (else ~/.config) + "/mochuan/registry.sqlite".
    static QString DefaultStorePath();

    // How long each operation waits for a store that another process holds
    // locked before it fails; five seconds unless set.
    void SetBusyTimeout(std::chrono::milliseconds timeout) { m_busyTimeout = timeout; }

    TRootKey RootKey() const { return m_root; }
    void SetRootKey(TRootKey root);

    // Opens the key (absolute path, or relative to the open key); creates it
    // when missing and canCreate is set. False when it cannot be opened or
    // created, for example when the store is not writable (a key is always
    // opened for reading and writing). Never throws. "\" opens the root key;
    // leading, trailing and doubled separators are ignored.
    bool OpenKey(const QString &path, bool canCreate);
    void CloseKey();
    QString CurrentPath() const { return m_currentPath; }

    // Values belong to the open key, or to the root key when none is open.
    // A failure of the store throws AppError; a write recreates the open key
    // if it went missing meanwhile.
    bool ValueExists(const QString &name) const;
    TRegDataType GetDataType(const QString &name) const;
    bool DeleteValue(const QString &name);

    // Reads throw AppError for a value of another type; a missing value
    // reads as the empty text / empty array / throws for integers.
    QString ReadString(const QString &name) const;
    void WriteString(const QString &name, const QString &value);
    qint32 ReadInteger(const QString &name) const;
    void WriteInteger(const QString &name, qint32 value);
    QByteArray ReadBinaryData(const QString &name) const;
    void WriteBinaryData(const QString &name, const QByteArray &value);

private:
    // The key path parts that path names: absolute when it starts with "\",
    // else relative to the open key.
    QStringList resolvePath(const QString &path) const;
    // Type and data of a value of the open key; none when it does not exist.
    std::optional<std::pair<int, QVariant>> readValue(const QString &name) const;
    void writeValue(const QString &name, int type, const QVariant &data);

    QString m_storePath;
    std::chrono::milliseconds m_busyTimeout;
    TRootKey m_root = TRootKey::HKEY_CURRENT_USER;
    QString m_currentPath; // empty: the root key, also when no key is open
};
