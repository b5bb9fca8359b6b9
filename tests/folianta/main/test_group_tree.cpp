/*
 * Exercises TGroupTree, which builds a category tree from rows of id, caption and parent id, and
 * TGroupTreeModel, which presents that tree through Qt's item-model interface. Table tests feed
 * short row texts through RowsFrom and compare the result with Outline, and random rows are
 * checked against ReferenceOutline. After each build or edit, verifyStructure cross-checks parent
 * links, rows, levels and the top-to-bottom numbering that GetNodeFromIndex and IndexOfNode share.
 * The model tests run their edits under QAbstractItemModelTester and signal spies, so each change
 * must arrive as the right reset, insert, remove or data-changed signal.
 */
#include "ReferenceTree.h"
#include "folianta/main/TGroupTreeModel.h"

#include <QAbstractItemModelTester>
#include <QPixmap>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

using Node = TGroupTree::Node;

namespace {

// Appends each node before its children, depth first, which is the top-to-bottom order the tree
// numbers its nodes in; verifyStructure compares indexes against this list.
void walk(TGroupTree::NodeList nodes, std::vector<const Node *> &out)
{
    for (const Node *node : nodes) {
        out.push_back(node);
        walk(node->children(), out);
    }
}

// Checks every link of the tree against the others: parents, rows, levels,
// the count, and the positions top to bottom against a walk of the children.
void verifyStructure(const TGroupTree &tree)
{
    std::vector<const Node *> order;
    walk(tree.TopLevelNodes(), order);
    QCOMPARE(tree.Count(), int(order.size()));
    for (int i = 0; i < int(order.size()); ++i) {
        const Node *node = order[i];
        const Node *parent = node->parent();
        // Top-level nodes have no parent, so their row is looked up in TopLevelNodes instead of a
        // child list.
        const TGroupTree::NodeList siblings = parent ? parent->children() : tree.TopLevelNodes();
        QVERIFY(node->row() < int(siblings.size()));
        QCOMPARE(siblings[node->row()], node);
        // A level is the parent's plus one, so a chain 1(2(3)) sits at levels 0, 1 and 2.
        QCOMPARE(node->level(), parent ? parent->level() + 1 : 0);
        QCOMPARE(tree.GetNodeFromIndex(i), node);
        QCOMPARE(tree.IndexOfNode(node), i);
    }
    // One before the first index and one past the last must both give null, never a node.
    QVERIFY(!tree.GetNodeFromIndex(-1));
    QVERIFY(!tree.GetNodeFromIndex(tree.Count()));
}

// Lists ids in index order, so the add and rename tests can compare the whole order as one string
// such as "1 2 3 6 4".
QString idsTopToBottom(const TGroupTree &tree)
{
    QStringList ids;
    for (int i = 0; i < tree.Count(); ++i)
        ids.append(tree.GetNodeFromIndex(i)->id());
    return ids.join(u' ');
}

// Returns the topmost node with that id, so with repeated ids only the first copy is found; null
// when no node matches.
Node *nodeWithId(const TGroupTree &tree, const QString &id)
{
    for (int i = 0; i < tree.Count(); ++i)
        if (tree.GetNodeFromIndex(i)->id() == id)
            return tree.GetNodeFromIndex(i);
    return nullptr;
}

// Categories of any shape, including what a damaged table may hold: repeated
// ids, parents that name no row, self-parents and empty parents.
QList<TGroupRow> randomRows(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<TGroupRow> rows;
    for (int i = 0; i < count; ++i) {
        // Kinds 0 to 2 and row 0 make a top-level row, 3 names a parent at or above count that no
        // id reaches, 4 makes the row its own parent, 5 leaves the parent empty, and 6 or more
        // point at an earlier row.
        const int kind = random.bounded(20);
        QString parent;
        if (kind < 3 || i == 0)
            parent = QStringLiteral("-1");
        else if (kind == 3)
            parent = QString::number(count + random.bounded(10));
        else if (kind == 4)
            parent = QString::number(i);
        else if (kind != 5)
            parent = QString::number(random.bounded(i));
        // Kind 6 picks an id from 0 to i, which may repeat an id already used; every other kind
        // keeps the row index as its id.
        const int id = kind == 6 ? random.bounded(i + 1) : i;
        // Captions use the row index, so they stay distinct even when ids repeat.
        rows.append({QString::number(id), QStringLiteral("c%1").arg(i), parent});
    }
    return rows;
}

} // namespace

