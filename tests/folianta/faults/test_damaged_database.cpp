/*
 * Checks, for each of three kinds of damage to a database file the main window has open and each
 * of eight commands, that the command fails without a crash or a partial write, and that a later
 * start warns and falls back to the default database. commandsFailCleanly_data crosses the damages
 * with the commands. commandsFailCleanly opens the window on a seeded file and selects a category.
 * It then damages the file inside a scope, runs one command through RunCommand and reopens the
 * window. Dialog input is scripted as ModalDialogAnswerer step lists, and the checks read the
 * messages collected by TScriptedPrompt in the order they were shown.
 */
#include "DatabaseDamage.h"
#include "Find.h"
#include "MainWindowFixture.h"
#include "ModalDialogAnswerer.h"
#include "OpenMainWindow.h"
#include "TScriptedPrompt.h"
#include "TestBackend.h"
#include "TypeText.h"

#include "folianta/dialogs/TFrmConnEdit.h"
#include "folianta/dialogs/TFrmFoliantaFind.h"
#include "folianta/main/TFrmFoliantaDetailEdit.h"
#include "folianta/main/TFrmFoliantaFlEdit.h"
#include "folianta/main/TGroupTreeModel.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"
#include "platform/dbui/TDBEdit.h"
#include "platform/dbui/TDBGridModel.h"
#include "platform/dbui/TDBMemo.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TTreeView.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// One member per user command a row exercises; RunCommand maps each to the action it executes and
// to the outcome it expects.
enum class Command {
    NewArticle,
    EditArticle,
    DeleteArticle,
    NewCategory,
    RenameCategory,
    DeleteCategory,
    Search,
    OpenDatabase
};

// Rows of the working file, passed to OpenMainWindow: category 0 holds no article, category 1
// holds article 1.
const QStringList kSeed = {
    QStringLiteral("INSERT INTO TMYGROUP VALUES (0,'空分类',0,-1),(1,'有文章',1,-1)"),
    QStringLiteral("INSERT INTO TMYBOOK VALUES (1,'原来的标题','作者','2024-01-02','原来的正文',1,1)"),
};
// What the file must still hold after the read-only case, in the column order of the SELECTs that
// read it back.
const QList<QStringList> kGroups = {{QStringLiteral("0"), QStringLiteral("空分类")},
                                    {QStringLiteral("1"), QStringLiteral("有文章")}};
const QList<QStringList> kBooks = {{QStringLiteral("1"), QStringLiteral("原来的标题"), QStringLiteral("原来的正文")}};

// Display names of the top-level rows of the category tree model, in model order, compared against
// the two seeded categories or the default database's single one.
QStringList TopCategories(const TfrmFoliantaMain &w)
{
    QStringList names;
    for (int row = 0; row < Find<TGroupTreeModel>(&w, "tvLeftNodes")->rowCount(); ++row)
        names << Find<TGroupTreeModel>(&w, "tvLeftNodes")->index(row, 0).data().toString();
    return names;
}

// Types into the article dialog and confirms; then records what the dialog
// offers when it comes back, and cancels.
struct ArticleInput {
    QString offeredAgain;
    // The first step answers the dialog the command opens; the second answers the dialog shown
    // again after the save fails.
    QList<ModalDialogAnswerer<TFrmFoliantaDetailEdit>::Step> Steps()
    {
        return {[](TFrmFoliantaDetailEdit *d) {
                    auto *dbeTitle = Find<TDBEdit>(d, "dbeTitle");
                    auto *dbeMemo = Find<TDBMemo>(d, "dbeMemo");
                    // Selecting all first makes the typed text replace the seeded title and text
                    // instead of being inserted into them.
                    dbeTitle->selectAll();
                    dbeMemo->selectAll();
                    TypeText(dbeTitle, QStringLiteral("新写的标题"));
                    TypeText(dbeMemo, QStringLiteral("新写的正文"));
                    // OK must be enabled once both fields hold text, or the click would do nothing
                    // and the save would never be tried.
                    QVERIFY(Find<QPushButton>(d, "btnOk")->isEnabled());
                    QTest::mouseClick(Find<QPushButton>(d, "btnOk"), Qt::LeftButton);
                },
                [this](TFrmFoliantaDetailEdit *d) {
                    // Title and text are joined with '|' so that one comparison in RunCommand
                    // checks that both typed values came back.
                    offeredAgain =
                        Find<TDBEdit>(d, "dbeTitle")->text() + u'|' + Find<TDBMemo>(d, "dbeMemo")->toPlainText();
                    // Cancelling, not confirming, so the scripted steps end after the second
                    // dialog.
                    Find<QPushButton>(d, "btnCancel")->click();
                }};
    }
};

