#include "platform/ui/TTreeView.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QtTest>

#include <functional>

namespace {

// Counts how often the captions are measured.
class CountingTreeView : public TTreeView
{
public:
    CountingTreeView() : TTreeView(QStringLiteral("tvTest")) {}
    int sizeHintForColumn(int column) const override
    {
        ++measured;
        return TTreeView::sizeHintForColumn(column);
    }
    mutable int measured = 0;
};

// rows top-level rows named by caption(i), each with one child whose
// caption is longer.
void fill(QStandardItemModel &model, int rows, const std::function<QString(int)> &caption)
{
    model.clear();
    for (int i = 0; i < rows; ++i) {
        auto *item = new QStandardItem(caption(i));
        item->appendRow(new QStandardItem(caption(i) + QStringLiteral(" 下一级的类别")));
        model.appendRow(item);
    }
}

// The width Qt's own fitting gives the same rows, expanded as in the view
// shown, in a view of its size.
int qtFittedWidth(QStandardItemModel &model, const QTreeView &shown)
{
    QTreeView reference;
    reference.setHeaderHidden(true);
    reference.header()->setStretchLastSection(false);
    reference.header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    reference.setUniformRowHeights(true);
    reference.setModel(&model);
    reference.resize(shown.size());
    reference.show();
    const std::function<void(const QModelIndex &)> expandAsShown = [&](const QModelIndex &parent) {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            if (shown.isExpanded(index)) {
                reference.expand(index);
                expandAsShown(index);
            }
        }
    };
    expandAsShown(QModelIndex());
    QCoreApplication::processEvents();
    return reference.columnWidth(0);
}

} // namespace

class TestTreeView : public QObject
{
    Q_OBJECT

private slots:
    // The column is as wide as Qt's fitting makes it, after each kind of
    // change of the rows, also past the thousand rows it measures.
    void columnFitsItsCaptions_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("longRow");
        QTest::newRow("few rows") << 5 << 3;
        QTest::newRow("long caption first of many") << 3000 << 0;
        QTest::newRow("long caption within the measured rows") << 3000 << 900;
        QTest::newRow("long caption beyond the measured rows") << 3000 << 2500;
    }
    void columnFitsItsCaptions()
    {
        QFETCH(int, rows);
        QFETCH(int, longRow);
        const auto caption = [longRow](int i) {
            return i == longRow ? QStringLiteral("一个名字很长很长很长很长很长的类别 %1").arg(i)
                                : QStringLiteral("类别 %1").arg(i);
        };
        QStandardItemModel model;
        fill(model, rows, caption);
        TTreeView tree(QStringLiteral("tvTest"));
        tree.setModel(&model);
        tree.resize(200, 300);
        tree.show();
        QCoreApplication::processEvents();
        QCOMPARE(tree.columnWidth(0), qtFittedWidth(model, tree));

        tree.FullExpand();
        QCoreApplication::processEvents();
        QCOMPARE(tree.columnWidth(0), qtFittedWidth(model, tree));

        tree.FullCollapse();
        QCoreApplication::processEvents();
        QCOMPARE(tree.columnWidth(0), qtFittedWidth(model, tree));

        // A caption renamed, a row added, a row removed, one node expanded.
        const struct {
            const char *change;
            std::function<void()> apply;
        } changes[] = {
            {"rename", [&] { model.item(1)->setText(QStringLiteral("改名以后比原来长得多的类别名字")); }},
            {"insert",
             [&] {
                 model.insertRow(0, new QStandardItem(QStringLiteral("新加的名字更长更长更长更长更长更长的类别")));
             }},
            {"remove", [&] { model.removeRow(0); }},
            {"expand", [&] { tree.expand(model.index(1, 0)); }},
        };
        for (const auto &change : changes) {
            change.apply();
            QCoreApplication::processEvents();
            QVERIFY2(tree.columnWidth(0) == qtFittedWidth(model, tree), change.change);
        }
    }

    // Built once and shown: the captions are measured once, and resizing the
    // view (as the window's layout does at its start) measures nothing again.
    void resizingDoesNotMeasureAgain()
    {
        QStandardItemModel model;
        fill(model, 2000, [](int i) { return QStringLiteral("类别 %1").arg(i); });
        CountingTreeView tree;
        tree.setModel(&model);
        tree.show();
        QCoreApplication::processEvents();
        QCOMPARE(tree.measured, 1);
        for (const QSize size : {QSize(150, 200), QSize(300, 500), QSize(120, 90)}) {
            tree.resize(size);
            QCoreApplication::processEvents();
        }
        QCOMPARE(tree.measured, 1);

        // A new tree is measured again, once.
        fill(model, 10, [](int i) { return QStringLiteral("新的类别 %1").arg(i); });
        QCoreApplication::processEvents();
        QCOMPARE(tree.measured, 2);
    }
};

QTEST_MAIN(TestTreeView)
#include "test_tree_view.moc"