// Each slot is one test case; a _data slot fills the table that the slot of the same name then
// reads row by row.
class TestGroupTree : public QObject
{
    Q_OBJECT

private slots:
    void buildShape_data();
    void buildShape();
    void buildDepth_data();
    void buildDepth();
    void buildMatchesNaiveReading();
    void buildKeepsRowTexts();
    void buildOutOfMemoryLeavesEmptyTree();
    void groupPath();
    void renameOneOfRepeatedNodes();
    void addAndDeleteKeepPositions();
    void modelStaysConsistent();
    void modelSignalsAndRoles();
};

void TestGroupTree::buildShape_data()
{
    // Each case lists id:parent pairs separated by spaces; the shape writes children in
    // parentheses after their parent.
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("shape");

    QTest::newRow("no categories") << ""
                                   << "";
    // 4 names a parent no row has, 5 and 6 name each other and 7 names itself, so none of them
    // reaches a top-level row and only the chain from 1 is built.
    QTest::newRow("unreachable rows left out") << "1:-1 2:1 3:2 4:9 5:6 6:5 7:7"
                                               << "1(2(3))";
    QTest::newRow("siblings in data order, not id order") << "1:-1 9:1 3:1 5:1 2:-1 0:-1"
                                                          << "1(9 3 5) 2 0";
    QTest::newRow("children listed before their parent") << "3:2 2:1 1:-1"
                                                         << "1(2(3))";
    // The second row of id 1 is another top-level node, and the children of id 1 hang under both
    // copies.
    QTest::newRow("repeated top-level id") << "1:-1 2:1 1:-1 3:1"
                                           << "1(2 3) 1(2 3)";
    QTest::newRow("repeated child id") << "1:-1 2:1 2:1 3:2"
                                       << "1(2(3) 2(3))";
    // The rows with an empty parent become no node, and they do not attach under the top-level row
    // whose id is empty, which prints as <>.
    QTest::newRow("empty parent is no parent, not a match for an empty id") << "1:-1 2: :-1 5:"
                                                                            << "1 <>";
    // Only the exact text -1 marks a top-level row; -01 and 1- are parents that no row has, so
    // rows 2 and 3 are left out.
    QTest::newRow("-1 only as exact text") << "1:-1 2:-01 3:1-"
                                           << "1";
    QTest::newRow("ids far apart") << "1:-1 900000000000:1 5:900000000000 6:1"
                                   << "1(900000000000(5) 6)";
    // Ids are compared as text: 01 and 1 are different rows, both children of b, and x hangs under
    // 01 only.
    QTest::newRow("ids that are not numbers") << "a:-1 b:a 01:b 1:b x:01"
                                              << "a(b(01(x) 1))";
}

void TestGroupTree::buildShape()
{
    QFETCH(QString, rows);
    QFETCH(QString, shape);

    TGroupTree tree;
    tree.Build(RowsFrom(rows));
    QCOMPARE(Outline(tree.TopLevelNodes()), shape);
    verifyStructure(tree);
}

void TestGroupTree::buildDepth_data()
{
    QTest::addColumn<QList<TGroupRow>>("rows");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("deepestLevel");

    // A chain from 0 to 52 is 53 rows deep, but only 52 nodes are built, at levels 0 to 51.
    QList<TGroupRow> chain{{QStringLiteral("0"), QStringLiteral("g0"), QStringLiteral("-1")}};
    for (int i = 1; i < 53; ++i)
        chain.append({QString::number(i), QStringLiteral("g%1").arg(i), QString::number(i - 1)});
    QTest::newRow("chain of 53 stops at level 51") << chain << 52 << 51;
    // The row 1:1 is a child of every node with id 1, including the ones it creates, so the chain
    // grows until the depth limit cuts it at 52 nodes.
    QTest::newRow("self-parent reached through a repeated id") << RowsFrom(QStringLiteral("1:-1 1:1")) << 52 << 51;
    QTest::newRow("cycle reached through a repeated id") << RowsFrom(QStringLiteral("1:-1 2:1 1:2")) << 52 << 51;
    // Two top-level 1s, each with two 2s, each with two 3s: 2 + 4 + 8 = 14 nodes, the deepest at
    // level 2.
    QTest::newRow("repeated ids multiply per level")
        << RowsFrom(QStringLiteral("1:-1 1:-1 2:1 2:1 3:2 3:2")) << 2 + 4 + 8 << 2;
    // Two children of id 1 under every node of id 1 would double the nodes
    // on each of 51 levels.
    QTest::newRow("repeats multiplying without end stop at the limit")
        << RowsFrom(QStringLiteral("1:-1 1:1 1:1")) << 3 + TGroupTree::MaxRepeatedNodes << 51;
}

