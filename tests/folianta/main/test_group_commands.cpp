/*
 * Exercises the main window's category commands against a real database: building the tree from
 * TMYGROUP rows, creating, renaming and deleting categories from keys, the menu bar and the tree's
 * popup menu, the depth limit, collapse and expand, and what happens when a save fails or another
 * program changed the rows meanwhile. Each case opens a window on freshly seeded rows through
 * open(), with m_db and m_prompt coming from ArticleWindowTest. It drives the window with key
 * clicks or triggered actions and answers each category dialog with an AnswerCategoryDialog step.
 * Prompts are answered from m_prompt's queue, and every message they show is recorded there.
 * Results are checked twice: in the stored rows through groups() and in the tree through shape().
 */
#include "ArticleWindowTest.h"
#include "Find.h"
#include "ModalDialogAnswerer.h"
#include "TestBackend.h"
#include "TypeText.h"

#include "folianta/main/TFrmFoliantaFlEdit.h"
#include "folianta/main/TGroupTreeModel.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"
#include "platform/dbui/TDBGridModel.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TMenuItem.h"
#include "platform/ui/TPopupMenu.h"
#include "platform/ui/TStatusBar.h"
#include "platform/ui/TTreeView.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <memory>

namespace {

// Flattens TMYGROUP, ordered by id, into "id:name:order:parent" per row, joined by spaces; a row
// (2,'A1',2,0) reads "2:A1:2:0", and an empty table gives an empty string, which the last-category
// delete relies on.
QString groups(const QString &file)
{
    QStringList rows;
    for (const QStringList &row : QueryDatabase(
             file,
             QStringLiteral("SELECT GROUP_ID, GROUP_NAME, GROUP_ORDER, GROUP_PARENT FROM TMYGROUP ORDER BY GROUP_ID")))
        rows << row.join(QLatin1Char(':'));
    return rows.join(QLatin1Char(' '));
}

// The rows of the tree, top to bottom with every node, as "level:caption".
QString shape(const TfrmFoliantaMain &w)
{
    // Nodes are walked by tree index, so collapsed children are listed too; the child-creation
    // case sees "1:A1" under a collapsed A.
    QStringList nodes;
    const TGroupTree &tree = Find<TGroupTreeModel>(&w, "tvLeftNodes")->tree();
    for (int i = 0; i < tree.Count(); ++i) {
        const TGroupTree::Node *n = tree.GetNodeFromIndex(i);
        nodes << QStringLiteral("%1:%2").arg(n->level()).arg(n->caption());
    }
    return nodes.join(QLatin1Char(' '));
}

// Linear scan that returns the first node with that caption, so duplicate captions always resolve
// to the earliest node; an unknown caption gives an invalid index.
QModelIndex nodeNamed(const TfrmFoliantaMain &w, const QString &caption)
{
    const TGroupTree &tree = Find<TGroupTreeModel>(&w, "tvLeftNodes")->tree();
    for (int i = 0; i < tree.Count(); ++i)
        if (tree.GetNodeFromIndex(i)->caption() == caption)
            return Find<TGroupTreeModel>(&w, "tvLeftNodes")->indexFromNode(tree.GetNodeFromIndex(i));
    return {};
}

using AnswerCategoryDialog = ModalDialogAnswerer<TFrmFoliantaFlEdit>;

// The field is cleared first so that a rename replaces the prefilled name rather than appending to
// it. Return only confirms while OK is enabled, and the name is passed as typed, surrounding
// spaces included.
void typeAndConfirm(TFrmFoliantaFlEdit *dialog, const QString &name)
{
    auto *leCurrentName = Find<QLineEdit>(dialog, "leCurrentName");
    leCurrentName->clear();
    TypeText(leCurrentName, name);
    QTest::keyClick(leCurrentName, Qt::Key_Return);
}

} // namespace

// init and cleanup bracket every case with SetUpCase and TearDownCase, so each case starts from
// its own database and window state.
class TestGroupCommands : public ArticleWindowTest
{
    Q_OBJECT

private slots:
    void init()
    {
        REQUIRE_BACKEND();
        SetUpCase();
    }
    void cleanup() { TearDownCase(); }

