/*
 * Tests article search at three levels: the mapping from the dialog's choices to a TSearchKind and
 * its column, TdmFolianta::SearchBooks against seeded rows, and the TFrmFoliantaFind dialog
 * together with the main window's find command. ArticleWindowTest supplies the per-case database
 * m_db, which init seeds with kSeed. ModalDialogAnswerer answers each opening of the dialog with
 * the next callback in its list, and Opened() counts the openings. main runs the whole class once
 * per backend through RunOnBothBackends; tests branch or skip with OnServer and SKIP_ON_SERVER
 * where a file-only case does not apply.
 */
#include "AccessibleTree.h"
#include "ArticleWindowTest.h"
#include "Find.h"
#include "ModalDialogAnswerer.h"
#include "TestBackend.h"
#include "TypeText.h"

#include "folianta/dialogs/TFrmFoliantaFind.h"
#include "folianta/main/TGroupTreeModel.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "folianta/store/TSearchKind.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"
#include "platform/dbui/TDBGrid.h"
#include "platform/dbui/TDBGridModel.h"
#include "platform/dbui/TDBMemo.h"
#include "platform/error/AppError.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TStatusBar.h"
#include "platform/ui/TTreeView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>

namespace {

// Categories 1 (with child 2) and 3; titles and authors to search.
const QStringList kSeed = {
    QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'甲',1,-1), (2,'乙',2,1), (3,'丙',3,-1)"),
    QStringLiteral("INSERT INTO TMYBOOK VALUES"
                   " (0,'数据库管理','王工','2024-01-03','t0',0,1),"
                   " (1,'Äpfel und Birnen','Müller','2024-01-02','t1',1,3),"
                   " (2,'管理学','Ａｎｎａ','2024-01-04','t2',2,2),"
                   " (3,'O''Neil \"说\" 100%','王工','2023-05-01','t3',3,1),"
                   " (4,NULL,'无名','2023-05-02','t4',4,1),"
                   " (5,1234,'ΣΟΦΙΑ','2023-05-03','t5',5,3),"
                   " (6,'a_b','x','2023-05-04','t6',6,1),"
                   " (7,'','x','2023-05-05','t7',7,1)"),
};

using AnswerFind = ModalDialogAnswerer<TFrmFoliantaFind>;

// Reads BOOK_ID as text for each row in the data set's current order; joined with commas it gives
// strings such as "2,0".
QStringList ids(TADODataSet *books)
{
    QStringList found;
    for (int row = 0; row < books->RecordCount(); ++row)
        found << books->TextAt(row, books->FieldIndex(QStringLiteral("BOOK_ID")));
    return found;
}

} // namespace

class TestSearch : public ArticleWindowTest
{
    Q_OBJECT

private slots:
    // The seed rows go in after SetUpCase has created this case's database.
    void init()
    {
        REQUIRE_BACKEND();
        SetUpCase();
        ExecDatabase(m_db, kSeed);
    }
    void cleanup() { TearDownCase(); }

    // scope 0 is all categories and 1 the current one. The expected kind values are 1 and 0 for
    // title, 5 and 4 for author.
    void kinds_data()
    {
        QTest::addColumn<bool>("byTitle");
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("inCategory");
        QTest::newRow("title, all") << true << 0 << 1 << "BOOK_NAME" << false;
        QTest::newRow("title, current") << true << 1 << 0 << "BOOK_NAME" << true;
        QTest::newRow("author, all") << false << 0 << 5 << "BOOK_AUTOR" << false;
        QTest::newRow("author, current") << false << 1 << 4 << "BOOK_AUTOR" << true;
    }
    // Checks that SearchKindOf, SearchColumn and SearchesInCategory agree for each combination.
    void kinds()
    {
        QFETCH(bool, byTitle);
        QFETCH(int, scope);
        QFETCH(int, kind);
        const TSearchKind found = SearchKindOf(byTitle, scope);
        QCOMPARE(int(found), kind);
        QTEST(SearchColumn(found), "column");
        QTEST(SearchesInCategory(found), "inCategory");
    }