void TestGroupTree::buildDepth()
{
    QFETCH(QList<TGroupRow>, rows);
    QFETCH(int, count);
    QFETCH(int, deepestLevel);

    TGroupTree tree;
    tree.Build(rows);
    QCOMPARE(tree.Count(), count);
    // Starts below every real level, so an empty tree would report -1.
    int deepest = -1;
    for (int i = 0; i < tree.Count(); ++i)
        deepest = std::max(deepest, tree.GetNodeFromIndex(i)->level());
    QCOMPARE(deepest, deepestLevel);
    verifyStructure(tree);
}

void TestGroupTree::buildMatchesNaiveReading()
{
    // Fixed seeds keep the random rows the same on every run, so any failure can be repeated.
    for (quint32 seed = 1; seed <= 20; ++seed) {
        const QList<TGroupRow> rows = randomRows(300, seed);
        TGroupTree tree;
        tree.Build(rows);
        QCOMPARE(Outline(tree.TopLevelNodes()), ReferenceOutline(rows));
        verifyStructure(tree);
    }
}

void TestGroupTree::buildKeepsRowTexts()
{
    TGroupTree tree;
    tree.Build({{QStringLiteral("4"), QStringLiteral("甲"), QStringLiteral("-1")},
                {QStringLiteral("7"), QStringLiteral(" 乙 "), QStringLiteral("4")}});
    // The second Build replaces the first tree entirely; only its two rows remain, with their
    // captions kept as given, spaces included.
    tree.Build({{QStringLiteral("12"), QStringLiteral(" 文章 "), QStringLiteral("-1")},
                {QStringLiteral("13"), QStringLiteral("子类"), QStringLiteral("12")}});

    QCOMPARE(tree.Count(), 2);
    const Node *top = tree.GetNodeFromIndex(0);
    QCOMPARE(top->id(), QStringLiteral("12"));
    QCOMPARE(top->caption(), QStringLiteral(" 文章 "));
    QVERIFY(!top->parent());
    const Node *child = tree.GetNodeFromIndex(1);
    QCOMPARE(child->caption(), QStringLiteral("子类"));
    QCOMPARE(child->parent(), top);
    QCOMPARE(child->level(), 1);
}

void TestGroupTree::buildOutOfMemoryLeavesEmptyTree()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer's allocator ends the process when memory runs out instead of throwing std::bad_alloc");
#endif
    // In a child process whose address space has room for only a part of
    // the million nodes these rows make.
    const QList<TGroupRow> rows = RowsFrom(QStringLiteral("1:-1 1:1 1:1"));
    // The memory limit is set in a forked child, so that running out of memory stays inside that
    // process; the child's exit code reports the outcome.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        long pages = 0;
        // The first field of statm is the process's total size in pages; times the page size plus
        // 16 MiB (16 << 20), it becomes the address-space limit.
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlimit limit{rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (16 << 20), RLIM_INFINITY};
        // Exit 3 when the size could not be read or the limit set, 2 when Build finished without
        // running out, 1 when the tree was left partly filled, and 0 only when Build threw
        // std::bad_alloc and left the tree empty.
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        TGroupTree tree;
        try {
            tree.Build(rows);
            _exit(2);
        } catch (const std::bad_alloc &) {}
        _exit(tree.Count() == 0 && tree.TopLevelNodes().empty() && !tree.GetNodeFromIndex(0) ? 0 : 1);
    }
    int status = 0;
    // The child must have exited normally with code 0; a crash or any other code fails the test.
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestGroupTree::groupPath()
{
    TGroupTree tree;
    // The path joins captions from the top down with ->, keeping their spaces, and a null node
    // gives a null string.
    tree.Build({{QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("-1")},
                {QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("1")},
                {QStringLiteral("3"), QStringLiteral("C"), QStringLiteral("2")},
                {QStringLiteral("4"), QStringLiteral(" D "), QStringLiteral("2")}});

    QCOMPARE(TGroupTree::GroupPath(nodeWithId(tree, QStringLiteral("3"))), QStringLiteral("A->B->C"));
    QCOMPARE(TGroupTree::GroupPath(nodeWithId(tree, QStringLiteral("4"))), QStringLiteral("A->B-> D "));
    QCOMPARE(TGroupTree::GroupPath(nodeWithId(tree, QStringLiteral("1"))), QStringLiteral("A"));
    QCOMPARE(TGroupTree::GroupPath(nullptr), QString());
}

