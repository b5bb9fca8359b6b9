/*
 * Gives each test its own settings store, cache and working folder inside a temporary folder, then
 * makes databases there and writes the connection setting that a later data module or main window
 * reads. MakeSavedDatabaseFile always saves a setting; MakeDatabase saves one only for the server
 * backend.
 */
#include "MainWindowFixture.h"

#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TdmFolianta.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

MainWindowFixture::MainWindowFixture()
{
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
    QDir::setCurrent(m_dir.path());
}

MainWindowFixture::~MainWindowFixture()
{
    // Member destructors run after this body, so the working folder is left before QTemporaryDir
    // removes it.
    QDir::setCurrent(QDir::tempPath());
}

QString MainWindowFixture::MakeDatabase(bool sample)
{
    // A second call replaces, and so drops, the database of the first.
    m_database = std::make_unique<TestDatabase>(CurrentBackend(), m_dir.path());
    TFoliantaSchema::Create(m_database->Name(), sample);
    // A file database needs no saved setting: the default connection string finds it in the
    // working folder.
    if (CurrentBackend() == TBackend::Server)
        TdmFolianta(nullptr).SaveConnectionString(m_database->ConnectionString());
    return m_database->Name();
}

QString MainWindowFixture::MakeSavedDatabaseFile(const QString &name) const
{
    const QString file = path(name);
    QDir().mkpath(QFileInfo(file).absolutePath());
    TFoliantaSchema::Create(file, false);
    TdmFolianta(nullptr).SaveConnectionString(TFoliantaSchema::FileConnectionString(file));
    return file;
}

std::unique_ptr<TdmFolianta> MainWindowFixture::Connect() const
{
    auto dm = std::make_unique<TdmFolianta>(nullptr);
    if (!dm->ConnectSaved())
        qFatal("cannot connect: %s", qPrintable(dm->LastError()));
    return dm;
}