struct CategoryInput {
    QString offeredAgain;
    QList<ModalDialogAnswerer<TFrmFoliantaFlEdit>::Step> Steps()
    {
        return {[](TFrmFoliantaFlEdit *d) {
                    auto *leCurrentName = Find<QLineEdit>(d, "leCurrentName");
                    // Clearing first matters for a rename, where the field opens with the
                    // category's current name.
                    leCurrentName->clear();
                    TypeText(leCurrentName, QStringLiteral("新的名字"));
                    // Return in the name field is the confirm path exercised here, where the
                    // article dialog uses a click on OK.
                    QTest::keyClick(leCurrentName, Qt::Key_Return);
                },
                [this](TFrmFoliantaFlEdit *d) {
                    offeredAgain = Find<QLineEdit>(d, "leCurrentName")->text();
                    Find<QPushButton>(d, "btnCancel")->click();
                }};
    }
};

} // namespace

// The database file is deleted, made read-only or overwritten with garbage
// while the main window has it open. Every command then fails cleanly: a
// write says why and offers what was typed again, a read ends the command
// quietly (the list stays as it was or is emptied), nothing crashes; the
// file is left as it was, and the next connect reports it and falls back
// to the default database.
class TestDamagedDatabase : public QObject
{
    Q_OBJECT

private slots:
    // Three damages times eight commands give 24 rows, named like "garbage, search".
    void commandsFailCleanly_data()
    {
        QTest::addColumn<TDatabaseDamage>("damage");
        QTest::addColumn<Command>("command");
        const QList<QPair<const char *, TDatabaseDamage>> damages = {{"deleted", TDatabaseDamage::Deleted},
                                                                     {"read-only", TDatabaseDamage::ReadOnly},
                                                                     {"garbage", TDatabaseDamage::Garbage}};
        const QList<QPair<const char *, Command>> commands = {{"new article", Command::NewArticle},
                                                              {"edit article", Command::EditArticle},
                                                              {"delete article", Command::DeleteArticle},
                                                              {"new category", Command::NewCategory},
                                                              {"rename category", Command::RenameCategory},
                                                              {"delete category", Command::DeleteCategory},
                                                              {"search", Command::Search},
                                                              {"open database", Command::OpenDatabase}};
        for (const auto &[damageName, damage] : damages)
            for (const auto &[commandName, command] : commands)
                QTest::addRow("%s, %s", damageName, commandName) << damage << command;
    }