void TestGroupTree::renameOneOfRepeatedNodes()
{
    // Both nodes of id 1 have row 2's node as their child.
    TGroupTree tree;
    // The copies read 1 2 1 2 from top to bottom, so index 1 and index 3 are two separate nodes,
    // both made from row 2.
    tree.Build(RowsFrom(QStringLiteral("1:-1 1:-1 2:1")));
    QCOMPARE(idsTopToBottom(tree), QStringLiteral("1 2 1 2"));
    // Only the node passed is renamed: it keeps its id, and the other copy at index 3 keeps its
    // caption.
    tree.Rename(tree.GetNodeFromIndex(1), QStringLiteral("新名"));

    QCOMPARE(tree.GetNodeFromIndex(1)->caption(), QStringLiteral("新名"));
    QCOMPARE(tree.GetNodeFromIndex(1)->id(), QStringLiteral("2"));
    QCOMPARE(tree.GetNodeFromIndex(3)->caption(), QStringLiteral("g2"));
}

void TestGroupTree::addAndDeleteKeepPositions()
{
    TGroupTree tree;
    tree.Build(RowsFrom(QStringLiteral("1:-1 2:1 3:2 6:2 4:-1")));
    QCOMPARE(idsTopToBottom(tree), QStringLiteral("1 2 3 6 4"));

    // A new node goes after the parent's existing children, so 5 lands after 6 under 2, at index 4
    // and level 2.
    Node *added = tree.AddNode(nodeWithId(tree, QStringLiteral("2")), QStringLiteral("5"), QStringLiteral("g5"));
    QCOMPARE(added->level(), 2);
    QCOMPARE(idsTopToBottom(tree), QStringLiteral("1 2 3 6 5 4"));
    QCOMPARE(tree.IndexOfNode(added), 4);
    // A null parent adds a top-level node after the last one.
    tree.AddNode(nullptr, QStringLiteral("7"), QStringLiteral("g7"));
    QCOMPARE(idsTopToBottom(tree), QStringLiteral("1 2 3 6 5 4 7"));
    verifyStructure(tree);

    // Deleting 3 moves its later siblings up one row, so node 5 goes from row 2 to row 1.
    tree.DeleteNode(nodeWithId(tree, QStringLiteral("3")));
    QCOMPARE(idsTopToBottom(tree), QStringLiteral("1 2 6 5 4 7"));
    QCOMPARE(added->row(), 1);
    verifyStructure(tree);

    // Deleting a node removes its whole subtree, here 1 together with 2, 6 and 5.
    tree.DeleteNode(nodeWithId(tree, QStringLiteral("1")));
    QCOMPARE(idsTopToBottom(tree), QStringLiteral("4 7"));
    verifyStructure(tree);

    // Added after deletes, in the storage a deleted node left.
    Node *reused = tree.AddNode(nodeWithId(tree, QStringLiteral("4")), QStringLiteral("8"), QStringLiteral("g8"));
    QCOMPARE(idsTopToBottom(tree), QStringLiteral("4 8 7"));
    // The reused storage must carry over neither the deleted node's children nor its caption.
    QVERIFY(!reused->hasChildren());
    QCOMPARE(reused->caption(), QStringLiteral("g8"));
    verifyStructure(tree);

    // After Clear, verifyStructure also checks that indexes -1 and 0 both give null.
    tree.Clear();
    QCOMPARE(tree.Count(), 0);
    verifyStructure(tree);
}

