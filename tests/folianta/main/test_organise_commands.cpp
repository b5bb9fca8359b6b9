// The organising commands in the real main window, on a database file and
// on the server: the article grid's extended selection, moves by command
// and by drag and drop (through the views' own drop handling), import,
// export and back-up as a user starts them.
#include "ArticleWindowTest.h"
#include "Find.h"
#include "ModalDialogAnswerer.h"
#include "PrintedPdf.h"
#include "ReferenceTree.h"
#include "TestBackend.h"
#include "Texts.h"

#include "folianta/main/TFrmFoliantaExport.h"
#include "folianta/main/TFrmFoliantaSelGroup.h"
#include "folianta/main/TGroupTreeModel.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "platform/dbui/TDBGrid.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TMenuItem.h"
#include "platform/ui/TPopupMenu.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// Categories 甲 (1) with child 甲一 (2), 乙 (3), 丙 (4) with child 丙一 (5);
// in 甲 the articles 一 to 四, newest first, so row r holds article r + 1.
const QStringList kSeed{
    QStringLiteral(
        "INSERT INTO TMYGROUP VALUES (1,'甲',1,-1),(2,'甲一',2,1),(3,'乙',3,-1),(4,'丙',4,-1),(5,'丙一',5,4)"),
    QStringLiteral("INSERT INTO TMYBOOK VALUES "
                   "(1,'一','作者','2024-01-09','正文一',1,1),(2,'二','作者','2024-01-08','正文二',2,1),"
                   "(3,'三','作者','2024-01-07','正文三',3,1),(4,'四','作者','2024-01-06','正文四',4,1)")};

} // namespace

class TestOrganiseCommands : public ArticleWindowTest
{
    Q_OBJECT

    std::unique_ptr<TfrmFoliantaMain> m_window;

    // Each accessor looks its widget up by object name on every call, so nothing is cached across
    // the window that init opens for a case.
    QTreeView *Tree() const { return Find<QTreeView>(m_window.get(), "tvLeft"); }
    TDBGrid *Grid() const { return Find<TDBGrid>(m_window.get(), "cgBook"); }
    QString Reading() const { return Find<QPlainTextEdit>(m_window.get(), "dmPaperDetail")->toPlainText(); }
    // Gives back what the action's Execute returns; the cases wrap it in QVERIFY, so a command
    // that reports failure fails the case.
    bool Run(const char *command) const { return Find<TAction>(m_window.get(), command)->Execute(); }

