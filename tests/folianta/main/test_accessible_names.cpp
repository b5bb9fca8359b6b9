// Every window of the article manager as a screen reader walks it: each
// control a user can reach has a name.
#include "AccessibleTree.h"
#include "Find.h"
#include "MainWindowFixture.h"
#include "OpenMainWindow.h"
#include "TScriptedPrompt.h"

#include "folianta/dialogs/TFrmConnEdit.h"
#include "folianta/dialogs/TFrmDataLinkProperties.h"
#include "folianta/dialogs/TFrmFoliantaFind.h"
#include "folianta/dialogs/TfrmFoliantaAbout.h"
#include "folianta/main/TFrmFoliantaDetailEdit.h"
#include "folianta/main/TFrmFoliantaExport.h"
#include "folianta/main/TFrmFoliantaFlEdit.h"
#include "folianta/main/TFrmFoliantaSelGroup.h"
#include "folianta/main/TWorkProgress.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "folianta/print/TfrmSelPage.h"
#include "folianta/print/TfrmXoPreview.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"
#include "platform/dbui/TDBDateEdit.h"
#include "platform/ui/TFindDialog.h"
#include "platform/ui/TSearchFind.h"

#include <QCalendarWidget>
#include <QProgressDialog>
#include <QTreeView>
#include <QtTest>
#include <memory>

// Each row builds or finds the window it names, shows it, and lists the controls a screen reader
// would reach without a name; all rows share one main window, opened once for the whole run.
class TestAccessibleNames : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;
    std::unique_ptr<TScriptedPrompt> m_prompt;
    std::unique_ptr<TfrmFoliantaMain> m_main;

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<MainWindowFixture>();
        m_prompt = std::make_unique<TScriptedPrompt>();
        m_main = OpenMainWindow(m_fixture->MakeDatabase(true));
    }

    // Reset in the reverse of the order they were made, so the main window goes before the prompt
    // and before the fixture whose folder it was opened in.
    void cleanupTestCase()
    {
        m_main.reset();
        m_prompt.reset();
        m_fixture.reset();
    }

    // Each name here is matched as a string by a branch of everyControlNamed, so a new window
    // needs both a row here and a branch there.
    void everyControlNamed_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *window :
             {"main window", "category dialog", "article dialog", "date drop-down", "search", "connection dialog",
              "connection editor, file", "connection editor, server", "About box", "print preview",
              "print preview, narrow", "page range", "find", "move to category", "move category", "export", "progress"})
            QTest::newRow(window) << QString::fromLatin1(window);
    }
    void everyControlNamed()
    {
        QFETCH(QString, window);
        TdmFolianta *dm = Find<TdmFolianta>(m_main.get(), "dmFolianta");
        // Windows built for the row are owned by made and destroyed after the check; shown points
        // at windows owned elsewhere (the main window, the calendar, the find dialog).
        std::unique_ptr<QWidget> made;
        QWidget *shown = nullptr;
        if (window == QLatin1String("main window")) {
            shown = m_main.get();
        } else if (window == QLatin1String("category dialog")) {
            made = std::make_unique<TFrmFoliantaFlEdit>(m_main.get());
        } else if (window.startsWith(QLatin1String("article dialog")) || window == QLatin1String("date drop-down")) {
            // The article dialog edits the current article, so the data set is put into edit mode
            // first; the check at the end cancels it again.
            dm->Books()->Edit();
            auto dialog = std::make_unique<TFrmFoliantaDetailEdit>(m_main.get(), dm);
            // The calendar is only checked once the dialog is exposed and has opened it; the
            // dialog itself stays alive in made.
            if (window == QLatin1String("date drop-down")) {
                dialog->show();
                QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
                auto *date = dialog->findChild<TDBDateEdit *>(QStringLiteral("dbeDate"));
                date->ShowCalendar();
                shown = date->Calendar();
            }
            made = std::move(dialog);
        } else if (window == QLatin1String("search")) {
            made = std::make_unique<TFrmFoliantaFind>(m_main.get());
        } else if (window == QLatin1String("connection dialog")) {
            made = std::make_unique<TFrmConnEdit>(m_main.get());
        } else if (window.startsWith(QLatin1String("connection editor"))) {
            auto editor = std::make_unique<TFrmDataLinkProperties>(m_main.get());
            // The server row loads a connection string naming PostgreSQL, so that the editor is
            // walked in the form that row names; the file row keeps the editor as built.
            if (window.endsWith(QLatin1String("server")))
                editor->LoadConnectionString(
                    QStringLiteral("Provider=PostgreSQL;Data Source=db.example;Initial Catalog=f"));
            made = std::move(editor);
        } else if (window == QLatin1String("About box")) {
            made = std::make_unique<TfrmFoliantaAbout>(m_main.get());
        } else if (window.startsWith(QLatin1String("print preview"))) {
            made = std::make_unique<TfrmXoPreview>(m_main.get());
            // Too narrow for its toolbar, which then shows its button for
            // the rest.
            made->resize(window.endsWith(QLatin1String("narrow")) ? QSize(300, 300) : QSize(1200, 700));
        } else if (window == QLatin1String("page range")) {
            made = std::make_unique<TfrmSelPage>(m_main.get());
        } else if (window == QLatin1String("find")) {
            // The find dialog belongs to the main window's TSearchFind component and is not
            // destroyed here.
            shown = Find<TSearchFind>(m_main.get(), "SearchFind")->FindDialog();
        } else if (window.startsWith(QLatin1String("move"))) {
            made = std::make_unique<TFrmFoliantaSelGroup>(
                m_main.get(), m_main->findChild<QTreeView *>(QStringLiteral("tvLeft"))->model(),
                window.endsWith(QLatin1String("category")) ? TMoveKind::Category : TMoveKind::Books,
                QStringLiteral("文章"));
        } else if (window == QLatin1String("export")) {
            made = std::make_unique<TFrmFoliantaExport>(m_main.get(), true, true);
        } else if (window == QLatin1String("progress")) {
            // The progress dialog is checked after a 400 ms wait and one step (1 of 3), and while
            // progress is still in scope; the row returns early because the dialog belongs to
            // progress and goes with it.
            TWorkProgress progress(m_main.get(), QStringLiteral("导入文件夹"));
            QTest::qWait(400);
            QVERIFY(progress.Step(1, 3, QStringLiteral("正在导入")));
            auto *dialog = m_main->findChild<QProgressDialog *>(QStringLiteral("dlgWorkProgress"));
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(AccessibleTree::UnnamedControls(dialog), QStringList());
            return;
        }
        if (!shown)
            shown = made.get();
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        // Collected before the window is hidden and destroyed, and compared only after the cleanup
        // below, so a failing comparison, which leaves the function at once, still leaves the data
        // set in browse mode for the next row.
        const QStringList unnamed = AccessibleTree::UnnamedControls(shown);
        shown->hide();
        made.reset();
        if (dm->Books()->State() != TDataSetState::dsBrowse)
            dm->Books()->Cancel();
        QCOMPARE(unnamed, QStringList());
    }
};

// QTEST_MAIN makes a full application object, which the widgets built here need.
QTEST_MAIN(TestAccessibleNames)
#include "test_accessible_names.moc"
