#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh user for one test: an empty settings store and an empty working
// folder, which is the current directory while the fixture lives.
class MainWindowFixture
{
public:
    MainWindowFixture()
    {
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        QDir::setCurrent(m_dir.path());
    }
    ~MainWindowFixture() { QDir::setCurrent(QDir::tempPath()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