    // Each kind and text against the seeded rows, in the list's order
    // (newest first); category 1 is searched where a kind is restricted.
    void searchBooks_data()
    {
        QTest::addColumn<TSearchKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");
        // Newest first by date: book 2 (2024-01-04) comes before book 0 (2024-01-03).
        QTest::newRow("title, all") << TSearchKind::Title << "管理"
                                    << "2,0";
        // Book 2 lies in category 2, a child of category 1, so the restricted kind leaves it out.
        QTest::newRow("title, category only, not its child") << TSearchKind::TitleInCategory << "管理"
                                                             << "0";
        QTest::newRow("author, all") << TSearchKind::Author << "王工"
                                     << "0,3";
        // The only matching author's book is in category 3, not category 1.
        QTest::newRow("author, category") << TSearchKind::AuthorInCategory << "Müller"
                                          << "";
        // Case folding has to cover non-Latin scripts; the lower-case query finds the upper-case
        // author of book 5.
        QTest::newRow("author, other scripts' case") << TSearchKind::Author << "σοφια"
                                                     << "5";
        // Full-width lower case matches the full-width upper-case author of book 2.
        QTest::newRow("author, full width") << TSearchKind::Author << "ａｎｎａ"
                                            << "2";
        QTest::newRow("title, umlaut case") << TSearchKind::Title << "äPFEL"
                                            << "1";
        // The text is not trimmed, so the leading blank must match as well.
        QTest::newRow("leading blank counts") << TSearchKind::Title << " 数据库"
                                              << "";
        // The apostrophe and quotes are matched literally and do not break the query.
        QTest::newRow("apostrophe and quotes") << TSearchKind::Title << "O'Neil \"说\""
                                               << "3";
        QTest::newRow("% any run") << TSearchKind::Title << "数%理"
                                   << "0";
        // The NULL title of book 4 never matches, but the empty title of book 7 does. The order
        // follows the dates: 2, 0, 1, then 7, 6, 5, 3 from 2023.
        QTest::newRow("% alone: every title that is not null") << TSearchKind::Title << "%"
                                                               << "2,0,1,7,6,5,3";
        // _ needs one character, so the empty title of book 7 drops out too.
        QTest::newRow("_ alone: every title not empty") << TSearchKind::Title << "_"
                                                        << "2,0,1,6,5,3";
        QTest::newRow("_ one character") << TSearchKind::Title << "a_b"
                                         << "6";
        // The numeric title 1234 is matched as text.
        QTest::newRow("number in a title column") << TSearchKind::Title << "23"
                                                  << "5";
        QTest::newRow("no hit") << TSearchKind::Title << "不存在"
                                << "";
        // Unusual input must give no hits and no exception.
        QTest::newRow("control characters") << TSearchKind::Title << QString::fromUtf8("\x01\x02\t\n") << "";
        QTest::newRow("unpaired surrogate")
            << TSearchKind::Title << QString(QChar(0xD800)) + QStringLiteral("管理") << "";
        QTest::newRow("10,000 characters") << TSearchKind::Title << QString(10000, u'管') << "";
        // A long run of % matches the same rows as a single %.
        QTest::newRow("10,000 percent signs") << TSearchKind::Title << QString(10000, u'%') << "2,0,1,7,6,5,3";
    }
    // Uses a data module of its own, connected through the saved setting, with "1" as the current
    // category.
    void searchBooks()
    {
        QFETCH(TSearchKind, kind);
        QFETCH(QString, text);
        QFETCH(QString, found);
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        dm.SearchBooks(kind, text, QStringLiteral("1"));
        // The list is open even when nothing matches.
        QVERIFY(dm.Books()->Active());
        QCOMPARE(ids(dm.Books()).join(u','), found);
    }

