/*
 * Drives the main article window end to end against a test database. Each case seeds categories
 * and articles with SQL through open(). It then works the grid, the actions, the keys and the
 * modal detail dialog as a user would, and checks the stored rows, the grid, the reading pane and
 * the count caption together. The dialog is modal, so each case lists its answers beforehand in an
 * AnswerArticleDialog, one step per showing, in order. Message boxes are answered from the
 * m_prompt queue, which also records each message shown. Several cases change or remove the
 * database behind the window to reach the conflict and failure paths.
 */
#include "ArticleWindowTest.h"
#include "Find.h"
#include "ModalDialogAnswerer.h"
#include "TestBackend.h"
#include "TypeText.h"

#include "folianta/main/TFrmFoliantaDetailEdit.h"
#include "folianta/main/TGroupTreeModel.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"
#include "platform/dbui/TDBEdit.h"
#include "platform/dbui/TDBGrid.h"
#include "platform/dbui/TDBGridModel.h"
#include "platform/dbui/TDBMemo.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TFindDialog.h"
#include "platform/ui/TSearchFind.h"
#include "platform/ui/TTreeView.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

using AnswerArticleDialog = ModalDialogAnswerer<TFrmFoliantaDetailEdit>;

// Presses OK as a user does, after asserting it is enabled: a click on a disabled button is
// ignored, so the dialog would stay open and the step would hang the command.
void confirm(TFrmFoliantaDetailEdit *d)
{
    QVERIFY(Find<QPushButton>(d, "btnOk")->isEnabled());
    QTest::mouseClick(Find<QPushButton>(d, "btnOk"), Qt::LeftButton);
}

} // namespace

class TestArticles : public ArticleWindowTest
{
    Q_OBJECT

    QStringList titlesInGrid(TfrmFoliantaMain &w)
    {
        // Reads the titles from column 0 of the grid model, in display order, so checks compare
        // what the user sees rather than the dataset's own order.
        const auto *list = Find<TDBGridModel>(&w, "cgBookDBTableView1");
        QStringList titles;
        for (int r = 0; r < list->rowCount(); ++r)
            titles << list->index(r, 0).data().toString();
        return titles;
    }
    // Opens the first article as a user does: a click on its row, then a
    // double-click.
    static void doubleClickFirstRow(TfrmFoliantaMain &w)
    {
        auto *grid = Find<TDBGrid>(&w, "cgBook");
        const QPoint firstRow = grid->visualRect(Find<TDBGridModel>(&w, "cgBookDBTableView1")->index(0, 0)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, firstRow);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, firstRow);
    }

