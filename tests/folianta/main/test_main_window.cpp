#include "DatabaseDamage.h"
#include "MainWindowFixture.h"
#include "TestBackend.h"
#include "TScriptedPrompt.h"

#include "folianta/main/TfrmFoliantaMain.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"
#include "platform/error/AppError.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TActionList.h"
#include "platform/ui/TDBMemo.h"
#include "platform/ui/TShell.h"
#include "platform/ui/TStatusBar.h"

#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include "platform/ui/TTreeView.h"
#include <QtTest>
#include <memory>
#include <optional>

namespace {

QStringList enabledCommands(TfrmFoliantaMain &w)
{
    QStringList names;
    for (TAction *a : w.amManager->Actions()) {
        a->Update();
        if (a->isEnabled())
            names << a->objectName();
    }
    return names;
}

void press(QWidget *target, QKeyCombination key)
{
    target->setFocus();
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // A database the program cannot read counts as none: the default is
    // tried after the warning, and it is the same file here.
    void startWithoutUsableDatabase_data()
    {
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
        if (!damage.isEmpty())
            ExecDatabase(fixture.MakeDatabase(true), damage);
        // Both failed connects leave a line in the log, with the reason.
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot connect to the database .*Folianta\\.mdb.*: .+")));
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(prompt.messages[0].text, QStringLiteral("不能连接到数据库!将使用系统默认数据库!"));
        QCOMPARE(prompt.messages[0].caption, QStringLiteral("警告"));
        QCOMPARE(prompt.messages[0].icon, TMsgIcon::Warning);
        QCOMPARE(prompt.messages[0].buttons, TMsgButtons::OK);
        QCOMPARE(prompt.messages[0].owner, &w);
        QVERIFY(!w.dmFolianta->adsGroup->Active());
        // The six always-available commands.
        QCOMPARE(enabledCommands(w), (QStringList{QStringLiteral("acFileOpen"), QStringLiteral("acFileQuit"), QStringLiteral("acViewLeft"), QStringLiteral("acViewTitle"),
                                                  QStringLiteral("acHelpTitle"), QStringLiteral("acHelpAbout")}));
        w.EnableAllActions(false);
        QCOMPARE(enabledCommands(w), (QStringList{QStringLiteral("acFileOpen"), QStringLiteral("acFileQuit"), QStringLiteral("acViewLeft"), QStringLiteral("acViewTitle"),
                                                  QStringLiteral("acHelpTitle"), QStringLiteral("acHelpAbout")}));
        QCOMPARE(w.windowTitle(), QStringLiteral("墨川文章管理 2.0"));
        QCOMPARE(w.pnlTitleCaption->text(), QStringLiteral("当前分类下所有文章"));
        QCOMPARE(w.dmFolianta->ReadSetting(QStringLiteral("ConnectionString")), TdmFolianta::DefaultConnectionString);
        QCOMPARE(w.tvLeft->model() ? w.tvLeft->model()->rowCount() : 0, 0);
    }

    void startOnDatabase()
    {
        MainWindowFixture fixture;
        fixture.MakeDatabase(true);
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        QVERIFY(prompt.messages.isEmpty());
        QVERIFY(w.dmFolianta->adsGroup->Active());
        QVERIFY(w.dmFolianta->adsBook->Active());
        const QStringList on = enabledCommands(w);
        for (const char *name : {"acViewSetFont", "acViewFull", "acFileQuit", "acHelpTitle"})
            QVERIFY2(on.contains(QLatin1String(name)), name);
        // Never: commands without a handler.
        for (const char *name : {"acFileImport", "acFilePrint"})
            QVERIFY2(!on.contains(QLatin1String(name)), name);
        QCOMPARE(w.sbText->PanelText(1), QStringLiteral("墨川文章管理II 2.0"));
        QCOMPARE(w.sbText->PanelText(2), QStringLiteral("欢迎使用墨川软件"));
        QCOMPARE(w.pnlTitleCaption->text(), QStringLiteral("当前类别下所有文章列表(0)"));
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
        ExecDatabase(db, {QStringLiteral("DROP INDEX TMYBOOK_GROUP_LIST"), QStringLiteral("DROP INDEX TMYBOOK_DATE_LIST"),
                          QStringLiteral("INSERT INTO TMYGROUP VALUES (0, '随笔', 0, -1)"),
                          QStringLiteral("INSERT INTO TMYBOOK VALUES (0, '秋日', '林晓', '2025-10-18', '桂花开了。', 0, 0)")});
        std::optional<DatabaseDamage> folder;
        if (!writableFolder) {
            folder.emplace(db, TDatabaseDamage::ReadOnlyFolder);
            if (!folder->Failure().isEmpty())
                QSKIP(qPrintable(folder->Failure()));
        }
        const auto listIndexes = [&db] {
            return QueryDatabase(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"
                                                    " AND name IN ('TMYBOOK_GROUP_LIST', 'TMYBOOK_DATE_LIST') ORDER BY name"));
        };
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        auto *statusBar = w.findChild<QStatusBar *>(QStringLiteral("sbText"));
        QVERIFY(statusBar);
        QStringList messages;
        bool inputWhileBuilding = true;
        QList<QStringList> indexesWhileBuilding;
        connect(statusBar, &QStatusBar::messageChanged, &w, [&](const QString &message) {
            messages << message;
            if (!message.isEmpty()) {
                inputWhileBuilding = w.centralWidget()->isEnabled() || w.menuBar()->isEnabled();
                indexesWhileBuilding = listIndexes();
            }
        });
        w.show();
        auto *caption = w.findChild<QLabel *>(QStringLiteral("pnlTitleCaption"));
        QTRY_COMPARE(caption->text(), QStringLiteral("当前类别下所有文章列表(1)"));
        QCOMPARE(w.findChild<QTableView *>(QStringLiteral("cgBook"))->model()->rowCount(), 1);
        QVERIFY(w.centralWidget()->isEnabled());
        QVERIFY(w.menuBar()->isEnabled());
        if (writableFolder) {
            QCOMPARE(messages, (QStringList{QStringLiteral("正在为文章列表和检索建立索引(每个数据库只需一次)，请稍候……"), QString()}));
            QVERIFY(!inputWhileBuilding);
            QVERIFY(indexesWhileBuilding.isEmpty());
            QCOMPARE(listIndexes(), (QList<QStringList>{{QStringLiteral("TMYBOOK_DATE_LIST")}, {QStringLiteral("TMYBOOK_GROUP_LIST")}}));
        } else {
            QVERIFY(messages.isEmpty());
            QVERIFY(listIndexes().isEmpty());
        }
        QVERIFY(prompt.messages.isEmpty());
    }

