#include "OpenMainWindow.h"

#include "Find.h"
#include "TestBackend.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "platform/dbui/TDBGridModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

std::unique_ptr<TfrmFoliantaMain> OpenMainWindow(const QString &database, const QStringList &seed)
{
    ExecDatabase(database, seed);
    auto window = std::make_unique<TfrmFoliantaMain>();
    // Every change of the article list, in every test, passes Qt's checks
    // of a model's signals and answers.
    auto *list = Find<TDBGridModel>(window.get(), "cgBookDBTableView1");
    new QAbstractItemModelTester(list, QAbstractItemModelTester::FailureReportingMode::QtTest, list);
    window->show();
    if (!QTest::qWaitForWindowActive(window.get()))
        qFatal("main window not active");
    return window;
}