    void treeFromRows()
    {
        // Row 9 has a NULL parent and is not a top level, so row 4 under it is cut off too; rows 5
        // and 6 point at each other and row 7 at itself. None of these can be reached from a top
        // level. Eight has order 0 and so comes before one.
        auto w = open(
            {QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'one',1,-1),(2,'two',2,1),(3,'three',3,2),(4,'four',4,9),"
                            "(5,'five',5,6),(6,'six',6,5),(7,'seven',7,7),(8,'eight',0,-1),(9,'nine',9,NULL)"),
             QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_DATE, BOOK_ORDER, BOOK_GROUP) VALUES (0,'b',"
                            "'2020-01-01',0,8)")});
        // Siblings follow GROUP_ORDER; unreachable rows are left out.
        QCOMPARE(shape(*w), QStringLiteral("0:eight 0:one 1:two 2:three"));
        // The focus selected the first category and listed its articles.
        QCOMPARE(Find<TTreeView>(w.get(), "tvLeft")->Selected(), nodeNamed(*w, QStringLiteral("eight")));
        // The count 1 is the single TMYBOOK row, filed under group 8.
        QCOMPARE(Find<QLabel>(w.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(1)"));
        QCOMPARE(Find<TStatusBar>(w.get(), "sbText")->PanelText(0), QStringLiteral("eight"));

        Find<TTreeView>(w.get(), "tvLeft")->SetSelected(nodeNamed(*w, QStringLiteral("three")));
        // The path in the first status panel runs from the top level down to the selected node,
        // joined by "->"; three has no articles, hence (0).
        QCOMPARE(Find<TStatusBar>(w.get(), "sbText")->PanelText(0), QStringLiteral("one->two->three"));
        QCOMPARE(Find<QLabel>(w.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(0)"));
    }

    // A desktop may not activate a new window at once, and without a window
    // manager it never does: the first category is selected all the same.
    void startUpSelectsFirstCategoryWithoutActivation()
    {
        // Rows go straight into the database and the window is built here rather than through
        // open(), so the checks below run before any event is processed and see only what show()
        // has already done.
        ExecDatabase(m_db, {QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'one',1,-1),(2,'two',2,-1)")});
        TfrmFoliantaMain w;
        w.show();
        // Activation reaches the window through the event loop, not yet run.
        QVERIFY(!w.isActiveWindow());
        QCOMPARE(Find<TTreeView>(&w, "tvLeft")->Selected(), nodeNamed(w, QStringLiteral("one")));
        QCOMPARE(Find<TStatusBar>(&w, "sbText")->PanelText(0), QStringLiteral("one"));
    }

    void newTopLevelInEmptyTableIsSelected()
    {
        // With no category there is nothing to hang a child under, so the new-child command starts
        // disabled.
        auto w = open();
        QCOMPARE(Find<TGroupTreeModel>(w.get(), "tvLeftNodes")->rowCount(), 0);
        QVERIFY(!Find<TAction>(w.get(), "acEditNewChildFL")->isEnabled());
        // The step checks the dialog in its top-level form, with the parent label and field
        // hidden. It shows that whitespace alone keeps OK disabled, so Return leaves the dialog
        // open, and then it confirms a name padded with spaces.
        AnswerCategoryDialog answer({[](TFrmFoliantaFlEdit *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("分类维护"));
            QVERIFY(Find<QLabel>(d, "lbParentName")->isHidden() && Find<QLineEdit>(d, "edParentName")->isHidden());
            QVERIFY(!Find<QPushButton>(d, "btnOk")->isEnabled());
            TypeText(Find<QLineEdit>(d, "leCurrentName"), QStringLiteral("   "));
            QVERIFY(!Find<QPushButton>(d, "btnOk")->isEnabled());
            QTest::keyClick(Find<QLineEdit>(d, "leCurrentName"), Qt::Key_Return); // disabled OK: Enter does nothing
            QVERIFY(d->isVisible());
            typeAndConfirm(d, QStringLiteral(" 新分类 "));
        }});
        QTest::keyClick(Find<TTreeView>(w.get(), "tvLeft"), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(answer.Opened(), 1);
        // The first category in an empty table gets id 0 and order 0 with parent -1, and the
        // spaces around the name are kept.
        QCOMPARE(groups(m_db), QStringLiteral("0: 新分类 :0:-1"));
        QCOMPARE(shape(*w), QStringLiteral("0: 新分类 "));
        QCOMPARE(Find<TTreeView>(w.get(), "tvLeft")->Selected(),
                 Find<TGroupTreeModel>(w.get(), "tvLeftNodes")->index(0, 0));
        QCOMPARE(Find<TStatusBar>(w.get(), "sbText")->PanelText(0), QStringLiteral(" 新分类 "));
        // Once a category exists and is selected, the new-child command becomes available.
        QVERIFY(Find<TAction>(w.get(), "acEditNewChildFL")->isEnabled());
    }

    void newChildThroughKeysAndMenus()
    {
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (0,'A',0,-1),(1,'B',1,-1)")});
        auto *tvLeft = Find<TTreeView>(w.get(), "tvLeft");
        tvLeft->SetSelected(nodeNamed(*w, QStringLiteral("A")));
        {
            // In child mode the parent's name is shown in a visible field that cannot be edited.
            AnswerCategoryDialog answer({[](TFrmFoliantaFlEdit *d) {
                auto *edParentName = Find<QLineEdit>(d, "edParentName");
                QVERIFY(!edParentName->isHidden());
                QCOMPARE(edParentName->text(), QStringLiteral("A"));
                QVERIFY(!edParentName->isEnabled());
                typeAndConfirm(d, QStringLiteral("A1"));
            }});
            // Ctrl+C on the tree is the new-child command.
            QTest::keyClick(tvLeft, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(answer.Opened(), 1);
        }
        // The new child is not selected and its parent stays collapsed.
        QCOMPARE(tvLeft->Selected(), nodeNamed(*w, QStringLiteral("A")));
        QVERIFY(!tvLeft->isExpanded(nodeNamed(*w, QStringLiteral("A"))));
        QCOMPARE(shape(*w), QStringLiteral("0:A 1:A1 0:B"));

        // The same command from the menu bar; Esc cancels without a change.
        AnswerCategoryDialog answer({[](TFrmFoliantaFlEdit *d) {
            TypeText(Find<QLineEdit>(d, "leCurrentName"), QStringLiteral("dropped"));
            QTest::keyClick(Find<QLineEdit>(d, "leCurrentName"), Qt::Key_Escape);
            QVERIFY(!d->isVisible());
        }});
        // The menu-bar action reaches the same dialog, and the Escape answer below proves that
        // cancelling stores nothing.
        Find<TAction>(w.get(), "acEditNewChildFL")->trigger();
        QCOMPARE(answer.Opened(), 1);
        // A1 got id and order 2, after the seeded 0 and 1, and parent 0 (A); "dropped" left no
        // row.
        QCOMPARE(groups(m_db), QStringLiteral("0:A:0:-1 1:B:1:-1 2:A1:2:0"));
    }

    void renameKeepsPlace()
    {
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (0,'A',0,-1),(1,'B',1,0),(2,'C',2,0)")});
        {
            // A rename opens the dialog prefilled with the current name, OK already enabled, and
            // the parent row hidden for a top-level category.
            AnswerCategoryDialog answer({[](TFrmFoliantaFlEdit *d) {
                QVERIFY(Find<QLabel>(d, "lbParentName")->isHidden());
                QCOMPARE(Find<QLineEdit>(d, "leCurrentName")->text(), QStringLiteral("A"));
                QVERIFY(Find<QPushButton>(d, "btnOk")->isEnabled());
                typeAndConfirm(d, QStringLiteral("甲"));
            }});
            // Ctrl+M renames the selection, which is A here because the first category is selected
            // on opening.
            QTest::keyClick(Find<TTreeView>(w.get(), "tvLeft"), Qt::Key_M, Qt::ControlModifier);
            QCOMPARE(answer.Opened(), 1);
        }

        Find<TTreeView>(w.get(), "tvLeft")->SetSelected(nodeNamed(*w, QStringLiteral("B")));
        AnswerCategoryDialog answer({[](TFrmFoliantaFlEdit *d) {
            // The parent field already reads the new name 甲, so the first rename reached the tree
            // before this dialog opened.
            QCOMPARE(Find<QLineEdit>(d, "edParentName")->text(), QStringLiteral("甲"));
            typeAndConfirm(d, QStringLiteral("乙"));
        }});
        // The popup's items are searched by object name, and the matching M1 item is triggered the
        // same way a click would.
        for (TMenuItem *item : Find<TPopupMenu>(w.get(), "pmLeft")->Items())
            if (item->objectName() == QStringLiteral("M1"))
                item->trigger();
        QCOMPARE(answer.Opened(), 1);
        // 乙 stays ahead of C and its order column is unchanged, so a rename never moves a category
        // among its siblings.
        QCOMPARE(shape(*w), QStringLiteral("0:甲 1:乙 1:C"));
        QCOMPARE(Find<TStatusBar>(w.get(), "sbText")->PanelText(0), QStringLiteral("甲->乙"));
        QCOMPARE(groups(m_db), QStringLiteral("0:甲:0:-1 1:乙:1:0 2:C:2:0"));
    }

    void depthLimit()
    {
        QStringList seed;
        for (int id = 0; id <= 50; ++id)
            seed
                << QStringLiteral("INSERT INTO TMYGROUP VALUES (%1,'n%1',%1,%2)").arg(id).arg(id - 1 < 0 ? -1 : id - 1);
        auto w = open(seed);
        auto *tvLeft = Find<TTreeView>(w.get(), "tvLeft");
        // All 51 nodes are in the tree even though none has been expanded.
        QCOMPARE(Find<TGroupTreeModel>(w.get(), "tvLeftNodes")->tree().Count(), 51);
        tvLeft->SetSelected(nodeNamed(*w, QStringLiteral("n49")));
        {
            // A child of n49 lands at level 50, which is still allowed.
            AnswerCategoryDialog answer({[](TFrmFoliantaFlEdit *d) { typeAndConfirm(d, QStringLiteral("deepest")); }});
            QTest::keyClick(tvLeft, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(answer.Opened(), 1);
        }
        // The allowed creation shows no message at all.
        QVERIFY(m_prompt->messages.isEmpty());

        // One level deeper is refused before the dialog opens.
        tvLeft->SetSelected(nodeNamed(*w, QStringLiteral("n50")));
        // An answerer with no steps expects the dialog never to open.
        AnswerCategoryDialog none({});
        QTest::keyClick(tvLeft, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(none.Opened(), 0);
        QCOMPARE(m_prompt->messages.size(), 1);
        QCOMPARE(m_prompt->messages[0].text, QStringLiteral("分类层数最多支持[ 50 ]层!"));
        QCOMPARE(m_prompt->messages[0].caption, QStringLiteral("提示"));
        // The refusal is shown with the question icon and the 提示 caption, the same as the delete
        // refusals.
        QCOMPARE(m_prompt->messages[0].icon, TMsgIcon::Question);
        // Exactly one "deepest" row exists, so the refused command wrote nothing.
        QCOMPARE(groups(m_db).count(QStringLiteral("deepest")), 1);
    }

    void deleteRefusalsAndConfirmation()
    {
        auto w =
            open({QStringLiteral(
                      "INSERT INTO TMYGROUP VALUES (0,'Parent',0,-1),(1,'Child',1,0),(2,'Books',2,-1),(3,'Last',3,-1)"),
                  QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_DATE, BOOK_ORDER, BOOK_GROUP) VALUES "
                                 "(0,'x','2020-01-01',0,2)")});
        auto *tvLeft = Find<TTreeView>(w.get(), "tvLeft");
        tvLeft->SetSelected(nodeNamed(*w, QStringLiteral("Parent")));
        // Parent has a child and Books holds the one article, so these two deletes are refused
        // before any confirmation.
        QTest::keyClick(tvLeft, Qt::Key_Delete);
        tvLeft->SetSelected(nodeNamed(*w, QStringLiteral("Books")));
        QTest::keyClick(tvLeft, Qt::Key_Delete);
        tvLeft->SetSelected(nodeNamed(*w, QStringLiteral("Last")));
        // The Cancel answer is queued only now, after both refusals, so it answers Last's
        // confirmation.
        m_prompt->answers.enqueue(TModalResult::mrCancel);
        QTest::keyClick(tvLeft, Qt::Key_Delete);
        QStringList texts;
        for (const auto &m : m_prompt->messages) {
            texts << m.text;
            QCOMPARE(m.caption, QStringLiteral("提示"));
            QCOMPARE(m.icon, TMsgIcon::Question);
            QCOMPARE(m.owner, w.get());
        }
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("存在下级, 不能删除!"), QStringLiteral("当前分类下存在文章, 不能删除!"),
                              QStringLiteral("确定删除当前分类 [Last] 吗?")}));
        // Only the last message, the confirmation, offers OK and Cancel.
        QCOMPARE(m_prompt->messages.last().buttons, TMsgButtons::OKCancel);
        QCOMPARE(Find<TGroupTreeModel>(w.get(), "tvLeftNodes")->tree().Count(), 4);

        // Confirmed: the row goes, and a neighbour is selected and listed.
        QVERIFY(Find<TAction>(w.get(), "acEditDelFL")->Execute());
        QCOMPARE(groups(m_db), QStringLiteral("0:Parent:0:-1 1:Child:1:0 2:Books:2:-1"));
        QCOMPARE(shape(*w), QStringLiteral("0:Parent 1:Child 0:Books"));
        QVERIFY(tvLeft->Selected().isValid());
        // The status path follows whichever neighbour took over the selection.
        QCOMPARE(Find<TStatusBar>(w.get(), "sbText")->PanelText(0), tvLeft->Selected().data().toString());
    }

    void deletingTheOnlyCategoryClearsThePath()
    {
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (4,'Only',4,-1)")});
        QCOMPARE(Find<TStatusBar>(w.get(), "sbText")->PanelText(0), QStringLiteral("Only"));
        QTest::keyClick(Find<TTreeView>(w.get(), "tvLeft"), Qt::Key_Delete);
        // Deleting the only category, id 4, empties the model.
        QCOMPARE(Find<TGroupTreeModel>(w.get(), "tvLeftNodes")->rowCount(), 0);
        QCOMPARE(Find<TStatusBar>(w.get(), "sbText")->PanelText(0), QString());
        QCOMPARE(groups(m_db), QString());
        // With no category left there is nothing to delete, so the action disables itself.
        QVERIFY(!Find<TAction>(w.get(), "acEditDelFL")->isEnabled());
    }

    void collapseAllMovesSelectionToVisibleNode()
    {
        auto w =
            open({QStringLiteral("INSERT INTO TMYGROUP VALUES (0,'Top',0,-1),(1,'Mid',1,0),(2,'Deep',2,1)"),
                  QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_DATE, BOOK_ORDER, BOOK_GROUP) VALUES "
                                 "(0,'top article','2020-01-01',0,0),(1,'another','2020-01-02',1,0)")});
        auto *tvLeft = Find<TTreeView>(w.get(), "tvLeft");
        Find<TMenuItem>(w.get(), "tiFulExpand")->trigger();
        QVERIFY(tvLeft->isExpanded(nodeNamed(*w, QStringLiteral("Mid"))));
        tvLeft->SetSelected(nodeNamed(*w, QStringLiteral("Deep")));
        // Deep holds no articles, so its list is empty before collapsing.
        QCOMPARE(Find<TADODataSet>(w.get(), "adsBook")->RecordCount(), 0);
        // Collapsing hides Deep, so the selection moves up to the visible top-level Top and the
        // list is reread for it: 0 rows become Top's 2.
        Find<TMenuItem>(w.get(), "tiFullCol")->trigger();
        QVERIFY(!tvLeft->isExpanded(nodeNamed(*w, QStringLiteral("Top"))));
        QCOMPARE(tvLeft->Selected(), nodeNamed(*w, QStringLiteral("Top")));
        QCOMPARE(Find<TADODataSet>(w.get(), "adsBook")->RecordCount(), 2);
        QCOMPARE(Find<TStatusBar>(w.get(), "sbText")->PanelText(0), QStringLiteral("Top"));
    }

    void deepRowsScrollSideways()
    {
        QStringList rows{QStringLiteral("(0,'level 0',0,-1)")};
        for (int i = 1; i < 40; ++i)
            rows << QStringLiteral("(%1,'level %1',%1,%2)").arg(i).arg(i - 1);
        // The forty rows go in as one multi-row INSERT; each level hangs under the one before it.
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES ") + rows.join(u',')});
        // Collapsed, only "level 0" shows, so nothing overflows sideways.
        QCOMPARE(Find<TTreeView>(w.get(), "tvLeft")->horizontalScrollBar()->maximum(), 0);
        Find<TMenuItem>(w.get(), "tiFulExpand")->trigger();
        // Expanded, the indentation of level 39 overflows the view. QTRY_VERIFY retries because
        // the scroll range may be updated only after the layout settles.
        QTRY_VERIFY(Find<TTreeView>(w.get(), "tvLeft")->horizontalScrollBar()->maximum() > 0);
    }

    // The database file vanished while the program ran: a new, renamed or
    // deleted category says why, the dialog comes back with the typed
    // name, and the tree stays as it was.
    void failedSavesSayWhyAndOfferTheDialogAgain()
    {
        SKIP_ON_SERVER("a database file that vanished");
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (0,'A',0,-1)")});
        // The file is removed under the open window, so every write from here on fails.
        QVERIFY(QFile::remove(m_db));
        for (const QKeyCombination key : {Qt::CTRL | Qt::Key_N, Qt::CTRL | Qt::Key_M}) {
            QStringList offered;
            // Shared by both steps, it records the name each opening of the dialog offers.
            const auto record = [&offered](TFrmFoliantaFlEdit *d) {
                offered << Find<QLineEdit>(d, "leCurrentName")->text();
            };
            // First opening: record, then confirm "typed". Second opening, after the failed save:
            // only record.
            AnswerCategoryDialog answer({[&](TFrmFoliantaFlEdit *d) {
                                             record(d);
                                             typeAndConfirm(d, QStringLiteral("typed"));
                                         },
                                         record});
            // ignoreMessage makes the failure warning an expected one; the case fails if the
            // warning does not appear.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^category not saved .+")));
            QTest::keyClick(Find<TTreeView>(w.get(), "tvLeft"), key.key(), key.keyboardModifiers());
            // A new category starts empty and a rename starts with "A"; the reopened dialog always
            // carries "typed".
            QCOMPARE(offered,
                     (QStringList{key.key() == Qt::Key_N ? QString() : QStringLiteral("A"), QStringLiteral("typed")}));
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^category not saved .+")));
        // A delete shows its confirmation, then fails the same way.
        QTest::keyClick(Find<TTreeView>(w.get(), "tvLeft"), Qt::Key_Delete);
        QStringList texts;
        for (const auto &m : std::as_const(m_prompt->messages))
            texts << m.text.left(m.text.indexOf(QStringLiteral("已不存在")));
        const QString gone = QStringLiteral("数据库文件 %1 ").arg(m_db);
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("分类未能保存。") + gone, QStringLiteral("分类未能保存。") + gone,
                              QStringLiteral("确定删除当前分类 [A] 吗?"), QStringLiteral("分类未能删除。") + gone}));
        // The failure message ends with a details part after a blank line.
        QVERIFY(m_prompt->messages.last().text.contains(QStringLiteral("\n\n详细信息: ")));
        QCOMPARE(m_prompt->messages.last().owner, w.get());
        // No failed write changed the tree.
        QCOMPARE(shape(*w), QStringLiteral("0:A"));
    }

    // Another program renamed the category after the tree was read: the
    // rename writes nothing and asks; the user reads theirs (in the dialog
    // and the tree), overwrites it, or goes on editing.
    void renameChangedMeanwhile_data()
    {
        QTest::addColumn<TModalResult>("answer");
        QTest::addColumn<QString>("reopened"); // the name the dialog comes back with; empty: it does not
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("tree");
        // Yes reopens the dialog with their name and shows it in the tree. No stores mine and
        // closes. Cancel stores nothing and leaves the tree showing the stale A.
        QTest::newRow("read theirs") << TModalResult::mrYes << "theirs"
                                     << "theirs"
                                     << "0:theirs 0:B";
        QTest::newRow("overwrite") << TModalResult::mrNo << ""
                                   << "mine"
                                   << "0:mine 0:B";
        QTest::newRow("go on editing") << TModalResult::mrCancel << "mine"
                                       << "theirs"
                                       << "0:A 0:B";
    }
    void renameChangedMeanwhile()
    {
        QFETCH(TModalResult, answer);
        QFETCH(QString, reopened);
        QFETCH(QString, stored);
        QFETCH(QString, tree);
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (0,'A',0,-1),(1,'B',1,-1)")});
        // The row changes behind the window after it read the tree, so the window still holds A.
        ExecDatabase(m_db, {QStringLiteral("UPDATE TMYGROUP SET GROUP_NAME='theirs' WHERE GROUP_ID=0")});
        QString shownAgain;
        QList<AnswerCategoryDialog::Step> steps{
            [](TFrmFoliantaFlEdit *d) { typeAndConfirm(d, QStringLiteral("mine")); }};
        // A second step is only expected when the dialog comes back; it records the name it is
        // reopened with.
        if (!reopened.isEmpty())
            steps << [&shownAgain](TFrmFoliantaFlEdit *d) { shownAgain = Find<QLineEdit>(d, "leCurrentName")->text(); };
        AnswerCategoryDialog dialogs(steps);
        // The queued answer goes to the conflict question, the only prompt in this case.
        m_prompt->answers << answer;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^category not saved .+别人已经修改了它")));
        QTest::keyClick(w->findChild<QWidget *>(QStringLiteral("tvLeft")), Qt::Key_M, Qt::ControlModifier);
        dialogs.Finish();
        QCOMPARE(shownAgain, reopened);
        QCOMPARE(m_prompt->messages.size(), 1);
        QVERIFY2(m_prompt->messages[0].text.startsWith(
                     QStringLiteral("别人在您修改期间修改了这个分类，您的修改还没有保存。")),
                 qPrintable(m_prompt->messages[0].text));
        QCOMPARE(m_prompt->messages[0].buttons, TMsgButtons::YesNoCancel);
        QCOMPARE(m_prompt->messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(groups(m_db), QStringLiteral("0:%1:0:-1 1:B:1:-1").arg(stored));
        QCOMPARE(shape(*w), tree);
    }

    // A category deleted by another program: renaming it says so, deleting
    // it is done already; either way its node goes.
    void categoryDeletedMeanwhile()
    {
        for (const QKeyCombination key : {Qt::CTRL | Qt::Key_M, QKeyCombination(Qt::Key_Delete)}) {
            // All rows are deleted first because the second pass reuses the same database file,
            // which still holds the first pass's rows.
            auto w = open({QStringLiteral("DELETE FROM TMYGROUP"),
                           QStringLiteral("INSERT INTO TMYGROUP VALUES (0,'A',0,-1),(1,'B',1,-1)")});
            // The category is deleted after the window read it, so its node A is still shown.
            ExecDatabase(m_db, {QStringLiteral("DELETE FROM TMYGROUP WHERE GROUP_ID=0")});
            // Messages from the earlier pass would otherwise be read as this pass's last message.
            m_prompt->messages.clear();
            const bool rename = key.key() == Qt::Key_M;
            // A rename expects one dialog, answered with "mine"; a delete expects none.
            AnswerCategoryDialog dialogs(rename ? QList<AnswerCategoryDialog::Step>{[](TFrmFoliantaFlEdit *d) {
                typeAndConfirm(d, QStringLiteral("mine"));
            }}
                                                : QList<AnswerCategoryDialog::Step>{});
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^category not saved .+别人已经删除了它")));
            QTest::keyClick(w->findChild<QWidget *>(QStringLiteral("tvLeft")), key.key(), key.keyboardModifiers());
            dialogs.Finish();
            QCOMPARE(m_prompt->messages.last().text, rename ? QStringLiteral("别人已经删除了这个分类，不能再修改它。")
                                                            : QStringLiteral("这个分类已经被别人删除了。"));
            // Either way, the node of the vanished row is taken out of the tree.
            QCOMPARE(shape(*w), QStringLiteral("0:B"));
            QCOMPARE(groups(m_db), QStringLiteral("1:B:1:-1"));
        }
    }

    // Another program filed an article or a category under an empty one
    // after the window read it: deleting it refuses as for any filled
    // category, and what was filed stays reachable.
    void deleteFilledMeanwhile_data()
    {
        QTest::addColumn<QString>("filing");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("listed");
        // A new article in A refuses with the article message and is then listed under A. A new
        // child category refuses with the subcategory message and lists nothing.
        QTest::newRow("article")
            << "INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_ORDER, BOOK_GROUP) VALUES (7,'theirs',7,0)"
            << "当前分类下存在文章, 不能删除!" << 1;
        QTest::newRow("category") << "INSERT INTO TMYGROUP VALUES (2,'theirs',2,0)"
                                  << "存在下级, 不能删除!" << 0;
    }
    void deleteFilledMeanwhile()
    {
        QFETCH(QString, filing);
        QFETCH(QString, refusal);
        QFETCH(int, listed);
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (0,'A',0,-1),(1,'B',1,-1)")});
        ExecDatabase(m_db, {filing});
        // OK answers the delete confirmation; the refusal comes only when the write finds the new
        // filing.
        m_prompt->answers << TModalResult::mrOk;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^category not saved .+filed under it")));
        QTest::keyClick(w->findChild<QWidget *>(QStringLiteral("tvLeft")), Qt::Key_Delete);
        // Two messages: the confirmation, then the refusal.
        QCOMPARE(m_prompt->messages.size(), 2);
        QCOMPARE(m_prompt->messages[1].text, refusal);
        // startsWith, because a filed category adds its own row after A and B.
        QVERIFY(groups(m_db).startsWith(QStringLiteral("0:A:0:-1 1:B:1:-1")));
        QCOMPARE(shape(*w), QStringLiteral("0:A 0:B"));
        // The article list is reread for A, so a filed article becomes visible.
        QCOMPARE(Find<TADODataSet>(w.get(), "adsBook")->RecordCount(), listed);
    }

    // Deleting a category another program renamed since: nothing is
    // deleted unless the user says so after reading the question.
    void deleteChangedMeanwhile_data()
    {
        QTest::addColumn<TModalResult>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("tree");
        // Yes keeps the row and shows their name. No deletes it anyway. Cancel keeps the row and
        // leaves the tree showing A.
        QTest::newRow("read theirs") << TModalResult::mrYes << "0:theirs:0:-1 1:B:1:-1"
                                     << "0:theirs 0:B";
        QTest::newRow("delete all the same") << TModalResult::mrNo << "1:B:1:-1"
                                             << "0:B";
        QTest::newRow("keep it") << TModalResult::mrCancel << "0:theirs:0:-1 1:B:1:-1"
                                 << "0:A 0:B";
    }
    void deleteChangedMeanwhile()
    {
        QFETCH(TModalResult, answer);
        QFETCH(QString, stored);
        QFETCH(QString, tree);
        auto w = open({QStringLiteral("INSERT INTO TMYGROUP VALUES (0,'A',0,-1),(1,'B',1,-1)")});
        ExecDatabase(m_db, {QStringLiteral("UPDATE TMYGROUP SET GROUP_NAME='theirs' WHERE GROUP_ID=0")});
        // OK answers the confirmation; the second answer goes to the conflict question that
        // follows.
        m_prompt->answers << TModalResult::mrOk << answer;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^category not saved .+别人已经修改了它")));
        QTest::keyClick(w->findChild<QWidget *>(QStringLiteral("tvLeft")), Qt::Key_Delete);
        // Exactly the confirmation and the conflict question, so nothing else was asked.
        QCOMPARE(m_prompt->messages.size(), 2);
        QVERIFY2(m_prompt->messages[1].text.startsWith(QStringLiteral("别人在此期间修改了这个分类，它还没有删除。")),
                 qPrintable(m_prompt->messages[1].text));
        QCOMPARE(groups(m_db), stored);
        QCOMPARE(shape(*w), tree);
    }

    // An id that is not a number is a value like any other: its category
    // lists its own articles and the labels follow.
    void textIdListsItsArticles()
    {
        SKIP_ON_SERVER("a server's id columns hold integers only");
        auto w = open(
            {QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'one',1,-1),('abc','text id',2,-1)"),
             QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_DATE, BOOK_ORDER, BOOK_GROUP) VALUES "
                            "(0,'x','2020-01-01',0,1),(1,'y','2020-01-01',1,1),(2,'in abc','2020-01-01',2,'abc')")});
        // The first category, one, is selected on opening and lists its two articles.
        QCOMPARE(Find<QLabel>(w.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(2)"));
        Find<TTreeView>(w.get(), "tvLeft")->SetSelected(nodeNamed(*w, QStringLiteral("text id")));
        QCOMPARE(Find<QLabel>(w.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(1)"));
        QCOMPARE(Find<TStatusBar>(w.get(), "sbText")->PanelText(0), QStringLiteral("text id"));
        // The grid's first row is the one article filed under 'abc'.
        QCOMPARE(Find<TDBGridModel>(w.get(), "cgBookDBTableView1")->index(0, 0).data().toString(),
                 QStringLiteral("in abc"));
    }
};

int main(int argc, char **argv)
{
    // QApplication is the application type because the cases show widgets and modal dialogs.
    return RunOnBothBackends<QApplication, TestGroupCommands>(argc, argv);
}
#include "test_group_commands.moc"
