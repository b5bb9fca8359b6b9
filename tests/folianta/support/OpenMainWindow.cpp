#include "OpenMainWindow.h"

#include "SqlProbe.h"
#include "folianta/main/TfrmFoliantaMain.h"

#include <QTest>

std::unique_ptr<TfrmFoliantaMain> OpenMainWindow(const QString &database, const QStringList &seed)
{
    ExecFile(database, seed);
    auto window = std::make_unique<TfrmFoliantaMain>();
    window->show();
    if (!QTest::qWaitForWindowActive(window.get()))
        qFatal("main window not active");
    return window;
}
