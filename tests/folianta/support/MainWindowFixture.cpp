#include "MainWindowFixture.h"

#include "tools/makedb/TDatabaseMaker.h"

#include <QByteArray>
#include <QDir>

MainWindowFixture::MainWindowFixture()
{
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    QDir::setCurrent(m_dir.path());
}

MainWindowFixture::~MainWindowFixture()
{
    QDir::setCurrent(QDir::tempPath());
}

QString MainWindowFixture::MakeDatabase(bool sample) const
{
    const QString file = path(QStringLiteral("Folianta.mdb"));
    TDatabaseMaker::Create(file, sample);
    return file;
}
