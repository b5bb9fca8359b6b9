#pragma once

#include <QString>

// What can happen to a database file while the article manager has it open.
enum class TDatabaseDamage { Deleted, ReadOnly, Garbage };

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

    QString m_file;
    QString m_failure;
    bool m_immutable = false;   // the file's immutable attribute was set
    bool m_permissions = false; // the file and its folder lost write permission
};
