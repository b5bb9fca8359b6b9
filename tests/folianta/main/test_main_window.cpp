/*
 * Drives the main window through its real start-up against a test database made by
 * MainWindowFixture, while TScriptedPrompt records the message boxes and font dialogs it raises.
 * The cases cover a missing or damaged database, adding missing list indexes at the first show and
 * quitting while that runs, the menus, shortcuts and accessible names, the tab order and the
 * reading pane, and the settings the window stores and reads back. Commands are found by object
 * name through Find, run through TAction::Execute or by key presses on a focused pane, and judged
 * by their enabled, checked and visible effects and by what lands in the database.
 */
#include "AccessibleTree.h"
#include "DatabaseDamage.h"
#include "Find.h"
#include "MainWindowFixture.h"
#include "ModalDialogAnswerer.h"
#include "OpenMainWindow.h"
#include "TScriptedPrompt.h"
#include "TestBackend.h"

#include "folianta/dialogs/TFrmConnEdit.h"
#include "folianta/dialogs/TfrmFoliantaAbout.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"
#include "platform/dbui/TDBMemo.h"
#include "platform/error/AppError.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TActionList.h"
#include "platform/ui/TShell.h"
#include "platform/ui/TStatusBar.h"

#include "platform/ui/TTreeView.h"
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace {

// Each action's Update runs first, so the names show what the window would enable now rather than
// an earlier state; the result keeps the action list's order.
QStringList enabledCommands(TfrmFoliantaMain &w)
{
    QStringList names;
    for (TAction *a : Find<TActionList>(&w, "amManager")->Actions()) {
        a->Update();
        if (a->isEnabled())
            names << a->objectName();
    }
    return names;
}

// Focus moves to the target first, so the key goes in through that widget as a user's key press
// would.
void press(QWidget *target, QKeyCombination key)
{
    target->setFocus();
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

// The entry of action in menu as a screen reader finds it.
QAccessibleInterface *menuEntry(QMenu *menu, QAction *action)
{
    // Walks the menu's accessible children and returns the one whose object is the action, or null
    // when the menu has no interface or no such entry.
    QAccessibleInterface *node = AccessibleTree::Of(menu);
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->object() == action)
            return node->child(i);
    return nullptr;
}

// The menu-bar menu that holds action.
QMenu *menuOf(TfrmFoliantaMain &w, QAction *action)
{
    // Searches the entries of each menu-bar menu; an action that is in none of them gives null.
    for (QAction *top : w.menuBar()->actions())
        if (top->menu()->actions().contains(action))
            return top->menu();
    return nullptr;
}

} // namespace

