#pragma once

#include "TestBackend.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

class TdmFolianta;

// A fresh user for one test: an empty settings store, an empty cache and an
// empty working folder, which is the current directory while the fixture
// lives. The window tests start the main window on it; the store tests
// connect a data module to it.
class MainWindowFixture
{
public:
    MainWindowFixture();
    ~MainWindowFixture();

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString folder() const { return m_dir.path(); }
    // Makes the article database of the run's backend (empty, or with the
    // sample collection): Folianta.mdb in the working folder, where the
    // default connection string finds it, or a database of its own on the
    // server, stored as the connection setting. Returns the file's path or
    // the server database's connection string (what QueryDatabase takes).
    QString MakeDatabase(bool sample = false);
    // Makes an empty database file at name (relative to the working folder,
    // whose subfolders it makes), whatever the run's backend, and stores it
    // as the connection setting, so that the next main window opens it
    // rather than the default database. Returns its path.
    QString MakeSavedDatabaseFile(const QString &name) const;
    // The database MakeDatabase made.
    const TestDatabase &Database() const { return *m_database; }
    // A data module connected as the program connects at start; a failed
    // connect ends the run.
    std::unique_ptr<TdmFolianta> Connect() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_database;
};
