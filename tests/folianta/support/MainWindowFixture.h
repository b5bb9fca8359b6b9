#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh user for one test: an empty settings store and an empty working
// folder, which is the current directory while the fixture lives.
class MainWindowFixture
{
public:
    MainWindowFixture();
    ~MainWindowFixture();

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Makes Folianta.mdb in the working folder (empty, or with the sample
    // collection) and returns its path.
    QString MakeDatabase(bool sample = false) const;

private:
    QTemporaryDir m_dir;
};