    // Finds the first node anywhere in the tree whose text is exactly caption; value(0) yields an
    // invalid index when none matches, which dropOntoACategoryDeletedMeanwhile relies on to show
    // that 乙 is gone.
    QModelIndex Node(const QString &caption) const
    {
        const QAbstractItemModel *model = Tree()->model();
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, caption, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    // The check after setting the index makes a caption with no node fail here, at the selection,
    // rather than later in the case.
    void Select(const QString &caption)
    {
        Tree()->setCurrentIndex(Node(caption));
        QCOMPARE(Tree()->currentIndex().data().toString(), caption);
    }
    // Reads column 0 of each row in grid order; with the seed and 甲 selected this is 一, 二, 三, 四.
    QStringList Titles() const
    {
        QStringList titles;
        for (int row = 0; row < Grid()->model()->rowCount(); ++row)
            titles << Grid()->model()->index(row, 0).data().toString();
        return titles;
    }
    // Clicks the centre of the row's first cell on the viewport, so the grid's own mouse handling
    // decides selection and the current row, as it would for a user.
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        const QPoint at = Grid()->visualRect(Grid()->model()->index(row, 0)).center();
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, at);
    }
    // Sorted, so a comparison does not depend on the order in which rows were clicked.
    QList<int> SelectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : Grid()->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The window's tree in the form of the plain reading, by ids.
    QString WindowTree(const QModelIndex &parent = {}) const
    {
        const QAbstractItemModel *model = Tree()->model();
        QStringList parts;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex node = model->index(row, 0, parent);
            // Each node becomes its id, followed by its children in parentheses when it has any;
            // for example, 丙 (4) holding 甲一 (2) and 丙一 (5) reads "4(2 5)".
            QString part = node.data(TGroupTreeModel::IdRole).toString();
            if (model->rowCount(node) > 0)
                part += u'(' + WindowTree(node) + u')';
            parts << part;
        }
        return parts.join(u' ');
    }
    // Reads every category in GROUP_ORDER and passes id, name and parent to ReferenceOutline, so
    // the result can be compared string for string with WindowTree.
    QString DatabaseTree() const
    {
        QList<TGroupRow> rows;
        for (const QStringList &row : QueryDatabase(
                 m_db, QStringLiteral("SELECT GROUP_ID, GROUP_NAME, GROUP_PARENT FROM TMYGROUP ORDER BY GROUP_ORDER")))
            rows.append({row[0], row[1], row[2]});
        return ReferenceOutline(rows);
    }
    // The article's BOOK_GROUP as text, taken from the first row; the two value(0) calls give an
    // empty string when no article has that id.
    QString GroupOf(int book) const
    {
        return QueryDatabase(m_db, QStringLiteral("SELECT BOOK_GROUP FROM TMYBOOK WHERE BOOK_ID=?"), {book})
            .value(0)
            .value(0);
    }
    // A drag that ends over pos of a view: enter, move and drop, as Qt
    // delivers them; whether the drop was taken.
    static bool DropOn(QAbstractItemView *view, const QPoint &pos, QMimeData *data)
    {
        QWidget *viewport = view->viewport();
        QDragEnterEvent enter(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        // When the move is refused, no drop is sent, since Qt only delivers a drop after an
        // accepted move; the caller then sees false.
        if (!move.isAccepted())
            return false;
        // The events live on the stack, and sendEvent handles each one before returning, so
        // acceptance can be read right away; any work the view queues may still be pending.
        QDropEvent drop(QPointF(pos), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    }
    // The centre of the category's row in the window's tree, used as a drop position.
    QPoint On(const QString &caption) const { return Tree()->visualRect(Node(caption)).center(); }
    // Ten pixels in and five above the viewport's bottom edge; with the few seeded rows, no item
    // lies there, so a drop at this point has no target category.
    QPoint BelowTheTopCategories() const { return {10, Tree()->viewport()->height() - 5}; }

private slots:
    // Every case starts from a freshly seeded database, with 甲 selected so that the grid shows its
    // four articles; changes made by one case never carry into the next.
    void init()
    {
        REQUIRE_BACKEND();
        SetUpCase();
        m_window = open(kSeed);
        Select(QStringLiteral("甲"));
    }
    // The window is destroyed before TearDownCase, so it is gone while the case's database still
    // exists.
    void cleanup()
    {
        m_window.reset();
        TearDownCase();
    }

    // Several rows are selected; the focused row stays the current article,
    // which the article commands act on.
    void extendedSelectionKeepsTheCurrentArticle()
    {
        // Row 0 is clicked, then row 2 is added with Ctrl; row 2 becomes current, so the reading
        // shows 三 (row r is article r + 1).
        ClickRow(0);
        ClickRow(2, Qt::ControlModifier);
        QCOMPARE(SelectedRows(), (QList<int>{0, 2}));
        QCOMPARE(Reading(), QStringLiteral("正文三"));
        Grid()->setFocus();
        // The answer is queued before the key press, so the confirmation asked by Delete is
        // answered with OK; only the current article 三 is deleted, and the selected 一 stays.
        m_prompt->answers.enqueue(TModalResult::mrOk);
        QTest::keyClick(Grid(), Qt::Key_Delete);
        QCOMPARE(m_prompt->messages.last().text, QStringLiteral("确定删除当前文章 [三] 吗?"));
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT BOOK_ID FROM TMYBOOK ORDER BY BOOK_ID")),
                 (QList<QStringList>{{QStringLiteral("1")}, {QStringLiteral("2")}, {QStringLiteral("4")}}));

        // Shift extends, Ctrl takes a row out again or moves without
        // selecting: the current article is the focused row, selected or
        // not; a move takes the selection.
        ClickRow(0);
        // After the deletion the rows are 一, 二, 四; Shift extends from row 0 to row 2.
        ClickRow(2, Qt::ShiftModifier);
        QCOMPARE(SelectedRows(), (QList<int>{0, 1, 2}));
        // Ctrl removes row 1 from the selection but makes it current, so the reading turns to 二.
        ClickRow(1, Qt::ControlModifier);
        QCOMPARE(SelectedRows(), (QList<int>{0, 2}));
        QCOMPARE(Reading(), QStringLiteral("正文二"));
        // Ctrl+Down moves the current row to 四 without touching the selection.
        QTest::keyClick(Grid(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(Reading(), QStringLiteral("正文四"));
        QCOMPARE(SelectedRows(), (QList<int>{0, 2}));
        // The answerer stands ready before Run; its handler acts on the dialog when the command
        // opens it, and the selection of rows 0 and 2 (一 and 四) gives the count of 2.
        ModalDialogAnswerer<TFrmFoliantaSelGroup> answer({[this](TFrmFoliantaSelGroup *d) {
            QCOMPARE(Find<QLabel>(d, "lbWhat")->text(), QStringLiteral("要移动 2 篇文章。"));
            auto *groups = Find<QTreeView>(d, "tvGroups");
            groups->setCurrentIndex(Node(QStringLiteral("乙")));
            QTest::mouseClick(Find<QPushButton>(d, "btnOk"), Qt::LeftButton);
        }});
        QVERIFY(Run("acEditMoveBooks"));
        // Only the selected 一 and 四 go to 乙 (3); the current-but-unselected 二 stays in 甲 (1).
        QCOMPARE(GroupOf(1), QStringLiteral("3"));
        QCOMPARE(GroupOf(4), QStringLiteral("3"));
        QCOMPARE(GroupOf(2), QStringLiteral("1"));
    }

    // By keyboard alone: the grid's context menu holds the command, the
    // dialog's tree is walked with the arrow keys, Enter confirms.
    void moveArticlesByCommand()
    {
        auto *menu = Find<TPopupMenu>(m_window.get(), "pmPaperTitle");
        QCOMPARE(Find<TMenuItem>(menu, "M3")->text(), QStringLiteral("移动到分类(&M)..."));
        // Row 1 is clicked, then Shift+Down extends to row 2, selecting 二 and 三.
        ClickRow(1);
        QTest::keyClick(Grid(), Qt::Key_Down, Qt::ShiftModifier);
        ModalDialogAnswerer<TFrmFoliantaSelGroup> answer({[this](TFrmFoliantaSelGroup *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("移动到分类"));
            auto *groups = Find<QTreeView>(d, "tvGroups");
            // The dialog opens on the category currently shown, and it offers no top-level box
            // when articles are moved.
            QCOMPARE(groups->currentIndex(), Node(QStringLiteral("甲")));
            QVERIFY(!d->findChild<QCheckBox *>(QStringLiteral("cbTopLevel")));
            QTest::keyClick(groups, Qt::Key_Down); // 乙: 甲 is collapsed
            QCOMPARE(groups->currentIndex().data().toString(), QStringLiteral("乙"));
            QTest::keyClick(groups, Qt::Key_Return);
        }});
        // The handler has already pressed Return inside the modal dialog by the time Run returns;
        // Opened shows the dialog came up exactly once.
        QVERIFY(Run("acEditMoveBooks"));
        QCOMPARE(answer.Opened(), 1);
        // Ids, orders and texts stay; the list and its count follow.
        QCOMPARE(QueryDatabase(
                     m_db,
                     QStringLiteral(
                         "SELECT BOOK_ID, BOOK_ORDER, BOOK_GROUP, BOOK_NAME, BOOK_MEMO FROM TMYBOOK ORDER BY BOOK_ID")),
                 (QList<QStringList>{Texts({"1", "1", "1", "一", "正文一"}), Texts({"2", "2", "3", "二", "正文二"}),
                                     Texts({"3", "3", "3", "三", "正文三"}), Texts({"4", "4", "1", "四", "正文四"})}));
        // 二 and 三 left 甲, so the grid and its caption count drop to 2 while the tree stays on 甲,
        // and no message is shown.
        QCOMPARE(Titles(), (QStringList{QStringLiteral("一"), QStringLiteral("四")}));
        QCOMPARE(Find<QLabel>(m_window.get(), "pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(2)"));
        QCOMPARE(Tree()->currentIndex(), Node(QStringLiteral("甲")));
        QCOMPARE(m_prompt->messages.size(), 0);
    }

    void dragArticlesOntoACategory()
    {
        ClickRow(0);
        ClickRow(1, Qt::ShiftModifier);
        QAbstractItemModel *books = Grid()->model();
        // The model's mime data for every selected index, holding rows 0 and 1 (一 and 二); the
        // unique_ptr owns it across the several drops below.
        std::unique_ptr<QMimeData> dragged(books->mimeData(Grid()->selectionModel()->selectedIndexes()));
        QVERIFY(dragged);
        // Onto the category they are in: nothing changes, nothing is said.
        QVERIFY(DropOn(Tree(), On(QStringLiteral("甲")), dragged.get()));
        // The wait gives any handling queued by the drop a chance to run before the grid is
        // counted.
        QTest::qWait(50);
        QCOMPARE(Titles().size(), 4);
        // Onto the empty area: no category, no drop.
        QVERIFY(!DropOn(Tree(), BelowTheTopCategories(), dragged.get()));
        // From another program: refused.
        QMimeData foreign;
        // Plain text plus the real drag's bytes under the format name given here; the case expects
        // the tree to refuse this data over 乙.
        foreign.setText(QStringLiteral("一段文字"));
        foreign.setData(QStringLiteral("application/x-folianta-articles.1"),
                        dragged->data(TGroupTreeModel::BooksDragFormat()));
        QVERIFY(!DropOn(Tree(), On(QStringLiteral("乙")), &foreign));

        QVERIFY(DropOn(Tree(), On(QStringLiteral("乙")), dragged.get()));
        // QTRY waits for the move to land, since it may finish after the drop event returns; 一 and
        // 二 go to 乙, leaving 三 and 四 in the grid.
        QTRY_COMPARE(GroupOf(1), QStringLiteral("3"));
        QCOMPARE(GroupOf(2), QStringLiteral("3"));
        QCOMPARE(Titles(), (QStringList{QStringLiteral("三"), QStringLiteral("四")}));
        QCOMPARE(m_prompt->messages.size(), 0);
    }

    // Deleted by another program a moment ago: the drop says so, moves
    // nothing, and the tree shows the categories as they are.
    void dropOntoACategoryDeletedMeanwhile()
    {
        ClickRow(0);
        std::unique_ptr<QMimeData> dragged(Grid()->model()->mimeData(Grid()->selectionModel()->selectedIndexes()));
        // 乙 is removed directly in the database, so the window's tree still shows it and the drop
        // over it is still taken.
        ExecDatabase(m_db, {QStringLiteral("DELETE FROM TMYGROUP WHERE GROUP_ID=3")});
        QVERIFY(DropOn(Tree(), On(QStringLiteral("乙")), dragged.get()));
        QTRY_COMPARE(m_prompt->messages.size(), 1);
        QVERIFY(m_prompt->messages[0].text.startsWith(QStringLiteral("目标分类已被删除")));
        // Article 一 stays in 甲, the reloaded tree no longer has 乙, and the selection and the grid
        // on 甲 are unchanged.
        QCOMPARE(GroupOf(1), QStringLiteral("1"));
        QVERIFY(!Node(QStringLiteral("乙")).isValid());
        QCOMPARE(Tree()->currentIndex(), Node(QStringLiteral("甲")));
        QCOMPARE(Titles().size(), 4);
    }

    // Categories go onto a category or onto the empty area below the top
    // ones; the tree keeps the order of the data, its expanded categories
    // and selects the one moved; a move into its own branch is refused.
    void dragCategories()
    {
        // 丙 is expanded first, so the case can check that its expanded state survives the reload
        // after the move.
        Tree()->expand(Node(QStringLiteral("丙")));
        Select(QStringLiteral("甲一"));
        std::unique_ptr<QMimeData> dragged(Tree()->model()->mimeData({Node(QStringLiteral("甲一"))}));
        QVERIFY(DropOn(Tree(), On(QStringLiteral("丙")), dragged.get()));
        // 甲一 (2) becomes a child of 丙 (4) and keeps GROUP_ORDER 2, so it sorts before 丙一 (5).
        QTRY_COMPARE(WindowTree(), QStringLiteral("1 3 4(2 5)"));
        QCOMPARE(WindowTree(), DatabaseTree());
        QCOMPARE(Tree()->currentIndex(), Node(QStringLiteral("甲一")));
        QVERIFY(Tree()->isExpanded(Node(QStringLiteral("丙"))));
        // The reading is empty because the selected 甲一 holds no articles.
        QCOMPARE(Find<QPlainTextEdit>(m_window.get(), "dmPaperDetail")->toPlainText(), QString());

        // Dropped on the empty area, 甲一 goes to the top level with parent -1; order 2 places it
        // between 1 and 3.
        QVERIFY(DropOn(Tree(), BelowTheTopCategories(), dragged.get()));
        QTRY_COMPARE(WindowTree(), QStringLiteral("1 2 3 4(5)"));
        QCOMPARE(WindowTree(), DatabaseTree());
        QCOMPARE(QueryDatabase(
                     m_db, QStringLiteral("SELECT GROUP_ID, GROUP_ORDER, GROUP_PARENT FROM TMYGROUP WHERE GROUP_ID=2")),
                 (QList<QStringList>{Texts({"2", "2", "-1"})}));

        std::unique_ptr<QMimeData> top(Tree()->model()->mimeData({Node(QStringLiteral("丙"))}));
        // 丙 dropped on its own child 丙一 must be refused with a message, leaving both the window's
        // tree and the database unchanged.
        QVERIFY(DropOn(Tree(), On(QStringLiteral("丙一")), top.get()));
        QTRY_COMPARE(m_prompt->messages.size(), 1);
        QCOMPARE(m_prompt->messages[0].text, QStringLiteral("不能把分类 [丙] 移到它自己或它的下级分类之下!"));
        QCOMPARE(m_prompt->messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(WindowTree(), QStringLiteral("1 2 3 4(5)"));
        QCOMPARE(DatabaseTree(), QStringLiteral("1 2 3 4(5)"));
    }

    // By command from the tree's context menu, to the top.
    void moveCategoryByCommand()
    {
        auto *menu = Find<TPopupMenu>(m_window.get(), "pmLeft");
        QCOMPARE(Find<TMenuItem>(menu, "M2")->text(), QStringLiteral("移动分类(&M)..."));
        Select(QStringLiteral("丙一"));
        ModalDialogAnswerer<TFrmFoliantaSelGroup> answer({[this](TFrmFoliantaSelGroup *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("移动分类"));
            QCOMPARE(Find<QLabel>(d, "lbWhat")->text(), QStringLiteral("要移动的分类: [丙一]"));
            // For a category, the dialog opens on the category's parent; ticking the top-level box
            // disables its tree.
            QCOMPARE(Find<QTreeView>(d, "tvGroups")->currentIndex(), Node(QStringLiteral("丙")));
            Find<QCheckBox>(d, "cbTopLevel")->click();
            QVERIFY(!Find<QTreeView>(d, "tvGroups")->isEnabled());
            QTest::mouseClick(Find<QPushButton>(d, "btnOk"), Qt::LeftButton);
        }});
        QVERIFY(Run("acEditMoveFL"));
        // 丙一 (5) becomes a top-level category and sorts last by its order of 5; 甲 still holds 甲一,
        // since every case starts from the seed.
        QCOMPARE(WindowTree(), QStringLiteral("1(2) 3 4 5"));
        QCOMPARE(DatabaseTree(), WindowTree());
        QCOMPARE(Tree()->currentIndex(), Node(QStringLiteral("丙一")));
    }

    void importAFolder()
    {
        const QString folder = m_fixture->path(QStringLiteral("文章"));
        // Two text files go at the top, one sits in the sub-folder 子, and x.bin holds three
        // non-text bytes.
        QDir().mkpath(folder + QStringLiteral("/子"));
        for (const auto &[name, text] :
             {std::pair{"a.txt", "甲文"}, std::pair{"b.txt", "乙文"}, std::pair{"子/c.txt", "丙文"}}) {
            QFile file(folder + u'/' + QString::fromUtf8(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) > 0);
        }
        QFile binary(folder + QStringLiteral("/x.bin"));
        QVERIFY(binary.open(QIODevice::WriteOnly) && binary.write(QByteArray("\0\1\2", 3)) == 3);
        binary.close();
        Select(QStringLiteral("乙"));
        // The folder is queued for the folder prompt, and the Yes answers the question that
        // follows, which mentions the one sub-folder, about also importing sub-folders.
        m_prompt->folderAnswers.enqueue(folder);
        m_prompt->answers.enqueue(TModalResult::mrYes); // sub-folders too
        QVERIFY(Run("acFileImportFolder"));
        QCOMPARE(m_prompt->folderRequests.size(), 1);
        QCOMPARE(m_prompt->messages.size(), 2);
        QVERIFY(m_prompt->messages[0].text.contains(QStringLiteral("有 1 个子文件夹")));
        const QString report = m_prompt->messages[1].text;
        // Three text articles are imported, 子 becomes a new category, and the binary file is
        // listed in the report, not imported.
        QVERIFY2(report.startsWith(QStringLiteral("已导入 3 篇文章，新建了 1 个分类。")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("文章/x.bin — 二进制文件")), qPrintable(report));
        // Titles come from the file names without ".txt"; 乙 shows a and b, while c goes under the
        // new 子, a child of 乙.
        QCOMPARE(Titles(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(Tree()->currentIndex(), Node(QStringLiteral("乙")));
        QVERIFY(Tree()->isExpanded(Node(QStringLiteral("乙"))));
        QCOMPARE(Node(QStringLiteral("子")).parent(), Node(QStringLiteral("乙")));
        QCOMPARE(WindowTree(), DatabaseTree());
    }

    void exportTextAndPdf()
    {
        const QString out = m_fixture->path(QStringLiteral("导出"));
        QVERIFY(QDir().mkdir(out));
        // Article 9 sits in 甲一 (2), so exporting 甲's branch covers 5 articles, not 4.
        ExecDatabase(m_db, {QStringLiteral("INSERT INTO TMYBOOK VALUES (9,'子文','','2024-02-01','下级的文章',9,2)")});
        // One handler per opening of the dialog, in order: the first run exports the branch as
        // text, the second as PDF.
        ModalDialogAnswerer<TFrmFoliantaExport> answer({
            [](TFrmFoliantaExport *d) {
                Find<QRadioButton>(d, "rbBranch")->click();
                QTest::mouseClick(Find<QPushButton>(d, "btnOk"), Qt::LeftButton);
            },
            [](TFrmFoliantaExport *d) {
                Find<QRadioButton>(d, "rbBranch")->click();
                Find<QRadioButton>(d, "rbPdf")->click();
                QTest::mouseClick(Find<QPushButton>(d, "btnOk"), Qt::LeftButton);
            },
        });
        m_prompt->folderAnswers.enqueue(out);
        QVERIFY(Run("acFileExport"));
        QCOMPARE(m_prompt->messages.last().text, QStringLiteral("已导出 5 篇文章到文件夹“%1”。").arg(out));
        // QDir sorts by name, that is by character code, giving 一, 三, 二, 四; the article from 甲一
        // goes into a sub-folder named after its category.
        QCOMPARE(QDir(out).entryList(QDir::Files), Texts({"一.txt", "三.txt", "二.txt", "四.txt"}));
        QFile child(out + QStringLiteral("/甲一/子文.txt"));
        QVERIFY(child.open(QIODevice::ReadOnly));
        // Each text file starts with title, author and date lines ending in CRLF, then a blank
        // line and the body, encoded as UTF-8.
        QCOMPARE(child.readAll(),
                 QStringLiteral("标题: 子文\r\n作者: \r\n日期: 2024-02-01\r\n\r\n下级的文章").toUtf8());

        const QString pdf = m_fixture->path(QStringLiteral("文章.pdf"));
        m_prompt->saveAnswers.enqueue(pdf);
        QVERIFY(Run("acFileExport"));
        QCOMPARE(m_prompt->messages.last().text, QStringLiteral("已导出 5 篇文章到“%1”。").arg(pdf));
        // One article after another, each starting a page of its own.
        const QStringList pages = PrintedPdf::Text(pdf).split(u'\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 5);
        const QStringList order = Texts({"一", "二", "三", "四", "子文"});
        for (int i = 0; i < 5; ++i)
            QVERIFY2(pages[i].contains(QStringLiteral("正文") + order[i])
                         || pages[i].contains(QStringLiteral("下级的文章")),
                     qPrintable(pages[i]));
    }

    // A file is copied through SQLite's backup; a server's database is
    // left to the server's own tool.
    void backUp()
    {
        const QString copy = m_fixture->path(QStringLiteral("备份.mdb"));
        m_prompt->saveAnswers.enqueue(copy);
        QVERIFY(Run("acFileBackup"));
        // On the server no save prompt appears, a single message points to pg_dump, and no file is
        // written.
        if (OnServer()) {
            QCOMPARE(m_prompt->saveRequests.size(), 0);
            QCOMPARE(m_prompt->messages.size(), 1);
            QVERIFY(m_prompt->messages[0].text.contains(QStringLiteral("pg_dump")));
            QVERIFY(!QFile::exists(copy));
            return;
        }
        QCOMPARE(m_prompt->saveRequests.size(), 1);
        // Only the first line of the message is compared; the copy is then read as a database and
        // its articles must match the original's.
        QCOMPARE(m_prompt->messages.last().text.section(u'\n', 0, 0), QStringLiteral("数据库已备份到“%1”。").arg(copy));
        const QString sql =
            QStringLiteral("SELECT BOOK_ID, BOOK_NAME, BOOK_MEMO, BOOK_GROUP FROM TMYBOOK ORDER BY BOOK_ID");
        QCOMPARE(QueryDatabase(copy, sql), QueryDatabase(m_db, sql));
    }

    // The commands are there while they have something to act on.
    void commandStates()
    {
        // With 甲 selected, which holds articles, all five commands are enabled.
        for (const char *command :
             {"acEditMoveBooks", "acEditMoveFL", "acFileImportFolder", "acFileExport", "acFileBackup"})
            QVERIFY2(Find<TAction>(m_window.get(), command)->isEnabled(), command);
        Select(QStringLiteral("乙"));
        // 乙 has no articles, so moving articles is disabled, while export stays enabled.
        QVERIFY(!Find<TAction>(m_window.get(), "acEditMoveBooks")->isEnabled());
        QVERIFY(Find<TAction>(m_window.get(), "acFileExport")->isEnabled());
    }
};

int main(int argc, char **argv)
{
    // Runs the whole test class under a QApplication once for each backend, so each case covers
    // both the database file and the server, as backUp's OnServer branch expects.
    return RunOnBothBackends<QApplication, TestOrganiseCommands>(argc, argv);
}

#include "test_organise_commands.moc"
