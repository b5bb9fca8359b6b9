#pragma once

#include <QString>

// What can happen to a database file while the article manager has it open.
// ReadOnlyFolder leaves the file writable but lets its folder take no new
// file, so that SQLite can make no journal beside it.
enum class TDatabaseDamage { Deleted, ReadOnly, Garbage, ReadOnlyFolder };

// Damages a database file as a user or another program could: deletes it,
// makes it refuse writes (also to root, whom permission bits do not stop,
// and also through the handles already open), or overwrites it in place
// with random bytes. The read-only state is undone when the object goes,
// so the file can be checked and removed.
class DatabaseDamage
{
public:
    DatabaseDamage(const QString &file, TDatabaseDamage kind);
    ~DatabaseDamage();
    DatabaseDamage(const DatabaseDamage &) = delete;
    DatabaseDamage &operator=(const DatabaseDamage &) = delete;

    // Empty when the damage was done; else why it cannot be done here.
    QString Failure() const { return m_failure; }

private:
    void MakeReadOnly();
    void MakeFolderReadOnly();

    QString m_file;
    QString m_failure;
    bool m_immutable = false;         // the file's immutable attribute was set
    bool m_permissions = false;       // the file and its folder lost write permission
    bool m_immutableFolder = false;   // the folder's immutable attribute was set
    bool m_folderPermissions = false; // the folder lost write permission
};