    // A search that cannot run shows the category's own list; when that
    // cannot be read either, the error goes to the caller.
    void failingSearchFallsBack()
    {
        // The column goes after the connect, which checks the columns it reads.
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        ExecDatabase(m_db,
                     {QStringLiteral("DROP INDEX TMYBOOK_GROUP_LIST"), QStringLiteral("DROP INDEX TMYBOOK_DATE_LIST"),
                      QStringLiteral("ALTER TABLE TMYBOOK DROP COLUMN BOOK_AUTOR")});
        // The author search fails without its column, so the list falls back to category 3: book 1
        // (2024-01-02), then book 5 (2023-05-03).
        dm.SearchBooks(TSearchKind::Author, QStringLiteral("王工"), QStringLiteral("3"));
        QCOMPARE(ids(dm.Books()), (QStringList{QStringLiteral("1"), QStringLiteral("5")}));

        // The file is overwritten with something that is no database; the
        // server's table goes.
        dm.OpenBookList(QStringLiteral("1"));
        if (OnServer()) {
            ExecDatabase(m_db, {QStringLiteral("DROP TABLE TMYBOOK")});
        } else {
            QFile file(m_db);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, 'x'));
        }
        // Both the search and the fallback list fail, so AppError reaches the caller.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 dm.SearchBooks(TSearchKind::Title, QStringLiteral("管理"), QStringLiteral("1")));
        QVERIFY(!dm.Books()->Active());
    }

    void dialogStateAndChoices()
    {
        TFrmFoliantaFind dialog(nullptr);
        auto *edNr = Find<QLineEdit>(&dialog, "edNr");
        auto *btnQuery = Find<QPushButton>(&dialog, "btnQuery");
        QCOMPARE(dialog.windowTitle(), QStringLiteral("文章检索..."));
        // Minimum and maximum equal to the size keep the dialog from being resized.
        QCOMPARE(dialog.size(), QSize(407, 110));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(Find<QLabel>(&dialog, "lbNr")->text(), QStringLiteral("查找内容(&F):"));
        QCOMPARE(Find<QGroupBox>(&dialog, "rgFw")->title(), QStringLiteral("范围"));
        QCOMPARE(Find<QRadioButton>(&dialog, "rgFw0")->text(), QStringLiteral("全部分类(&F)"));
        QCOMPARE(Find<QRadioButton>(&dialog, "rgFw1")->text(), QStringLiteral("当前分类(&V)"));
        QVERIFY(edNr->text().isEmpty());
        QVERIFY(Find<QCheckBox>(&dialog, "cbBt")->isChecked() && !Find<QCheckBox>(&dialog, "cbAutor")->isChecked());
        QCOMPARE(dialog.ItemIndex(), 0);
        // The query button starts disabled but is the default button, so Return triggers it once
        // it is enabled.
        QVERIFY(!btnQuery->isEnabled() && btnQuery->isDefault());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Blank texts keep "检索(&Q)" off and Enter does nothing.
        TypeText(edNr, QStringLiteral(" \t "));
        QVERIFY(!btnQuery->isEnabled());
        QTest::keyClick(edNr, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        // One visible character enables the query, and Return then accepts the dialog.
        TypeText(edNr, QStringLiteral("x"));
        QVERIFY(btnQuery->isEnabled());
        QTest::keyClick(edNr, Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // The boxes always hold opposite states, whatever changes one: a click,
    // Space, a screen reader's toggle, the program itself.
    void boxesStayOpposite_data()
    {
        // The four ways a box can change; "program" calls setChecked directly, with no user input.
        QTest::addColumn<QString>("how");
        for (const char *how : {"click", "space", "toggle", "program"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void boxesStayOpposite()
    {
        QFETCH(QString, how);
        TFrmFoliantaFind dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *title = dialog.findChild<QCheckBox *>(QStringLiteral("cbBt"));
        auto *author = dialog.findChild<QCheckBox *>(QStringLiteral("cbAutor"));
        // Each step flips one box, including twice in a row on the same box, and the pair is
        // checked after every step.
        for (QCheckBox *box : {title, title, author, author, title}) {
            const bool was = box->isChecked();
            if (how == QLatin1String("click")) {
                QTest::mouseClick(box, Qt::LeftButton);
            } else if (how == QLatin1String("space")) {
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
            } else if (how == QLatin1String("toggle")) {
                QVERIFY(AccessibleTree::DoAction(box, QAccessibleActionInterface::toggleAction()));
            } else {
                box->setChecked(!was);
            }
            // QTRY_COMPARE waits in case the change arrives only after events are processed.
            QTRY_COMPARE(box->isChecked(), !was);
            QCOMPARE(author->isChecked(), !title->isChecked());
        }
    }

    // Three Execute calls use the three callbacks in order. Category 甲, id 1, is selected when the
    // window opens.
    void commandListsTheHits()
    {
        auto w = OpenMainWindow(m_db);
        auto *acEditFind = Find<TAction>(w.get(), "acEditFind");
        TTreeView *tree = Find<TTreeView>(w.get(), "tvLeft");
        QCOMPARE(tree->Selected().data().toString(), QStringLiteral("甲"));
        const QString status = Find<TStatusBar>(w.get(), "sbText")->PanelText(0);
        AnswerFind answer({
            [](TFrmFoliantaFind *d) {
                // "王" is only part of the author's name; the match is partial.
                TypeText(Find<QLineEdit>(d, "edNr"), QStringLiteral("王"));
                // Clicking the author box also clears the title box, so the search is by author in
                // the current category.
                QTest::mouseClick(Find<QCheckBox>(d, "cbAutor"), Qt::LeftButton);
                Find<QRadioButton>(d, "rgFw1")->click();
                QTest::keyClick(Find<QLineEdit>(d, "edNr"), Qt::Key_Return);
            },
            // Cancel leaves the hits as they are; a fresh dialog opens each time.
            [](TFrmFoliantaFind *d) {
                auto *edNr = Find<QLineEdit>(d, "edNr");
                QVERIFY(edNr->text().isEmpty() && Find<QCheckBox>(d, "cbBt")->isChecked() && d->ItemIndex() == 0);
                TypeText(edNr, QStringLiteral("管理"));
                QTest::keyClick(edNr, Qt::Key_Escape);
            },
            // Hits that are none leave no article command enabled.
            [](TFrmFoliantaFind *d) {
                TypeText(Find<QLineEdit>(d, "edNr"), QStringLiteral("不存在"));
                QTest::mouseClick(Find<QPushButton>(d, "btnQuery"), Qt::LeftButton);
            },
        });
        QVERIFY(acEditFind->Execute());
        // Books 0 and 3, newest first. The grid, the count in the caption and the memo follow the
        // first hit; the tree selection and the status panel stay unchanged.
        QCOMPARE(ids(Find<TADODataSet>(w.get(), "adsBook")), (QStringList{QStringLiteral("0"), QStringLiteral("3")}));
        QCOMPARE(Find<TDBGridModel>(w.get(), "cgBookDBTableView1")->rowCount(), 2);
        QCOMPARE(Find<QLabel>(w.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(2)"));
        QCOMPARE(Find<TDBMemo>(w.get(), "dmPaperDetail")->toPlainText(), QStringLiteral("t0"));
        QCOMPARE(tree->Selected().data().toString(), QStringLiteral("甲"));
        QCOMPARE(Find<TStatusBar>(w.get(), "sbText")->PanelText(0), status);

        QVERIFY(acEditFind->Execute());
        // Two openings show that the cancelled second dialog ran and left the two hits in place.
        QCOMPARE(answer.Opened(), 2);
        QCOMPARE(Find<TDBGridModel>(w.get(), "cgBookDBTableView1")->rowCount(), 2);

        QVERIFY(acEditFind->Execute());
        QCOMPARE(Find<QLabel>(w.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(0)"));
        // With no rows, the commands that act on the current article are disabled.
        QVERIFY(!Find<TAction>(w.get(), "acEditModifyPaper")->isEnabled()
                && !Find<TAction>(w.get(), "acEditDelPaper")->isEnabled());
    }

    // Deleted while open, the file still answers through the open
    // connection; damaged, the search ends at the program-wide handler.
    void searchOnALostFileEndsQuietly()
    {
        // File backend only: a file is removed and then overwritten.
        SKIP_ON_SERVER("a database file that vanished");
        auto w = OpenMainWindow(m_db);
        const auto search = [](TFrmFoliantaFind *d) {
            TypeText(Find<QLineEdit>(d, "edNr"), QStringLiteral("管理"));
            QTest::mouseClick(Find<QPushButton>(d, "btnQuery"), Qt::LeftButton);
        };
        AnswerFind answer({search, search});
        // The file is removed while the window holds its connection open, and the title search
        // across all categories still finds books 2 and 0.
        QVERIFY(QFile::remove(m_db));
        QVERIFY(Find<TAction>(w.get(), "acEditFind")->Execute());
        QCOMPARE(ids(Find<TADODataSet>(w.get(), "adsBook")), (QStringList{QStringLiteral("2"), QStringLiteral("0")}));

        w.reset();

        // A fresh database and window for the damaged-file case.
        m_fixture->MakeDatabase();
        w = OpenMainWindow(m_db, kSeed);
        {
            QFile file(m_db);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, 'x'));
        }
        // The return value is not checked, because the failure ends at the program-wide handler.
        Find<TAction>(w.get(), "acEditFind")->Execute();
        QCOMPARE(answer.Opened(), 2);
        // The failed search leaves the list closed and the grid empty.
        QVERIFY(!Find<TADODataSet>(w.get(), "adsBook")->Active());
        QCOMPARE(Find<TDBGridModel>(w.get(), "cgBookDBTableView1")->rowCount(), 0);
    }

    void noCategoryNoSearch()
    {
        // With no categories the tree has no selection.
        ExecDatabase(m_db, {QStringLiteral("DELETE FROM TMYGROUP")});
        auto w = OpenMainWindow(m_db);
        QVERIFY(!Find<TTreeView>(w.get(), "tvLeft")->Selected().isValid());
        // The caption is preset so that the check below shows the command rewrote it.
        Find<QLabel>(w.get(), "pnlTitleCaption")->setText(QStringLiteral("stale"));
        AnswerFind answer({[](TFrmFoliantaFind *d) {
            TypeText(Find<QLineEdit>(d, "edNr"), QStringLiteral("管理"));
            QTest::mouseClick(Find<QPushButton>(d, "btnQuery"), Qt::LeftButton);
        }});
        // The command still opens the dialog, and the search shows an empty list with count 0.
        QVERIFY(Find<TAction>(w.get(), "acEditFind")->Execute());
        QCOMPARE(Find<TDBGridModel>(w.get(), "cgBookDBTableView1")->rowCount(), 0);
        QCOMPARE(Find<QLabel>(w.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(0)"));
    }
};

int main(int argc, char **argv)
{
    // Runs the class once per backend under a QApplication, since the tests need widgets.
    return RunOnBothBackends<QApplication, TestSearch>(argc, argv);
}
#include "test_search.moc"
