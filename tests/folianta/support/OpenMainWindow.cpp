#include "OpenMainWindow.h"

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
    new QAbstractItemModelTester(window->cgBookDBTableView1, QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 window->cgBookDBTableView1);
    window->show();
    if (!QTest::qWaitForWindowActive(window.get()))
        qFatal("main window not active");
    return window;
}