// Each slot builds its own fixture, prompt recorder and window, so no case depends on another's
// state.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // A database the program cannot read counts as none: the default is
    // tried after the warning, and it is the same file here.
    void startWithoutUsableDatabase_data()
    {
        // Each row lists SQL statements to run on a freshly made database; an empty list means no
        // file is made at all.
        QTest::addColumn<QStringList>("damage");
        QTest::newRow("no file") << QStringList();
        QTest::newRow("no TMYBOOK") << QStringList{QStringLiteral("DROP TABLE TMYBOOK")};
        QTest::newRow("TMYGROUP without GROUP_PARENT")
            << QStringList{QStringLiteral("ALTER TABLE TMYGROUP DROP COLUMN GROUP_PARENT")};
        QTest::newRow("TMYBOOK without BOOK_MEMO")
            << QStringList{QStringLiteral("ALTER TABLE TMYBOOK DROP COLUMN BOOK_MEMO")};
    }
    void startWithoutUsableDatabase()
    {
        QFETCH(QStringList, damage);
        MainWindowFixture fixture;
        // A database is made only when there is damage to apply, so the no-file case starts with
        // nothing on disk.
        if (!damage.isEmpty())
            ExecDatabase(fixture.MakeDatabase(true), damage);
        // Both failed connects leave a line in the log, with the reason.
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "^cannot connect to the database .*Folianta\\.mdb.*: .+")));
        // The recorder must exist before the window, since the warning is raised while the window
        // is being constructed.
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        // Exactly one warning appears although both connects failed; it is owned by the main
        // window and has a warning icon and only an OK button.
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(prompt.messages[0].text, QStringLiteral("不能连接到数据库!将使用系统默认数据库!"));
        QCOMPARE(prompt.messages[0].caption, QStringLiteral("警告"));
        QCOMPARE(prompt.messages[0].icon, TMsgIcon::Warning);
        QCOMPARE(prompt.messages[0].buttons, TMsgButtons::OK);
        QCOMPARE(prompt.messages[0].owner, &w);
        // The category data set stays closed, so only the commands that need no database remain
        // enabled.
        QVERIFY(!Find<TADODataSet>(&w, "adsGroup")->Active());
        // The six always-available commands.
        QCOMPARE(enabledCommands(w), (QStringList{QStringLiteral("acFileOpen"), QStringLiteral("acFileQuit"),
                                                  QStringLiteral("acViewLeft"), QStringLiteral("acViewTitle"),
                                                  QStringLiteral("acHelpTitle"), QStringLiteral("acHelpAbout")}));
        // EnableAllActions(false) leaves those same six enabled; it does not reach them.
        w.EnableAllActions(false);
        QCOMPARE(enabledCommands(w), (QStringList{QStringLiteral("acFileOpen"), QStringLiteral("acFileQuit"),
                                                  QStringLiteral("acViewLeft"), QStringLiteral("acViewTitle"),
                                                  QStringLiteral("acHelpTitle"), QStringLiteral("acHelpAbout")}));
        QCOMPARE(w.windowTitle(), QStringLiteral("墨川文章管理 2.0"));
        QCOMPARE(Find<QLabel>(&w, "pnlTitleCaption")->text(), QStringLiteral("当前分类下所有文章"));
        // After the failed start the stored connection string is the default one.
        QCOMPARE(Find<TdmFolianta>(&w, "dmFolianta")->ReadSetting(QStringLiteral("ConnectionString")),
                 TdmFolianta::DefaultConnectionString);
        // The tree may have no model at all; either way it must show no rows.
        QCOMPARE(Find<TTreeView>(&w, "tvLeft")->model() ? Find<TTreeView>(&w, "tvLeft")->model()->rowCount() : 0, 0);
    }

    void startOnDatabase()
    {
        MainWindowFixture fixture;
        fixture.MakeDatabase(true);
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        // With a usable database no message appears and both data sets are open.
        QVERIFY(prompt.messages.isEmpty());
        QVERIFY(Find<TADODataSet>(&w, "adsGroup")->Active());
        QVERIFY(Find<TADODataSet>(&w, "adsBook")->Active());
        const QStringList on = enabledCommands(w);
        // Checks commands that need an open database alongside ones that are always available.
        for (const char *name : {"acViewSetFont", "acViewFull", "acFileQuit", "acHelpTitle"})
            QVERIFY2(on.contains(QLatin1String(name)), name);
        // Never: commands without a handler.
        for (const char *name : {"acFileImport", "acFilePrint"})
            QVERIFY2(!on.contains(QLatin1String(name)), name);
        // Status panels 1 and 2 carry the product name and the greeting, and the title caption
        // shows the article count, here 0.
        QCOMPARE(Find<TStatusBar>(&w, "sbText")->PanelText(1), QStringLiteral("墨川文章管理II 2.0"));
        QCOMPARE(Find<TStatusBar>(&w, "sbText")->PanelText(2), QStringLiteral("欢迎使用墨川软件"));
        QCOMPARE(Find<QLabel>(&w, "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(0)"));
    }

    // A database file made without the list indexes gets them at the first
    // show, before its first list is read, while the status bar says so and
    // the window takes no input; a file in a folder that takes no journal
    // is used without them, as before.
    void startAddsMissingListIndexes_data()
    {
        QTest::addColumn<bool>("writableFolder");
        QTest::newRow("writable") << true;
        QTest::newRow("folder takes no new files") << false;
    }
    void startAddsMissingListIndexes()
    {
        QFETCH(bool, writableFolder);
        MainWindowFixture fixture;
        const QString db = fixture.MakeSavedDatabaseFile(QStringLiteral("data/Folianta.mdb"));
        // Dropping both list indexes and adding one group with one article gives a file that lists
        // exactly one article once the window is shown.
        ExecDatabase(
            db, {QStringLiteral("DROP INDEX TMYBOOK_GROUP_LIST"), QStringLiteral("DROP INDEX TMYBOOK_DATE_LIST"),
                 QStringLiteral("INSERT INTO TMYGROUP VALUES (0, '随笔', 0, -1)"),
                 QStringLiteral("INSERT INTO TMYBOOK VALUES (0, '秋日', '林晓', '2025-10-18', '桂花开了。', 0, 0)")});
        std::optional<DatabaseDamage> folder;
        if (!writableFolder) {
            // The folder is made to refuse new files; when that cannot be done here, Failure holds
            // the reason and the case is skipped.
            folder.emplace(db, TDatabaseDamage::ReadOnlyFolder);
            if (!folder->Failure().isEmpty())
                QSKIP(qPrintable(folder->Failure()));
        }
        // Lists which of the two list indexes exist, sorted by name; an empty result means
        // neither.
        const auto listIndexes = [&db] {
            return QueryDatabase(
                db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"
                                   " AND name IN ('TMYBOOK_GROUP_LIST', 'TMYBOOK_DATE_LIST') ORDER BY name"));
        };
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        auto *statusBar = w.findChild<QStatusBar *>(QStringLiteral("sbText"));
        QVERIFY(statusBar);
        QStringList messages;
        bool inputWhileBuilding = true;
        QList<QStringList> indexesWhileBuilding;
        // Records every status message, and when a non-empty one appears (building has begun)
        // samples whether the window takes input and which indexes exist, so the checks below see
        // that moment and not the end.
        connect(statusBar, &QStatusBar::messageChanged, &w, [&](const QString &message) {
            messages << message;
            if (!message.isEmpty()) {
                inputWhileBuilding = w.centralWidget()->isEnabled() || w.menuBar()->isEnabled();
                indexesWhileBuilding = listIndexes();
            }
        });
        // Building starts only at show, so QTRY_COMPARE waits until the caption reports the single
        // article.
        w.show();
        auto *caption = w.findChild<QLabel *>(QStringLiteral("pnlTitleCaption"));
        QTRY_COMPARE(caption->text(), QStringLiteral("当前类别下所有文章列表(1)"));
        QCOMPARE(w.findChild<QTableView *>(QStringLiteral("cgBook"))->model()->rowCount(), 1);
        // Input is enabled again once the list has been read.
        QVERIFY(w.centralWidget()->isEnabled());
        QVERIFY(w.menuBar()->isEnabled());
        // A writable folder shows the building message and then clears it; at that moment input
        // was off and neither index existed yet, and afterwards both exist.
        if (writableFolder) {
            QCOMPARE(
                messages,
                (QStringList{QStringLiteral("正在为文章列表和检索建立索引(每个数据库只需一次)，请稍候……"), QString()}));
            QVERIFY(!inputWhileBuilding);
            QVERIFY(indexesWhileBuilding.isEmpty());
            QCOMPARE(listIndexes(), (QList<QStringList>{{QStringLiteral("TMYBOOK_DATE_LIST")},
                                                        {QStringLiteral("TMYBOOK_GROUP_LIST")}}));
        } else {
            // A folder that takes no new files shows no message and leaves the file without either
            // index, though the article is still listed.
            QVERIFY(messages.isEmpty());
            QVERIFY(listIndexes().isEmpty());
        }
        QVERIFY(prompt.messages.isEmpty());
    }

    // Quitting while the indexes are being added (the window closed as the
    // quit command closes it) breaks the work off: the program ends with the
    // file sound, its rows as they were and neither index made; the next
    // start adds both and lists the articles.
    void quittingWhileAddingIndexesLeavesTheFileAsItWas()
    {
        MainWindowFixture fixture;
        const QString db = fixture.MakeSavedDatabaseFile(QStringLiteral("Folianta.mdb"));
        // Enough articles that making the indexes takes a good while after
        // it has begun.
        ExecDatabase(db,
                     {QStringLiteral("DROP INDEX TMYBOOK_GROUP_LIST"), QStringLiteral("DROP INDEX TMYBOOK_DATE_LIST"),
                      QStringLiteral("INSERT INTO TMYGROUP VALUES (0, '随笔', 0, -1)"),
                      QStringLiteral("INSERT INTO TMYGROUP VALUES (1, '杂记', 1, -1)"),
                      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000)"
                                     " INSERT INTO TMYBOOK SELECT i, '秋日 Title ' || i, 'Author ' || (i % 977),"
                                     " date('2025-01-01', '+' || (i % 3000) || ' days'), 'text', i,"
                                     " CASE WHEN i % 1000 = 0 THEN 0 ELSE 1 END FROM n")});
        const auto listIndexes = [&db] {
            return QueryDatabase(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"
                                                    " AND name IN ('TMYBOOK_GROUP_LIST', 'TMYBOOK_DATE_LIST')"
                                                    " ORDER BY name"));
        };
        // A snapshot of the row count and id sum, compared after the interrupted run to show that
        // no row was lost or added.
        const QList<QStringList> rows = QueryDatabase(db, QStringLiteral("SELECT count(*), sum(BOOK_ID) FROM TMYBOOK"));

        // Another connection that finds the file's write lock taken knows
        // that the program's worker has begun to make the indexes.
        sqlite3 *probe = nullptr;
        // A second connection on the same file, which the guard closes however the case ends.
        QCOMPARE(sqlite3_open_v2(db.toUtf8().constData(), &probe, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const auto closeProbe = qScopeGuard([probe] { sqlite3_close(probe); });
        // BEGIN IMMEDIATE fails while another connection holds the write lock, which shows that
        // the worker has started; when it succeeds, ROLLBACK releases the lock at once so the
        // probe never holds up the worker.
        const auto writerBusy = [probe] {
            if (sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                return true;
            sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        };
        {
            TScriptedPrompt prompt;
            TfrmFoliantaMain w;
            bool closedWhileBuilding = false;
            QTimer poll;
            // Once the worker holds the lock, polling stops and the quit command runs, closing the
            // window in the middle of building.
            connect(&poll, &QTimer::timeout, &w, [&] {
                if (!writerBusy())
                    return;
                poll.stop();
                closedWhileBuilding = true;
                QVERIFY(Find<TAction>(&w, "acFileQuit")->Execute());
            });
            // Polling every millisecond starts only when the building message appears, so the quit
            // cannot come before building has begun.
            connect(w.findChild<QStatusBar *>(QStringLiteral("sbText")), &QStatusBar::messageChanged, &w,
                    [&poll](const QString &message) {
                        if (message.startsWith(QStringLiteral("正在为文章列表和检索建立索引")))
                            poll.start(1);
                    });
            // The program's own loop: closing its last window ends it.
            QTimer tooLong;
            tooLong.setSingleShot(true);
            // If the program never ends, exec returns 1 after two minutes and the comparison below
            // fails instead of hanging.
            connect(&tooLong, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
            tooLong.start(120000);
            w.show();
            // exec returns 0 when closing the last window ends the loop.
            QCOMPARE(QCoreApplication::exec(), 0);
            QVERIFY(closedWhileBuilding);
            QVERIFY(!w.isVisible());
            QVERIFY(prompt.messages.isEmpty());
        }
        // With the window gone, the file must pass SQLite's integrity check, hold neither index
        // and keep its row count and id sum.
        QCOMPARE(QueryDatabase(db, QStringLiteral("PRAGMA integrity_check")),
                 (QList<QStringList>{{QStringLiteral("ok")}}));
        QCOMPARE(listIndexes(), QList<QStringList>());
        QCOMPARE(QueryDatabase(db, QStringLiteral("SELECT count(*), sum(BOOK_ID) FROM TMYBOOK")), rows);

        TScriptedPrompt prompt;
        TfrmFoliantaMain again;
        again.show();
        // Every thousandth generated article, 300 of the 300000, has 0 in its last column, and 300
        // is the count the reopened window must list; the longer timeout covers building both
        // indexes over all the rows.
        QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(&again, "pnlTitleCaption")->text(),
                                  QStringLiteral("当前类别下所有文章列表(300)"), 60000);
        QCOMPARE(listIndexes(),
                 (QList<QStringList>{{QStringLiteral("TMYBOOK_DATE_LIST")}, {QStringLiteral("TMYBOOK_GROUP_LIST")}}));
        QCOMPARE(QueryDatabase(db, QStringLiteral("PRAGMA integrity_check")),
                 (QList<QStringList>{{QStringLiteral("ok")}}));
        QVERIFY(prompt.messages.isEmpty());
    }

    void menusAndKeysAsDesigned()
    {
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        QStringList menus;
        // Each menu is written as its caption, a colon and its entries' object names, with - for a
        // separator, so order and grouping compare as one list.
        for (QAction *top : Find<QMenuBar>(&w, "ActionMainMenuBar1")->actions()) {
            QStringList entries;
            for (QAction *a : top->menu()->actions())
                entries << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
            menus << top->text() + QStringLiteral(": ") + entries.join(QLatin1Char(' '));
        }
        QCOMPARE(
            menus,
            (QStringList{
                QStringLiteral("文件(&F): acFileOpen acFileImport - acFileImportFolder acFileExport acFileBackup - "
                               "acFilePreview acFilePrint - acFileQuit"),
                QStringLiteral("编辑(&E): acEditFind acEditFullText acEditFullTextNext acEditFullTextPrior - "
                               "acEditNewMainFL acEditNewChildFL acEditModiFL acEditDelFL - "
                               "acEditNewPaper acEditModifyPaper acEditDelPaper acEditMoveBooks - SearchFind"),
                QStringLiteral("查看(&V): acViewLeft acViewTitle - acViewSetFont - acViewFull"),
                QStringLiteral("帮助(&H): acHelpTitle acHelpAbout")}));
        // Ctrl+Q is the key shown for the search command; ctrlQQuitsAlthoughSearchShowsIt checks
        // what the key does.
        QCOMPARE(Find<TAction>(&w, "acEditFind")->text(), QStringLiteral("检索数据(&Q)"));
        QCOMPARE(Find<TAction>(&w, "acEditFind")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        // The design's 26, the five organising commands and the full-text
        // search's three.
        QCOMPARE(Find<TActionList>(&w, "amManager")->Actions().size(), 34);
    }

    // Screen readers read a menu entry's caption as its name and its key as
    // its shortcut; the menus show the key beside the caption, and the key
    // runs its command once.
    void menuEntriesNamedWithoutTheirKeys()
    {
        MainWindowFixture fixture;
        fixture.MakeDatabase(true);
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        w.show();
        // Waits until the window is active, so the key press later goes to it.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *acFileOpen = Find<TAction>(&w, "acFileOpen");
        // Every command that sits in a menu-bar menu needs an accessible entry named by its
        // caption without & and whose accelerator is its shortcut text; commands in no menu are
        // skipped.
        for (TAction *a : Find<TActionList>(&w, "amManager")->Actions()) {
            if (QMenu *menu = menuOf(w, a)) {
                QAccessibleInterface *entry = menuEntry(menu, a);
                QVERIFY2(entry, qPrintable(a->objectName()));
                QCOMPARE(entry->text(QAccessible::Name), QString(a->Caption()).remove(u'&'));
                if (!a->ShortCut().isEmpty())
                    QCOMPARE(entry->text(QAccessible::Accelerator), a->ShortCut().toString());
            }
        }
        QCOMPARE(acFileOpen->text(), QStringLiteral("打开数据库(&O)..."));
        QCOMPARE(acFileOpen->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        // Context-menu entries carry their own keys the same way, shown too.
        auto *newArticle = w.findChild<QAction *>(QStringLiteral("A1"));
        QCOMPARE(newArticle->text(), QStringLiteral("新增文章(&A)"));
        QCOMPARE(newArticle->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QVERIFY(newArticle->isShortcutVisibleInContextMenu());

        int opened = 0;
        // The handler becomes a counter and the command is enabled, so one Ctrl+O on the tree must
        // run it exactly once, not once for each place the key is shown.
        acFileOpen->SetOnExecute([&] { ++opened; });
        acFileOpen->SetEnabled(true);
        press(Find<TTreeView>(&w, "tvLeft"), Qt::CTRL | Qt::Key_O);
        QCOMPARE(opened, 1);
    }

    // Tab walks the tree, the grid and the reading pane and round again,
    // Shift+Tab the other way; it leaves the grid at once, without moving
    // the current article.
    void tabWalksThePanes()
    {
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        // The extra article gives the grid two rows, so a Tab that moved the current row would
        // change BOOK_ID.
        auto w = OpenMainWindow(
            fixture.MakeDatabase(true),
            {QStringLiteral("INSERT INTO TMYBOOK VALUES (7, '第二篇', '林晓', '2020-01-01', '正文', 7, 0)")});
        auto *adsBook = Find<TADODataSet>(w.get(), "adsBook");
        auto *tree = w->findChild<QWidget *>(QStringLiteral("tvLeft"));
        auto *grid = w->findChild<QWidget *>(QStringLiteral("cgBook"));
        auto *pane = w->findChild<QWidget *>(QStringLiteral("dmPaperDetail"));
        // After opening, the tree holds focus.
        QTRY_COMPARE(QApplication::focusWidget(), tree);
        QCOMPARE(adsBook->RecordCount(), 2);
        const QString current = adsBook->FieldByName(QStringLiteral("BOOK_ID")).AsString();
        const auto walk = [](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key,
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            return QApplication::focusWidget();
        };
        // Forward, the order is tree, grid, pane and round again; backward from the grid it is
        // tree, pane, grid.
        for (QWidget *next : {grid, pane, tree, grid})
            QCOMPARE(walk(Qt::Key_Tab), next);
        for (QWidget *previous : {tree, pane, grid})
            QCOMPARE(walk(Qt::Key_Backtab), previous);
        // Tabbing into and out of the grid leaves its current row where it was.
        QCOMPARE(adsBook->FieldByName(QStringLiteral("BOOK_ID")).AsString(), current);
    }

    // The reading pane stays read-only but has a caret: Shift and the arrow
    // keys select part of the article, Ctrl+C copies it.
    void readingPaneSelectsByKeyboard()
    {
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        auto w = OpenMainWindow(fixture.MakeDatabase(true));
        auto *pane = w->findChild<TDBMemo *>(QStringLiteral("dmPaperDetail"));
        const QString text = pane->Text();
        QVERIFY(text.size() > 4);
        pane->setFocus();
        // Ctrl+Home puts the caret at the start, one Right passes the first character, and three
        // Shift+Right select characters 1 to 3.
        QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(pane, Qt::Key_Right);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(pane, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(pane->SelText(), text.mid(1, 3));
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), text.mid(1, 3));
        // Typing a letter and Backspace must leave the text as it was, since the pane is
        // read-only.
        QTest::keyClick(pane, Qt::Key_X);
        QTest::keyClick(pane, Qt::Key_Backspace);
        QVERIFY(pane->isReadOnly());
        QCOMPARE(pane->Text(), text);
    }

    // The panes are named for screen readers after their headers, the grid
    // with its count.
    void controlsAreNamed()
    {
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        auto w = OpenMainWindow(fixture.MakeDatabase(true));
        // The tree is named after its header, the grid after the title caption with its count of
        // 1, and the pane after its header.
        QCOMPARE(AccessibleTree::Name(w->findChild<QWidget *>(QStringLiteral("tvLeft"))), QStringLiteral("分类列表"));
        QCOMPARE(AccessibleTree::Name(w->findChild<QWidget *>(QStringLiteral("cgBook"))),
                 QStringLiteral("当前类别下所有文章列表(1)"));
        QCOMPARE(AccessibleTree::Name(w->findChild<QWidget *>(QStringLiteral("dmPaperDetail"))),
                 QStringLiteral("文章内容"));
        // The tree's one column, its header hidden, is the category list.
        QAccessibleInterface *tree = AccessibleTree::Of(w->findChild<QWidget *>(QStringLiteral("tvLeft")));
        // Only a column header the tree exposes is checked; a tree that exposes none passes.
        for (int i = 0; i < tree->childCount(); ++i)
            if (tree->child(i)->role() == QAccessible::ColumnHeader)
                QCOMPARE(tree->child(i)->text(QAccessible::Name), QStringLiteral("分类列表"));
    }

    // A command invoked while a modal window stands above the main window
    // (a screen reader can press any menu entry) waits; once the window is
    // closed, commands run again.
    void commandsWaitUnderAModalWindow()
    {
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        auto w = OpenMainWindow(fixture.MakeDatabase(true));
        // The About and Open entries are pressed as a screen reader would press them, through
        // their accessible press action.
        QAccessibleInterface *about =
            menuEntry(menuOf(*w, Find<TAction>(w.get(), "acHelpAbout")), Find<TAction>(w.get(), "acHelpAbout"));
        QAccessibleInterface *open =
            menuEntry(menuOf(*w, Find<TAction>(w.get(), "acFileOpen")), Find<TAction>(w.get(), "acFileOpen"));
        QVERIFY(about && open);
        const QString press = QAccessibleActionInterface::pressAction();
        // The first answer runs while the About box is open: with nested answerers given empty
        // answer lists for a second About box and for the connection dialog, it presses About and
        // Open again and runs acViewFull, whose Execute must return false; the second answer does
        // nothing.
        ModalDialogAnswerer<TfrmFoliantaAbout> answer({[&](TfrmFoliantaAbout *) {
                                                           ModalDialogAnswerer<TfrmFoliantaAbout> noSecondBox({});
                                                           ModalDialogAnswerer<TFrmConnEdit> noConnectionDialog({});
                                                           about->actionInterface()->doAction(press);
                                                           open->actionInterface()->doAction(press);
                                                           QVERIFY(!Find<TAction>(w.get(), "acViewFull")->Execute());
                                                       },
                                                       [](TfrmFoliantaAbout *) {}});
        about->actionInterface()->doAction(press);
        // Only one box opened and full view stayed off, so the commands pressed under it did not
        // run.
        QCOMPARE(answer.Opened(), 1);
        QVERIFY(!Find<TAction>(w.get(), "acViewFull")->Checked());
        // With the box closed, About opens again as the second opening.
        about->actionInterface()->doAction(press);
        QCOMPARE(answer.Opened(), 2);
    }

    // No two commands of the window share a picture; printing shows none
    // of the floppy disk that saving shows elsewhere.
    void commandPicturesOfTheirOwn()
    {
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        QHash<QString, QString> owners; // picture's bytes -> command
        const auto *commands = w.findChild<TActionList *>(QStringLiteral("amManager"));
        QVERIFY(commands);
        for (const QAction *command : commands->Actions()) {
            if (command->icon().isNull())
                continue;
            const QImage picture = command->icon().pixmap(16, 16).toImage();
            // The key is the picture's raw pixel bytes in base64, so two commands with identical
            // pictures collide, and the failure message names both.
            const QString key = QString::fromLatin1(
                QByteArray(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes()).toBase64());
            // Seeing the same command again under its own name still passes.
            QVERIFY2(!owners.contains(key) || owners[key] == command->objectName(),
                     qPrintable(owners[key] + QStringLiteral(" and ") + command->objectName()));
            owners.insert(key, command->objectName());
        }
        const auto *print = w.findChild<QAction *>(QStringLiteral("acFilePrint"));
        QVERIFY(print && !print->icon().isNull());
        // The print picture must differ from both of the style's standard floppy-disk pictures.
        for (const QStyle::StandardPixmap floppy : {QStyle::SP_DriveFDIcon, QStyle::SP_DialogSaveButton})
            QVERIFY(print->icon().pixmap(16, 16).toImage() != w.style()->standardIcon(floppy).pixmap(16, 16).toImage());
    }

    void importAndPrintStayDisabled()
    {
        MainWindowFixture fixture;
        fixture.MakeDatabase(true);
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        // Import and print stay disabled whichever way all actions are switched, and executing
        // print does nothing.
        for (bool state : {true, false, true}) {
            w.EnableAllActions(state);
            QVERIFY(!Find<TAction>(&w, "acFileImport")->isEnabled());
            QVERIFY(!Find<TAction>(&w, "acFilePrint")->isEnabled());
            QVERIFY(!Find<TAction>(&w, "acFilePrint")->Execute());
        }
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Ctrl+P on the tree neither closes the window nor raises any message.
        press(Find<TTreeView>(&w, "tvLeft"), Qt::CTRL | Qt::Key_P);
        QVERIFY(w.isVisible());
        QVERIFY(prompt.messages.isEmpty());
    }

    void ctrlQQuitsAlthoughSearchShowsIt()
    {
        MainWindowFixture fixture;
        fixture.MakeDatabase(true);
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        int searches = 0;
        // A counting handler on the search command shows whether Ctrl+Q ever reaches it.
        Find<TAction>(&w, "acEditFind")->SetOnExecute([&] { ++searches; });
        Find<TAction>(&w, "acEditFind")->SetEnabled(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Ctrl+Q from the reading pane closes the window, and the search handler never runs.
        press(Find<TDBMemo>(&w, "dmPaperDetail"), Qt::CTRL | Qt::Key_Q);
        QVERIFY(!w.isVisible());
        QCOMPARE(searches, 0);
    }

    void panesAndFullScreen()
    {
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        auto w = OpenMainWindow(fixture.MakeDatabase(true));
        auto *acViewLeft = Find<TAction>(w.get(), "acViewLeft");
        auto *acViewTitle = Find<TAction>(w.get(), "acViewTitle");
        auto *acViewFull = Find<TAction>(w.get(), "acViewFull");
        auto *pnlLeft = Find<QWidget>(w.get(), "pnlLeft");
        auto *pnlTitle = Find<QWidget>(w.get(), "pnlTitle");
        auto *dmPaperDetail = Find<TDBMemo>(w.get(), "dmPaperDetail");
        QVERIFY(acViewLeft->Checked() && acViewTitle->Checked() && !acViewFull->Checked());

        // Hiding the left pane hides its splitter as well and unchecks the command.
        QVERIFY(acViewLeft->Execute());
        QVERIFY(!pnlLeft->isVisible());
        QVERIFY(!w->findChild<QWidget *>(QStringLiteral("spLeft"))->isVisible());
        QVERIFY(!acViewLeft->Checked());

        // F12 from the reading pane turns full view on: the left and title panes hide and their
        // commands uncheck, while the pane, menu bar and status bar stay.
        press(dmPaperDetail, QKeyCombination(Qt::Key_F12));
        QVERIFY(acViewFull->Checked());
        QVERIFY(!pnlLeft->isVisible() && !pnlTitle->isVisible());
        QVERIFY(!acViewLeft->Checked() && !acViewTitle->Checked());
        QVERIFY(dmPaperDetail->isVisible() && w->menuBar()->isVisible()
                && Find<TStatusBar>(w.get(), "sbText")->isVisible());

        // A second F12 brings back both panes and both splitters and checks their commands again,
        // even the left pane that was hidden before full view.
        press(dmPaperDetail, QKeyCombination(Qt::Key_F12));
        QVERIFY(!acViewFull->Checked());
        QVERIFY(pnlLeft->isVisible() && pnlTitle->isVisible());
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("spLeft"))->isVisible());
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("spTitle"))->isVisible());
        QVERIFY(acViewLeft->Checked() && acViewTitle->Checked());
    }

    void windowState_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("maximised");
        // Only the exact text 1 maximises; a leading blank, another word or a missing value start
        // the window normal.
        QTest::newRow("1") << QStringLiteral("1") << true;
        QTest::newRow("0") << QStringLiteral("0") << false;
        QTest::newRow("missing") << QString() << false;
        QTest::newRow("blank 1") << QStringLiteral(" 1") << false;
        QTest::newRow("other") << QStringLiteral("yes") << false;
    }
    void windowState()
    {
        QFETCH(QString, stored);
        QFETCH(bool, maximised);
        MainWindowFixture fixture;
        fixture.MakeDatabase(false);
        TScriptedPrompt prompt;
        // A null value writes nothing, leaving the setting unset; it is written before the window
        // is made, so the window reads it at start.
        if (!stored.isNull())
            TdmFolianta(nullptr).WriteMainState(stored);
        auto w = std::make_unique<TfrmFoliantaMain>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->isMaximized(), maximised);
        // A normal start uses the design size of 668 by 484.
        if (!maximised)
            QCOMPARE(w->size(), QSize(668, 484));
        // Destroying the window stores 1 when maximised and 0 otherwise, so every case reads back
        // as one of the two.
        w.reset();
        QCOMPARE(TdmFolianta(nullptr).ReadMainState(), QString(maximised ? QStringLiteral("1") : QStringLiteral("0")));
    }

    void closingStoresTheState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("stored");
        QTest::newRow("maximised") << int(Qt::WindowMaximized) << QStringLiteral("1");
        QTest::newRow("normal") << int(Qt::WindowNoState) << QStringLiteral("0");
        // A minimised window is stored as not maximised.
        QTest::newRow("minimised") << int(Qt::WindowMinimized) << QStringLiteral("0");
    }
    void closingStoresTheState()
    {
        QFETCH(int, state);
        QFETCH(QString, stored);
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        {
            TfrmFoliantaMain w;
            w.show();
            w.setWindowState(Qt::WindowStates(state));
            // Quit closes the window, and leaving the block destroys it before the stored state is
            // read.
            QVERIFY(Find<TAction>(&w, "acFileQuit")->Execute());
        }
        QCOMPARE(TdmFolianta(nullptr).ReadMainState(), stored);
    }

    void errorInCommandIsDropped()
    {
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        auto w = OpenMainWindow(fixture.MakeDatabase(true));
        auto *acEditFind = Find<TAction>(w.get(), "acEditFind");
        bool afterThrow = false;
        acEditFind->SetOnExecute([&] {
            throw AppError(QStringLiteral("boom"));
            afterThrow = true;
        });
        acEditFind->SetEnabled(true);
        // Execute still reports that the command ran, and the thrown error brings up no message
        // box.
        QVERIFY(acEditFind->Execute());
        // Through the menu as well: the error ends the handler only.
        acEditFind->trigger();
        // Neither way resumed the handler after the throw or showed a message.
        QVERIFY(!afterThrow);
        QVERIFY(prompt.messages.isEmpty());
        // The program goes on: the next command works.
        press(Find<TDBMemo>(w.get(), "dmPaperDetail"), QKeyCombination(Qt::Key_F12));
        QVERIFY(Find<TAction>(w.get(), "acViewFull")->Checked());
    }

    void helpOpensReadmeBesideExecutable()
    {
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        QStringList opened;
        // The opener is replaced so the help target is only recorded, and it is reset once the
        // window has been destroyed.
        TShell::SetOpener([&](const QString &target) {
            opened << target;
            return true;
        });
        {
            TfrmFoliantaMain w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // F1 opens readme.txt in the executable's folder, once.
            press(Find<TTreeView>(&w, "tvLeft"), QKeyCombination(Qt::Key_F1));
        }
        TShell::SetOpener(nullptr);
        QCOMPARE(opened,
                 QStringList{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("readme.txt"))});
    }

    void readingFontSurvivesRestart()
    {
        MainWindowFixture fixture;
        fixture.MakeDatabase(true);
        TScriptedPrompt prompt;
        {
            TfrmFoliantaMain w;
            // The design font of the reading pane is Fixedsys.
            QCOMPARE(Find<TDBMemo>(&w, "dmPaperDetail")->font().family(), QStringLiteral("Fixedsys"));
            // Cancelled: nothing changes, nothing is stored.
            QVERIFY(Find<TAction>(&w, "acViewSetFont")->Execute());
            // The dialog opened once, preset with the current font; with no answer set it is
            // cancelled, and no font is stored.
            QCOMPARE(prompt.fontDialogs, 1);
            QCOMPARE(prompt.lastFontPreset.family(), QStringLiteral("Fixedsys"));
            QVERIFY(!Find<TdmFolianta>(&w, "dmFolianta")->LoadViewFont());

            QFont chosen(QStringLiteral("宋体"));
            chosen.setPointSize(12);
            // The next dialog answers with the chosen font, which is applied and saved.
            prompt.fontAnswer = chosen;
            QVERIFY(Find<TAction>(&w, "acViewSetFont")->Execute());
        }
        TdmFolianta dm(nullptr);
        // The choice is stored as four separate settings, read here by a new data module after the
        // window is gone; a second window then starts with that font.
        QCOMPARE(dm.ReadSetting(QStringLiteral("ViewFontCharset")), QStringLiteral("134"));
        QCOMPARE(dm.ReadSetting(QStringLiteral("ViewFontColor")), QStringLiteral("0"));
        QCOMPARE(dm.ReadSetting(QStringLiteral("ViewFontSize")), QStringLiteral("12"));
        QCOMPARE(dm.ReadSetting(QStringLiteral("ViewFontName")), QStringLiteral("宋体"));
        TfrmFoliantaMain again;
        QCOMPARE(Find<TDBMemo>(&again, "dmPaperDetail")->font().family(), QStringLiteral("宋体"));
        QCOMPARE(Find<TDBMemo>(&again, "dmPaperDetail")->font().pointSize(), 12);
    }

    void badStoredFontKeepsDesignFont()
    {
        MainWindowFixture fixture;
        fixture.MakeDatabase(true);
        TScriptedPrompt prompt;
        TdmFolianta dm(nullptr);
        // A complete font is saved, then its colour setting is overwritten with text that is not a
        // number.
        dm.SaveViewFont({134, 0, 12, QStringLiteral("宋体")});
        dm.WriteSetting(QStringLiteral("ViewFontColor"), QStringLiteral("red"));
        TfrmFoliantaMain w;
        // One bad value makes the window keep its design font, not the stored family, and the
        // window still starts normally.
        QCOMPARE(Find<TDBMemo>(&w, "dmPaperDetail")->font().family(), QStringLiteral("Fixedsys"));
        QCOMPARE(w.windowTitle(), QStringLiteral("墨川文章管理 2.0"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