private slots:
    // REQUIRE_BACKEND guards each case before SetUpCase; QtTest calls cleanup after every case,
    // pass or fail, so TearDownCase always pairs with it.
    void init()
    {
        REQUIRE_BACKEND();
        SetUpCase();
    }
    void cleanup() { TearDownCase(); }

    // Two new articles go into category 7, the only one seeded. The first is opened by Ctrl+N in
    // the grid and the second by running the action, so Opened() reaches 2. On an empty table the
    // id and order values start at 0 and rise by one, so the rows read 0/0 and 1/1, each dated
    // today in the yyyy-MM-dd form the query returns.
    void newArticlesGetIdsAndOrder()
    {
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (7,'Cat',7,-1)")});
        // Builds one dialog step per title: OK stays off with only a title typed and turns on once
        // the text is typed too.
        const auto fill = [](const QString &title) {
            return [title](TFrmFoliantaDetailEdit *d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("文章明细编辑"));
                QVERIFY(!Find<QPushButton>(d, "btnOk")->isEnabled());
                TypeText(Find<TDBEdit>(d, "dbeTitle"), title);
                QVERIFY(!Find<QPushButton>(d, "btnOk")->isEnabled());
                TypeText(Find<TDBMemo>(d, "dbeMemo"), QStringLiteral("正文"));
                confirm(d);
            };
        };
        AnswerArticleDialog answer({fill(QStringLiteral("第一篇")), fill(QStringLiteral("第二篇"))});
        // The Ctrl+N key goes to the focused grid, so focus is set before the key click.
        Find<TDBGrid>(w.get(), "cgBook")->setFocus();
        QTest::keyClick(Find<TDBGrid>(w.get(), "cgBook"), Qt::Key_N, Qt::ControlModifier);
        QVERIFY(Find<TAction>(w.get(), "acEditNewPaper")->Execute());
        QCOMPARE(answer.Opened(), 2);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT BOOK_ID, BOOK_ORDER, BOOK_GROUP, BOOK_NAME, BOOK_MEMO, "
                                                    "BOOK_DATE FROM TMYBOOK ORDER BY BOOK_ID")),
                 (QList<QStringList>{{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("7"),
                                      QStringLiteral("第一篇"), QStringLiteral("正文"), today},
                                     {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("7"),
                                      QStringLiteral("第二篇"), QStringLiteral("正文"), today}}));
        // The caption carries the number of listed articles; after both posts the dataset is back
        // to browsing rather than left in insert state.
        QCOMPARE(Find<QLabel>(w.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(2)"));
        QCOMPARE(Find<TADODataSet>(w.get(), "adsBook")->State(), TDataSetState::dsBrowse);
    }

    // Editing an existing article and then pressing Escape must leave the grid title, the reading
    // pane and the stored row as they were read. The first answerer lives in its own block, so it
    // is gone before a second one is set up for the new-article part.
    void cancelRestoresEveryView()
    {
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)"),
                       QStringLiteral("INSERT INTO TMYBOOK VALUES (5,'原题','作者甲','2024-02-03','原文',5,1)")});
        {
            AnswerArticleDialog answer({[](TFrmFoliantaDetailEdit *d) {
                auto *dbeTitle = Find<TDBEdit>(d, "dbeTitle");
                QCOMPARE(dbeTitle->text(), QStringLiteral("原题"));
                // OK starts enabled because the stored article already has both a title and a
                // text.
                QVERIFY(Find<QPushButton>(d, "btnOk")->isEnabled());
                TypeText(dbeTitle, QStringLiteral("改"));
                TypeText(Find<TDBMemo>(d, "dbeMemo"), QStringLiteral("改"));
                QVERIFY(Find<QPushButton>(d, "btnOk")->isEnabled());
                QTest::keyClick(d, Qt::Key_Escape);
                // Escape ends the dialog as a cancel; the step checks it is hidden before the
                // command goes on.
                QVERIFY(!d->isVisible());
            }});
            doubleClickFirstRow(*w);
            QCOMPARE(answer.Opened(), 1);
        }
        QCOMPARE(titlesInGrid(*w), QStringList{QStringLiteral("原题")});
        // The reading pane dmPaperDetail shows the current article's text, still the stored one
        // after the cancel.
        QCOMPARE(Find<TDBMemo>(w.get(), "dmPaperDetail")->toPlainText(), QStringLiteral("原文"));
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT BOOK_NAME, BOOK_MEMO FROM TMYBOOK")),
                 (QList<QStringList>{{QStringLiteral("原题"), QStringLiteral("原文")}}));

        // Cancelling a new article stores nothing and keeps the count.
        AnswerArticleDialog answer({[](TFrmFoliantaDetailEdit *d) {
            TypeText(Find<TDBEdit>(d, "dbeTitle"), QStringLiteral("新"));
            Find<QPushButton>(d, "btnCancel")->click();
        }});
        QVERIFY(Find<TAction>(w.get(), "acEditNewPaper")->Execute());
        QCOMPARE(answer.Opened(), 1);
        QCOMPARE(titlesInGrid(*w), QStringList{QStringLiteral("原题")});
        QCOMPARE(Find<QLabel>(w.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(1)"));
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT COUNT(*) FROM TMYBOOK")),
                 (QList<QStringList>{{QStringLiteral("1")}}));
    }

    // The actions are forced on with SetEnabled(true), so Execute reaches their handlers; these
    // must then do nothing by themselves on an empty list. Because the answerer takes no steps,
    // Opened() counts any dialog that shows.
    void nothingWithoutCategoryOrArticle()
    {
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)")});
        // The dialog runs modally, so one that opened has been answered by
        // the time the command returns.
        AnswerArticleDialog none({});
        // An empty list: modify and delete do nothing, also by double-click.
        QVERIFY(Find<TADODataSet>(w.get(), "adsBook")->IsEmpty());
        Find<TAction>(w.get(), "acEditModifyPaper")->SetEnabled(true);
        Find<TAction>(w.get(), "acEditModifyPaper")->Execute();
        // A double-click on empty grid space at (20,10) must not open the dialog either.
        QTest::mouseDClick(Find<TDBGrid>(w.get(), "cgBook")->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        Find<TAction>(w.get(), "acEditDelPaper")->SetEnabled(true);
        Find<TAction>(w.get(), "acEditDelPaper")->Execute();
        QCOMPARE(none.Opened(), 0);
        // Delete on an empty list asks nothing, so no message is recorded.
        QVERIFY(m_prompt->messages.isEmpty());

        // No category selected: new does nothing.
        Find<TTreeView>(w.get(), "tvLeft")->SetSelected(QModelIndex());
        // With the tree selection cleared there is no category for a new article, so New must
        // neither show the dialog nor insert a row.
        Find<TAction>(w.get(), "acEditNewPaper")->SetEnabled(true);
        Find<TAction>(w.get(), "acEditNewPaper")->Execute();
        QCOMPARE(none.Opened(), 0);
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT COUNT(*) FROM TMYBOOK")),
                 (QList<QStringList>{{QStringLiteral("0")}}));
    }

    // Two articles in category 1. The untitled one is dated later, so it lists first and is
    // current, and the prompt quotes its empty title between the brackets.
    void deleteAsksWithTheTitle()
    {
        auto w = open(
            {QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)"),
             QStringLiteral(
                 "INSERT INTO TMYBOOK VALUES (1,'','','2024-01-02','a',1,1), (2,'留下','','2024-01-01','b',2,1)")});
        auto *cgBook = Find<TDBGrid>(w.get(), "cgBook");
        QCOMPARE(titlesInGrid(*w), (QStringList{QStringLiteral(""), QStringLiteral("留下")}));
        // The first confirmation is answered Cancel, so both articles stay in the grid.
        m_prompt->answers.enqueue(TModalResult::mrCancel);
        cgBook->setFocus();
        QTest::keyClick(cgBook, Qt::Key_Delete);
        QCOMPARE(m_prompt->messages.size(), 1);
        QCOMPARE(m_prompt->messages[0].text, QStringLiteral("确定删除当前文章 [] 吗?"));
        QCOMPARE(m_prompt->messages[0].buttons, TMsgButtons::OKCancel);
        QCOMPARE(titlesInGrid(*w).size(), 2);

        // The second Delete has no queued answer, and the test expects the delete to go through.
        // The untitled article leaves the table, the grid and the count, and the reading pane
        // moves to the remaining article's text b.
        QTest::keyClick(cgBook, Qt::Key_Delete);
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT BOOK_NAME FROM TMYBOOK")),
                 (QList<QStringList>{{QStringLiteral("留下")}}));
        QCOMPARE(titlesInGrid(*w), QStringList{QStringLiteral("留下")});
        QCOMPARE(Find<TDBMemo>(w.get(), "dmPaperDetail")->toPlainText(), QStringLiteral("b"));
        QCOMPARE(Find<QLabel>(w.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(1)"));
    }

    // The list orders by date, newest first, and ties by the order column. The articles new and
    // same day share 2024-03-01 with orders 1 and 3, so they list ahead of old from 2023.
    void gridAndDataSetMoveTogether()
    {
        auto w =
            open({QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)"),
                  QStringLiteral(
                      "INSERT INTO TMYBOOK VALUES (1,'new','','2024-03-01','text one',1,1),"
                      "(2,'old','','2023-01-01','text two',2,1),(3,'same day','','2024-03-01','text three',3,1)")});
        auto *cgBook = Find<TDBGrid>(w.get(), "cgBook");
        QCOMPARE(titlesInGrid(*w),
                 (QStringList{QStringLiteral("new"), QStringLiteral("same day"), QStringLiteral("old")}));
        TADODataSet *books = Find<TADODataSet>(w.get(), "adsBook");
        // A click on the third row (row 2, column 1) moves the dataset. RecNo then reports 2, the
        // same index as the grid row, and the reading pane shows old's text.
        QTest::mouseClick(cgBook->viewport(), Qt::LeftButton, {},
                          cgBook->visualRect(Find<TDBGridModel>(w.get(), "cgBookDBTableView1")->index(2, 1)).center());
        QCOMPARE(books->RecNo(), 2);
        QCOMPARE(Find<TDBMemo>(w.get(), "dmPaperDetail")->toPlainText(), QStringLiteral("text two"));
        // Moving the dataset from code must move the grid's current row back to 0 in turn, and the
        // reading pane with it.
        books->First();
        QCOMPARE(cgBook->currentIndex().row(), 0);
        QCOMPARE(Find<TDBMemo>(w.get(), "dmPaperDetail")->toPlainText(), QStringLiteral("text one"));
        // The vertical header has text for row 0, so the grid shows a row label.
        QCOMPARE(Find<TDBGridModel>(w.get(), "cgBookDBTableView1")
                     ->headerData(0, Qt::Vertical, Qt::DisplayRole)
                     .toString()
                     .isEmpty(),
                 false);
    }

    // There is one article in each of two categories. Reopening adsBook with a query over the
    // whole table, newest first, lists both as a set of hits would. ShowBookCount then shows 2,
    // even though each category holds one.
    void countAfterAFillOfHits()
    {
        auto w =
            open({QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'A',1,-1),(2,'B',2,-1)"),
                  QStringLiteral(
                      "INSERT INTO TMYBOOK VALUES (1,'x','','2024-03-01','t',1,1),(2,'y','','2024-03-01','t',2,2)")});
        TADODataSet *books = Find<TADODataSet>(w.get(), "adsBook");
        books->Close();
        books->SetCommandText(QStringLiteral("SELECT * FROM TMYBOOK ORDER BY BOOK_DATE DESC, BOOK_ORDER"));
        books->Open();
        w->ShowBookCount();
        QCOMPARE(Find<QLabel>(w.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(2)"));
        // A new article goes to the selected category and joins the hits.
        AnswerArticleDialog answer({[](TFrmFoliantaDetailEdit *d) {
            TypeText(Find<TDBEdit>(d, "dbeTitle"), QStringLiteral("z"));
            TypeText(Find<TDBMemo>(d, "dbeMemo"), QStringLiteral("t"));
            confirm(d);
        }});
        // The new article is stored in category 1, and the caption rises to 3: the two hits plus
        // the added row.
        QVERIFY(Find<TAction>(w.get(), "acEditNewPaper")->Execute());
        QCOMPARE(answer.Opened(), 1);
        QCOMPARE(Find<QLabel>(w.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(3)"));
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT BOOK_GROUP FROM TMYBOOK WHERE BOOK_NAME='z'")),
                 (QList<QStringList>{{QStringLiteral("1")}}));
    }

    // The database file vanished while the program ran: the article is not
    // stored, the user is told why and what to do, and gets the dialog
    // back with what was typed.
    void failedPostKeepsWhatWasTyped()
    {
        // Skipped on a server backend, where there is no database file to remove.
        SKIP_ON_SERVER("a database file that vanished");
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)")});
        QString shownAgain;
        // The dialog comes back when its record could not be stored.
        AnswerArticleDialog answer({[&](TFrmFoliantaDetailEdit *d) {
                                        TypeText(Find<TDBEdit>(d, "dbeTitle"), QStringLiteral("珍贵的标题"));
                                        TypeText(Find<TDBMemo>(d, "dbeMemo"), QStringLiteral("很长的正文"));
                                        // The file is removed only after typing, while the record
                                        // is being inserted, so it is the post on OK that fails.
                                        QVERIFY(QFile::remove(m_db));
                                        confirm(d);
                                    },
                                    [&](TFrmFoliantaDetailEdit *d) {
                                        // The second showing records the title and text joined by
                                        // a bar, then cancels so the command can end.
                                        shownAgain = Find<TDBEdit>(d, "dbeTitle")->text() + QStringLiteral("|")
                                                     + Find<TDBMemo>(d, "dbeMemo")->toPlainText();
                                        Find<QPushButton>(d, "btnCancel")->click();
                                    }});
        // An ignored message that never arrives fails the case, so this also requires a warning
        // starting with article not saved to be logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^article not saved: .+")));
        QVERIFY(Find<TAction>(w.get(), "acEditNewPaper")->Execute());
        QCOMPARE(answer.Opened(), 2);
        QCOMPARE(shownAgain, QStringLiteral("珍贵的标题|很长的正文"));
        // The failure is reported in a single message.
        QCOMPARE(m_prompt->messages.size(), 1);
        const QString text = m_prompt->messages[0].text;
        // The message names the database path and what to check. After a blank line it gives
        // details holding at least four lowercase letters in a row, so the details are not empty.
        QVERIFY2(text.startsWith(QStringLiteral("文章未能保存。数据库文件 %1 已不存在").arg(m_db)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("请确认数据库文件存在并且可以写入")), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\n\n详细信息: .*[a-z]{4}"))), qPrintable(text));
        // After the final Cancel nothing was stored and the dataset is back to browsing.
        QCOMPARE(Find<TADODataSet>(w.get(), "adsBook")->State(), TDataSetState::dsBrowse);
        QVERIFY(Find<TADODataSet>(w.get(), "adsBook")->IsEmpty());
    }

    // Another program changed the article's title after the list was read:
    // OK stores nothing and asks; the user reads their version (shown in
    // the dialog), overwrites it (the title only: their author stays), or
    // goes on editing what was typed.
    void editChangedMeanwhile_data()
    {
        // Yes reads theirs and reopens the dialog showing it. No writes only the changed title, so
        // the author stays them. Cancel reopens the dialog with the typed title and the author as
        // first read, which was empty, and stores nothing.
        QTest::addColumn<TModalResult>("answer");
        QTest::addColumn<QString>("reopened"); // title|author the dialog comes back with; empty: it does not
        QTest::addColumn<QString>("stored");   // title|author afterwards
        QTest::newRow("read theirs") << TModalResult::mrYes << "theirs|them"
                                     << "theirs|them";
        QTest::newRow("overwrite") << TModalResult::mrNo << ""
                                   << "mine|them";
        QTest::newRow("go on editing") << TModalResult::mrCancel << "mine|"
                                       << "theirs|them";
    }
    void editChangedMeanwhile()
    {
        QFETCH(TModalResult, answer);
        QFETCH(QString, reopened);
        QFETCH(QString, stored);
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)"),
                       QStringLiteral("INSERT INTO TMYBOOK VALUES (1,'ours','','2024-01-02','text',1,1)")});
        // The change is made after the window has read the list, so the grid and dataset still
        // hold ours with no author when the edit starts.
        ExecDatabase(m_db,
                     {QStringLiteral("UPDATE TMYBOOK SET BOOK_NAME='theirs', BOOK_AUTOR='them' WHERE BOOK_ID=1")});
        // Reads a single-line field of the dialog by object name.
        const auto field = [](TFrmFoliantaDetailEdit *d, const char *name) {
            return d->findChild<QLineEdit *>(QString::fromLatin1(name))->text();
        };
        QString shownAgain;
        QWidget *dialog = nullptr;
        // The first showing replaces the title with mine and presses OK, which runs into the
        // changed row. The dialog pointer is kept to check who owns the question.
        QList<AnswerArticleDialog::Step> steps{[&dialog](TFrmFoliantaDetailEdit *d) {
            dialog = d;
            auto *title = d->findChild<QLineEdit *>(QStringLiteral("dbeTitle"));
            title->clear();
            TypeText(title, QStringLiteral("mine"));
            confirm(d);
        }};
        // A second step is added only for rows where the dialog should come back; it records the
        // title and author and presses nothing.
        if (!reopened.isEmpty())
            steps <<
                [&](TFrmFoliantaDetailEdit *d) { shownAgain = field(d, "dbeTitle") + u'|' + field(d, "dbeAutor"); };
        AnswerArticleDialog dialogs(steps);
        // The single queued answer goes to the conflict question.
        m_prompt->answers << answer;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^article not saved: .+别人已经修改了它")));
        QVERIFY(w->findChild<TAction *>(QStringLiteral("acEditModifyPaper"))->Execute());
        dialogs.Finish();
        QCOMPARE(shownAgain, reopened);
        QCOMPARE(m_prompt->messages.size(), 1);
        QVERIFY2(m_prompt->messages[0].text.startsWith(
                     QStringLiteral("别人在您编辑期间修改了这篇文章，您的修改还没有保存。")),
                 qPrintable(m_prompt->messages[0].text));
        QCOMPARE(m_prompt->messages[0].buttons, TMsgButtons::YesNoCancel);
        QCOMPARE(m_prompt->messages[0].owner, dialog); // asked over the dialog
        // The stored row is joined as title|author to compare with the row's expected value.
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT BOOK_NAME, BOOK_AUTOR FROM TMYBOOK")).value(0).join(u'|'),
                 stored);
        // Every answer leaves the dataset browsing.
        QCOMPARE(w->findChild<TADODataSet *>(QStringLiteral("adsBook"))->State(), TDataSetState::dsBrowse);
        // The grid shows what is stored, or what was read before.
        QCOMPARE(titlesInGrid(*w),
                 QStringList{answer == TModalResult::mrCancel ? QStringLiteral("ours") : stored.section(u'|', 0, 0)});
    }

    // Another program deleted the article being edited: OK offers to store
    // what was typed as a new article, which the list then holds.
    void editDeletedMeanwhile()
    {
        // Article 4 is deleted behind the window after the list was read; article 7 makes the next
        // id 8.
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)"),
                       QStringLiteral("INSERT INTO TMYBOOK VALUES (4,'ours','me','2024-01-02','text',4,1),"
                                      " (7,'other','','2024-01-01','x',7,1)")});
        ExecDatabase(m_db, {QStringLiteral("DELETE FROM TMYBOOK WHERE BOOK_ID=4")});
        // TypeText inserts at the start of the memo, so the stored text becomes the typed part
        // followed by text.
        AnswerArticleDialog dialogs({[](TFrmFoliantaDetailEdit *d) {
            TypeText(d->findChild<QPlainTextEdit *>(QStringLiteral("dbeMemo")), QStringLiteral(" 补充"));
            confirm(d);
        }});
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^article not saved: .+别人已经删除了它")));
        QVERIFY(w->findChild<TAction *>(QStringLiteral("acEditModifyPaper"))->Execute());
        dialogs.Finish();
        // The question offers OK and Cancel. No answer is queued, and the test expects the edit to
        // be stored as a new row.
        QCOMPARE(m_prompt->messages.size(), 1);
        QVERIFY2(m_prompt->messages[0].text.startsWith(
                     QStringLiteral("别人在您编辑期间删除了这篇文章，您的修改还没有保存。")),
                 qPrintable(m_prompt->messages[0].text));
        QCOMPARE(m_prompt->messages[0].buttons, TMsgButtons::OKCancel);
        // The new row takes id 8 and order 8, after 7. It keeps the author, date and category of
        // the deleted article 4, along with the edited text.
        QCOMPARE(QueryDatabase(m_db,
                               QStringLiteral(
                                   "SELECT BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_MEMO, BOOK_ORDER, BOOK_GROUP"
                                   " FROM TMYBOOK ORDER BY BOOK_ID")),
                 (QList<QStringList>{
                     {QStringLiteral("7"), QStringLiteral("other"), QString(), QStringLiteral("2024-01-01"),
                      QStringLiteral("x"), QStringLiteral("7"), QStringLiteral("1")},
                     {QStringLiteral("8"), QStringLiteral("ours"), QStringLiteral("me"), QStringLiteral("2024-01-02"),
                      QStringLiteral(" 补充text"), QStringLiteral("8"), QStringLiteral("1")}}));
        // The list then holds both articles, and the caption count is 2.
        QCOMPARE(titlesInGrid(*w), (QStringList{QStringLiteral("other"), QStringLiteral("ours")}));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("pnlTitleCaption"))->text(),
                 QStringLiteral("当前类别下所有文章列表(2)"));
    }

    // Deleting an article another program changed or deleted since the
    // list was read.
    void deleteChangedMeanwhile_data()
    {
        // meanwhile is the SQL run behind the window after the list was read. A changed article
        // leads to a question: Yes re-reads and keeps the article, No deletes it anyway, and
        // Cancel keeps it. An article already deleted gets only a notice, and the list drops it.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<TModalResult>("answer");
        QTest::addColumn<QString>("question"); // the start of the second message
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("grid");
        const QString changed = QStringLiteral("UPDATE TMYBOOK SET BOOK_MEMO='their text' WHERE BOOK_ID=1");
        const QString asked = QStringLiteral("别人在此期间修改了这篇文章，它还没有删除。");
        QTest::newRow("read theirs") << changed << TModalResult::mrYes << asked << QStringList{QStringLiteral("ours")}
                                     << QStringList{QStringLiteral("ours")};
        QTest::newRow("delete all the same")
            << changed << TModalResult::mrNo << asked << QStringList() << QStringList();
        QTest::newRow("keep it") << changed << TModalResult::mrCancel << asked << QStringList{QStringLiteral("ours")}
                                 << QStringList{QStringLiteral("ours")};
        QTest::newRow("deleted already") << QStringLiteral("DELETE FROM TMYBOOK WHERE BOOK_ID=1") << TModalResult::mrOk
                                         << QStringLiteral("这篇文章已经被别人删除了。") << QStringList()
                                         << QStringList();
    }
    void deleteChangedMeanwhile()
    {
        QFETCH(QString, meanwhile);
        QFETCH(TModalResult, answer);
        QFETCH(QString, question);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, grid);
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)"),
                       QStringLiteral("INSERT INTO TMYBOOK VALUES (1,'ours','','2024-01-02','text',1,1)")});
        ExecDatabase(m_db, {meanwhile});
        // The first answer confirms the usual delete question; the second goes to the conflict
        // question or the notice that follows.
        m_prompt->answers << TModalResult::mrOk << answer;
        // Every row must log a warning matching this pattern, or the case fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^article not deleted: .+别人已经")));
        auto *gridView = w->findChild<QWidget *>(QStringLiteral("cgBook"));
        gridView->setFocus();
        QTest::keyClick(gridView, Qt::Key_Delete);
        QCOMPARE(m_prompt->messages.size(), 2);
        QVERIFY2(m_prompt->messages[1].text.startsWith(question), qPrintable(m_prompt->messages[1].text));
        // The stored titles are flattened into one list to compare with stored.
        QStringList titles;
        for (const QStringList &row : QueryDatabase(m_db, QStringLiteral("SELECT BOOK_NAME FROM TMYBOOK")))
            titles << row;
        QCOMPARE(titles, stored);
        QCOMPARE(titlesInGrid(*w), grid);
        // The caption count follows the grid, 1 or 0.
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("pnlTitleCaption"))->text(),
                 QStringLiteral("当前类别下所有文章列表(%1)").arg(grid.size()));
        // Read again, the reading pane shows their text.
        if (answer == TModalResult::mrYes)
            QCOMPARE(w->findChild<QPlainTextEdit *>(QStringLiteral("dmPaperDetail"))->toPlainText(),
                     QStringLiteral("their text"));
    }

    // The first article of an empty category can be opened, changed and
    // deleted at once, by the grid's keys and by double-click.
    void commandsFollowAddsAndDeletes()
    {
        // The first article of an empty category; modify starts disabled because there is nothing
        // to edit.
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)")});
        auto *cgBook = Find<TDBGrid>(w.get(), "cgBook");
        auto *acEditModifyPaper = Find<TAction>(w.get(), "acEditModifyPaper");
        QVERIFY(!acEditModifyPaper->isEnabled());
        {
            AnswerArticleDialog answer({[](TFrmFoliantaDetailEdit *d) {
                TypeText(Find<TDBEdit>(d, "dbeTitle"), QStringLiteral("第一篇"));
                TypeText(Find<TDBMemo>(d, "dbeMemo"), QStringLiteral("正文"));
                confirm(d);
            }});
            cgBook->setFocus();
            QTest::keyClick(cgBook, Qt::Key_N, Qt::ControlModifier);
            QCOMPARE(answer.Opened(), 1);
        }
        QCOMPARE(titlesInGrid(*w), QStringList{QStringLiteral("第一篇")});

        const auto cancel = [](TFrmFoliantaDetailEdit *d) { Find<QPushButton>(d, "btnCancel")->click(); };
        // Two Cancel steps, one for the double-click and one for Ctrl+M; each must open the
        // article just added.
        AnswerArticleDialog answer({cancel, cancel});
        doubleClickFirstRow(*w);
        QCOMPARE(answer.Opened(), 1);
        QTest::keyClick(cgBook, Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(answer.Opened(), 2);

        // Delete asks with the title. No answer is queued, and the test expects the delete to go
        // through. Afterwards the list is empty and both modify and delete are off again.
        QTest::keyClick(cgBook, Qt::Key_Delete);
        QCOMPARE(m_prompt->messages.size(), 1);
        QCOMPARE(m_prompt->messages[0].text, QStringLiteral("确定删除当前文章 [第一篇] 吗?"));
        QVERIFY(titlesInGrid(*w).isEmpty());
        QVERIFY(!acEditModifyPaper->isEnabled());
        QVERIFY(!Find<TAction>(w.get(), "acEditDelPaper")->isEnabled());
    }

    void failedDeleteSaysWhy()
    {
        // Skipped on a server backend, since the case removes the database file.
        SKIP_ON_SERVER("a database file that vanished");
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)"),
                       QStringLiteral("INSERT INTO TMYBOOK VALUES (1,'留下','','2024-01-02','a',1,1)")});
        // The file is removed before Delete, so the confirmation still shows and the delete itself
        // fails.
        QVERIFY(QFile::remove(m_db));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^article not deleted: .+")));
        Find<TDBGrid>(w.get(), "cgBook")->setFocus();
        QTest::keyClick(Find<TDBGrid>(w.get(), "cgBook"), Qt::Key_Delete);
        // Two messages: first the confirmation, then the failure, which names the path and is
        // owned by the main window. The article stays listed and the count stays 1.
        QCOMPARE(m_prompt->messages.size(), 2);
        QVERIFY2(
            m_prompt->messages[1].text.startsWith(QStringLiteral("文章未能删除。数据库文件 %1 已不存在").arg(m_db)),
            qPrintable(m_prompt->messages[1].text));
        QCOMPARE(m_prompt->messages[1].owner, w.get());
        QCOMPARE(titlesInGrid(*w), QStringList{QStringLiteral("留下")});
        QCOMPARE(Find<QLabel>(w.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(1)"));
    }

    void findPresetFromReadingPane()
    {
        // The memo holds two blanks before beta, and a line of two blanks between CRLF breaks
        // after gamma.
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)"),
                       QStringLiteral(
                           "INSERT INTO TMYBOOK VALUES (1,'t','','2024-03-01','alpha  beta gamma\r\n  \r\nend',1,1)")});
        auto *dmPaperDetail = Find<TDBMemo>(w.get(), "dmPaperDetail");
        TFindDialog *find = Find<TSearchFind>(w.get(), "SearchFind")->FindDialog();
        // A previous search text, which the first preset must replace.
        find->SetFindText(QStringLiteral("before"));
        QTextCursor cursor = dmPaperDetail->textCursor();
        cursor.setPosition(5);
        cursor.setPosition(12, QTextCursor::KeepAnchor); // "  beta "
        dmPaperDetail->setTextCursor(cursor);
        dmPaperDetail->setFocus();
        // Ctrl+F in the reading pane presets the find text with the selection exactly, blanks
        // kept.
        QTest::keyClick(dmPaperDetail, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(find->FindText(), QStringLiteral("  beta "));

        // Only blanks and line breaks: the previous text stays.
        cursor.setPosition(17);
        cursor.setPosition(21, QTextCursor::KeepAnchor); // line break, two blanks, line break
        dmPaperDetail->setTextCursor(cursor);
        dmPaperDetail->setFocus();
        // Running the SearchFind action applies the same rule as Ctrl+F, so the earlier preset
        // stays.
        QVERIFY(Find<TSearchFind>(w.get(), "SearchFind")->Execute());
        QCOMPARE(find->FindText(), QStringLiteral("  beta "));
        find->close();
    }
};

int main(int argc, char **argv)
{
    // Runs TestArticles under a QApplication through RunOnBothBackends; cases that need a database
    // file skip themselves on the server backend.
    return RunOnBothBackends<QApplication, TestArticles>(argc, argv);
}
#include "test_articles.moc"