void TestGroupTree::modelStaysConsistent()
{
    TGroupTreeModel model;
    // The tester checks every signal and index the model produces during the steps below and
    // reports through QtTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    model.Rebuild(randomRows(500, 7));
    // More than 300 of the 500 random rows must become nodes, so the edits below work on a tree of
    // real size.
    QVERIFY(model.tree().Count() > 300);
    verifyStructure(model.tree());

    QRandomGenerator random(11);
    for (int step = 0; step < 100; ++step) {
        // The index is drawn from the current count on each step, since adds and deletes change
        // it.
        Node *node = model.tree().GetNodeFromIndex(random.bounded(model.tree().Count()));
        // The steps cycle through adding a child, adding a top-level node, renaming and deleting,
        // 25 of each; ids from 10000 up cannot collide with the random ids, which stay below 500.
        switch (step % 4) {
        case 0:
            model.AddNode(node, QString::number(10000 + step), QStringLiteral("new"));
            break;
        case 1:
            model.AddNode(nullptr, QString::number(10000 + step), QStringLiteral("top"));
            break;
        case 2:
            model.RenameNode(node, QStringLiteral("renamed"));
            break;
        case 3:
            model.DeleteNode(node);
            break;
        }
        // A failure found by the tester ends the loop, so one fault does not cascade through the
        // later steps.
        if (QTest::currentTestFailed())
            return;
    }
    verifyStructure(model.tree());

    // The model shows exactly the tree's nodes, in the same order.
    QStringList fromModel;
    // std::function lets the lambda call itself; it reads each parent before its children, the
    // same order that idsTopToBottom uses.
    const std::function<void(const QModelIndex &)> read = [&](const QModelIndex &parent) {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex at = model.index(row, 0, parent);
            fromModel.append(at.data(TGroupTreeModel::IdRole).toString());
            read(at);
        }
    };
    read({});
    QCOMPARE(fromModel.join(u' '), idsTopToBottom(model.tree()));

    // Setting an icon and clearing the model still run under the tester, so both must emit
    // consistent signals.
    model.setIcon(QIcon(QPixmap(16, 16)));
    model.Clear();
    QCOMPARE(model.rowCount(), 0);
}

void TestGroupTree::modelSignalsAndRoles()
{
    TGroupTreeModel model;
    // The spies record each signal with its arguments, so the test can check how many were sent
    // and which parent and rows they named.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // A rebuild shows up as one model reset, with no row insertions.
    model.Rebuild(RowsFrom(QStringLiteral("1:-1 2:1 3:1")));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);

    Node *one = model.tree().GetNodeFromIndex(0);
    const QModelIndex oneAt = model.indexFromNode(one);
    QCOMPARE(model.nodeFromIndex(oneAt), one);
    // The display role gives the caption and IdRole the id; no icon is shown before setIcon is
    // called.
    QCOMPARE(oneAt.data().toString(), QStringLiteral("g1"));
    QCOMPARE(oneAt.data(TGroupTreeModel::IdRole).toString(), QStringLiteral("1"));
    QVERIFY(!oneAt.data(Qt::DecorationRole).isValid());
    QCOMPARE(model.rowCount(oneAt), 2);

    // Node 1 already has two children, so the new one is inserted at row 2 under node 1's index.
    Node *added = model.AddNode(one, QStringLiteral("4"), QStringLiteral("g4"));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][0].value<QModelIndex>(), oneAt);
    QCOMPARE(inserted[0][1].toInt(), 2);
    QCOMPARE(model.index(2, 0, oneAt), model.indexFromNode(added));

    // Index 1 is node 2, the first child of 1, so the removal names row 0 and g4 moves up to row
    // 1.
    model.DeleteNode(model.tree().GetNodeFromIndex(1));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed[0][0].value<QModelIndex>(), oneAt);
    QCOMPARE(removed[0][1].toInt(), 0);
    QCOMPARE(model.index(1, 0, oneAt).data().toString(), QStringLiteral("g4"));

    // A rename sends exactly one dataChanged, whose first index is the renamed node.
    model.RenameNode(added, QStringLiteral("新名"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].value<QModelIndex>(), model.indexFromNode(added));
    QCOMPARE(model.indexFromNode(added).data().toString(), QStringLiteral("新名"));

    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    // Changing the icon refreshes rows already shown, adding more dataChanged signals, and each
    // node then shows the red picture.
    model.setIcon(QIcon(picture));
    QVERIFY(changed.count() > 1);
    const QIcon shown = model.indexFromNode(added).data(Qt::DecorationRole).value<QIcon>();
    QCOMPARE(shown.pixmap(16, 16).toImage().pixelColor(0, 0), QColor(Qt::red));
    // Captions cannot be edited in place through a view.
    QVERIFY(!(model.flags(oneAt) & Qt::ItemIsEditable));

    // An invalid index and a null node map to each other's empty value.
    QCOMPARE(model.nodeFromIndex({}), nullptr);
    QCOMPARE(model.indexFromNode(nullptr), QModelIndex());
}

QTEST_MAIN(TestGroupTree)
#include "test_group_tree.moc"