    void commandsFailCleanly()
    {
        QFETCH(TDatabaseDamage, damage);
        QFETCH(Command, command);
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        // The default database gets one distinctive category, so a fallback shows in the tree as
        // exactly that name.
        ExecDatabase(fixture.MakeDatabase(),
                     {QStringLiteral("INSERT INTO TMYGROUP VALUES (0,'默认数据库的分类',0,-1)")});
        const QString db = fixture.MakeSavedDatabaseFile(QStringLiteral("work/work.mdb"));
        auto w = OpenMainWindow(db, kSeed);
        QCOMPARE(TopCategories(*w), (QStringList{QStringLiteral("空分类"), QStringLiteral("有文章")}));
        // Deleting a category runs on the empty category 0; every other command runs on category 1
        // with its one article, hence a record count of 0 or 1.
        const bool onArticles = command != Command::DeleteCategory;
        Find<TTreeView>(w.get(), "tvLeft")
            ->SetSelected(Find<TGroupTreeModel>(w.get(), "tvLeftNodes")->index(onArticles ? 1 : 0, 0));
        QCOMPARE(Find<TADODataSet>(w.get(), "adsBook")->RecordCount(), onArticles ? 1 : 0);
        {
            // The damage is made while the window keeps the file open.
            DatabaseDamage damaged(db, damage);
            // A damage that cannot be made here skips the row instead of failing it.
            if (!damaged.Failure().isEmpty())
                QSKIP(qPrintable(damaged.Failure()));
            RunCommand(*w, prompt, damage, command);
            // QVERIFY and QCOMPARE inside RunCommand return only from RunCommand, so its failure
            // has to be checked here to stop the row.
            if (QTest::currentTestFailed())
                return;

            // Opening a database already reconnects inside the command, so only the other commands
            // check the next start.
            if (command != Command::OpenDatabase) {
                // The next start connects again: the warning, then the default.
                w.reset();
                // Messages left by the command are dropped, so the single expected message is the
                // connect warning.
                prompt.messages.clear();
                // ignoreMessage also requires the warning: the row fails if it is never logged.
                QTest::ignoreMessage(
                    QtWarningMsg, QRegularExpression(QStringLiteral("^cannot connect to the database .*work\\.mdb")));
                w = OpenMainWindow(db);
                QCOMPARE(prompt.messages.size(), 1);
                QCOMPARE(prompt.messages[0].text, QStringLiteral("不能连接到数据库!将使用系统默认数据库!"));
                QCOMPARE(prompt.messages[0].caption, QStringLiteral("警告"));
                QCOMPARE(TopCategories(*w), QStringList{QStringLiteral("默认数据库的分类")});
            }
        }
        // Writable again, the file holds what it held: no write got half way.
        if (damage == TDatabaseDamage::ReadOnly) {
            // Only a read-only file can still be read for its content; integrity_check must answer
            // with the single row "ok".
            QCOMPARE(QueryDatabase(db, QStringLiteral("PRAGMA integrity_check")),
                     (QList<QStringList>{{QStringLiteral("ok")}}));
            QCOMPARE(QueryDatabase(db, QStringLiteral("SELECT GROUP_ID, GROUP_NAME FROM TMYGROUP ORDER BY GROUP_ID")),
                     kGroups);
            QCOMPARE(QueryDatabase(db, QStringLiteral("SELECT BOOK_ID, BOOK_NAME, BOOK_MEMO FROM TMYBOOK")), kBooks);
        }
    }

private:
    // Runs one command on the damaged file and checks its outcome. Article and category dialogs
    // must report the failure and offer the typed input again. Deletes report the failure as their
    // second message. Search must show no message. Opening a database must warn and fall back.
    static void RunCommand(TfrmFoliantaMain &w, TScriptedPrompt &prompt, TDatabaseDamage damage, Command command)
    {
        // Checks that the message at index is the latest one, begins with what, carries the
        // details separator, and is owned by the window exactly when owner is the window; nullptr
        // stands for any other owner.
        const auto failureSaid = [&prompt, &w](int index, const QString &what, QWidget *owner) {
            QVERIFY2(prompt.messages.size() == index + 1, qPrintable(QString::number(prompt.messages.size())));
            QVERIFY2(prompt.messages[index].text.startsWith(what), qPrintable(prompt.messages[index].text));
            QVERIFY(prompt.messages[index].text.contains(QStringLiteral("\n\n详细信息: ")));
            QCOMPARE(prompt.messages[index].owner == &w, owner == &w);
        };
        // The article grid's model, looked up once; its rows show what the list offers after each
        // command.
        const auto *list = Find<TDBGridModel>(&w, "cgBookDBTableView1");
        switch (command) {
        case Command::NewArticle:
        case Command::EditArticle: {
            ArticleInput input;
            ModalDialogAnswerer<TFrmFoliantaDetailEdit> answer(input.Steps());
            QVERIFY((command == Command::NewArticle ? Find<TAction>(&w, "acEditNewPaper")
                                                    : Find<TAction>(&w, "acEditModifyPaper"))
                        ->Execute());
            answer.Finish();
            QCOMPARE(input.offeredAgain, QStringLiteral("新写的标题|新写的正文"));
            failureSaid(0, QStringLiteral("文章未能保存。"), nullptr);
            // Browse mode means the failed append or edit was not left pending in the data set.
            QCOMPARE(Find<TADODataSet>(&w, "adsBook")->State(), TDataSetState::dsBrowse);
            QCOMPARE(list->rowCount(), 1);
            // Column 0 of the grid is the title, so the list still shows the article as it was
            // before the failed save.
            QCOMPARE(list->index(0, 0).data().toString(), QStringLiteral("原来的标题"));
            break;
        }
        case Command::DeleteArticle:
            QVERIFY(Find<TAction>(&w, "acEditDelPaper")->Execute());
            // Index 1: the failure is the second message, after the one the delete shows first.
            failureSaid(1, QStringLiteral("文章未能删除。"), &w);
            QCOMPARE(list->rowCount(), 1);
            break;
        case Command::NewCategory:
        case Command::RenameCategory: {
            CategoryInput input;
            ModalDialogAnswerer<TFrmFoliantaFlEdit> answer(input.Steps());
            QVERIFY((command == Command::NewCategory ? Find<TAction>(&w, "acEditNewMainFL")
                                                     : Find<TAction>(&w, "acEditModiFL"))
                        ->Execute());
            answer.Finish();
            QCOMPARE(input.offeredAgain, QStringLiteral("新的名字"));
            failureSaid(0, QStringLiteral("分类未能保存。"), nullptr);
            QCOMPARE(TopCategories(w), (QStringList{QStringLiteral("空分类"), QStringLiteral("有文章")}));
            break;
        }
        case Command::DeleteCategory:
            QVERIFY(Find<TAction>(&w, "acEditDelFL")->Execute());
            failureSaid(1, QStringLiteral("分类未能删除。"), &w);
            QCOMPARE(TopCategories(w), (QStringList{QStringLiteral("空分类"), QStringLiteral("有文章")}));
            break;
        case Command::Search: {
            ModalDialogAnswerer<TFrmFoliantaFind> answer({[](TFrmFoliantaFind *d) {
                TypeText(Find<QLineEdit>(d, "edNr"), QStringLiteral("原来"));
                QTest::mouseClick(Find<QPushButton>(d, "btnQuery"), Qt::LeftButton);
            }});
            // Only a garbage file makes the search log a dropped error; the row requires that
            // warning.
            if (damage == TDatabaseDamage::Garbage)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error dropped: ")));
            QVERIFY(Find<TAction>(&w, "acEditFind")->Execute());
            answer.Finish();
            // A failed read shows no message box: the search ends quietly.
            QCOMPARE(prompt.messages.size(), 0);
            // A file deleted or made read-only still answers through the
            // open connection; garbage ends the search and empties the list.
            const bool readable = damage != TDatabaseDamage::Garbage;
            QCOMPARE(Find<TADODataSet>(&w, "adsBook")->Active(), readable);
            QCOMPARE(list->rowCount(), readable ? 1 : 0);
            break;
        }
        case Command::OpenDatabase: {
            ModalDialogAnswerer<TFrmConnEdit> answer({[](TFrmConnEdit *d) {
                Find<QLineEdit>(d, "ConnectionString")
                    ->setText(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=work/work.mdb"));
                QTest::mouseClick(Find<QPushButton>(d, "OkButton"), Qt::LeftButton);
            }});
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^cannot connect to the database .*work\\.mdb")));
            QVERIFY(Find<TAction>(&w, "acFileOpen")->Execute());
            answer.Finish();
            // The open command warns once with its own text, which differs from the start-up
            // warning, and the tree then shows the default database.
            QCOMPARE(prompt.messages.size(), 1);
            QCOMPARE(prompt.messages[0].text, QStringLiteral("不能连接到数据库!请重新设置数据连接!"));
            QCOMPARE(prompt.messages[0].caption, QStringLiteral("警告"));
            QCOMPARE(TopCategories(w), QStringList{QStringLiteral("默认数据库的分类")});
            // New category stays enabled, so the window remains usable on the fallback database.
            QVERIFY(Find<TAction>(&w, "acEditNewMainFL")->isEnabled());
            break;
        }
        }
    }
};

// QTEST_MAIN, not the GUI-less form, because the test drives widgets and modal dialogs.
QTEST_MAIN(TestDamagedDatabase)
#include "test_damaged_database.moc"