    void menusAndKeysAsDesigned()
    {
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        QStringList menus;
        for (QAction *top : w.ActionMainMenuBar1->actions()) {
            QStringList entries;
            for (QAction *a : top->menu()->actions())
                entries << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
            menus << top->text() + QStringLiteral(": ") + entries.join(QLatin1Char(' '));
        }
        QCOMPARE(menus, (QStringList{
                            QStringLiteral("文件(&F): acFileOpen acFileImport - acFilePreview acFilePrint - acFileQuit"),
                            QStringLiteral("编辑(&E): acEditFind - acEditNewMainFL acEditNewChildFL acEditModiFL acEditDelFL - "
                            "acEditNewPaper acEditModifyPaper acEditDelPaper - SearchFind"),
                            QStringLiteral("查看(&V): acViewLeft acViewTitle - acViewSetFont - acViewFull"),
                            QStringLiteral("帮助(&H): acHelpTitle acHelpAbout")}));
        QCOMPARE(w.acEditFind->text(), QStringLiteral("检索数据(&Q)\tCtrl+Q"));
        QCOMPARE(w.amManager->Actions().size(), 26);
    }

    void importAndPrintStayDisabled()
    {
        MainWindowFixture fixture;
        fixture.MakeDatabase(true);
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        for (bool state : {true, false, true}) {
            w.EnableAllActions(state);
            QVERIFY(!w.acFileImport->isEnabled());
            QVERIFY(!w.acFilePrint->isEnabled());
            QVERIFY(!w.acFilePrint->Execute());
        }
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        press(w.tvLeft, Qt::CTRL | Qt::Key_P);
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
        w.acEditFind->SetOnExecute([&] { ++searches; });
        w.acEditFind->SetEnabled(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        press(w.dmPaperDetail, Qt::CTRL | Qt::Key_Q);
        QVERIFY(!w.isVisible());
        QCOMPARE(searches, 0);
    }

    void panesAndFullScreen()
    {
        MainWindowFixture fixture;
        fixture.MakeDatabase(true);
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.acViewLeft->Checked() && w.acViewTitle->Checked() && !w.acViewFull->Checked());

        QVERIFY(w.acViewLeft->Execute());
        QVERIFY(!w.pnlLeft->isVisible());
        QVERIFY(!w.findChild<QWidget *>(QStringLiteral("spLeft"))->isVisible());
        QVERIFY(!w.acViewLeft->Checked());

        press(w.dmPaperDetail, QKeyCombination(Qt::Key_F12));
        QVERIFY(w.acViewFull->Checked());
        QVERIFY(!w.pnlLeft->isVisible() && !w.pnlTitle->isVisible());
        QVERIFY(!w.acViewLeft->Checked() && !w.acViewTitle->Checked());
        QVERIFY(w.dmPaperDetail->isVisible() && w.menuBar()->isVisible() && w.sbText->isVisible());

        press(w.dmPaperDetail, QKeyCombination(Qt::Key_F12));
        QVERIFY(!w.acViewFull->Checked());
        QVERIFY(w.pnlLeft->isVisible() && w.pnlTitle->isVisible());
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("spLeft"))->isVisible());
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("spTitle"))->isVisible());
        QVERIFY(w.acViewLeft->Checked() && w.acViewTitle->Checked());
    }

    void windowState_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("maximised");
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
        if (!stored.isNull())
            TdmFolianta(nullptr).WriteMainState(stored);
        auto w = std::make_unique<TfrmFoliantaMain>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->isMaximized(), maximised);
        if (!maximised)
            QCOMPARE(w->size(), QSize(668, 484));
        w.reset();
        QCOMPARE(TdmFolianta(nullptr).ReadMainState(), QString(maximised ? QStringLiteral("1") : QStringLiteral("0")));
    }

    void closingStoresTheState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("stored");
        QTest::newRow("maximised") << int(Qt::WindowMaximized) << QStringLiteral("1");
        QTest::newRow("normal") << int(Qt::WindowNoState) << QStringLiteral("0");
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
            QVERIFY(w.acFileQuit->Execute());
        }
        QCOMPARE(TdmFolianta(nullptr).ReadMainState(), stored);
    }

    void errorInCommandIsDropped()
    {
        MainWindowFixture fixture;
        fixture.MakeDatabase(true);
        TScriptedPrompt prompt;
        TfrmFoliantaMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool afterThrow = false;
        w.acEditFind->SetOnExecute([&] {
            throw AppError(QStringLiteral("boom"));
            afterThrow = true;
        });
        w.acEditFind->SetEnabled(true);
        QVERIFY(w.acEditFind->Execute());
        // Through the menu as well: the error ends the handler only.
        w.acEditFind->trigger();
        QVERIFY(!afterThrow);
        QVERIFY(prompt.messages.isEmpty());
        // The program goes on: the next command works.
        press(w.dmPaperDetail, QKeyCombination(Qt::Key_F12));
        QVERIFY(w.acViewFull->Checked());
    }

    void helpOpensReadmeBesideExecutable()
    {
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        QStringList opened;
        TShell::SetOpener([&](const QString &target) {
            opened << target;
            return true;
        });
        {
            TfrmFoliantaMain w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            press(w.tvLeft, QKeyCombination(Qt::Key_F1));
        }
        TShell::SetOpener(nullptr);
        QCOMPARE(opened, QStringList{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("readme.txt"))});
    }

    void readingFontSurvivesRestart()
    {
        MainWindowFixture fixture;
        fixture.MakeDatabase(true);
        TScriptedPrompt prompt;
        {
            TfrmFoliantaMain w;
            QCOMPARE(w.dmPaperDetail->font().family(), QStringLiteral("Fixedsys"));
            // Cancelled: nothing changes, nothing is stored.
            QVERIFY(w.acViewSetFont->Execute());
            QCOMPARE(prompt.fontDialogs, 1);
            QCOMPARE(prompt.lastFontPreset.family(), QStringLiteral("Fixedsys"));
            QVERIFY(!w.dmFolianta->LoadViewFont());

            QFont chosen(QStringLiteral("宋体"));
            chosen.setPointSize(12);
            prompt.fontAnswer = chosen;
            QVERIFY(w.acViewSetFont->Execute());
        }
        TdmFolianta dm(nullptr);
        QCOMPARE(dm.ReadSetting(QStringLiteral("ViewFontCharset")), QStringLiteral("134"));
        QCOMPARE(dm.ReadSetting(QStringLiteral("ViewFontColor")), QStringLiteral("0"));
        QCOMPARE(dm.ReadSetting(QStringLiteral("ViewFontSize")), QStringLiteral("12"));
        QCOMPARE(dm.ReadSetting(QStringLiteral("ViewFontName")), QStringLiteral("宋体"));
        TfrmFoliantaMain again;
        QCOMPARE(again.dmPaperDetail->font().family(), QStringLiteral("宋体"));
        QCOMPARE(again.dmPaperDetail->font().pointSize(), 12);
    }

    void badStoredFontKeepsDesignFont()
    {
        MainWindowFixture fixture;
        fixture.MakeDatabase(true);
        TScriptedPrompt prompt;
        TdmFolianta dm(nullptr);
        dm.SaveViewFont({134, 0, 12, QStringLiteral("宋体")});
        dm.WriteSetting(QStringLiteral("ViewFontColor"), QStringLiteral("red"));
        TfrmFoliantaMain w;
        QCOMPARE(w.dmPaperDetail->font().family(), QStringLiteral("Fixedsys"));
        QCOMPARE(w.windowTitle(), QStringLiteral("墨川文章管理 2.0"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
