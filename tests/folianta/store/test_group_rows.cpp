#include "folianta/main/TGroupTree.h"
#include "folianta/store/GroupRows.h"
#include "folianta/store/TFoliantaSchema.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every node of a tree top to bottom: level, id and caption.
QStringList Shape(const TGroupTree &tree)
{
    QStringList nodes;
    for (int i = 0; i < tree.Count(); ++i) {
        const TGroupTree::Node *node = tree.GetNodeFromIndex(i);
        nodes.append(QStringLiteral("%1 %2 %3").arg(node->level()).arg(node->id(), node->caption()));
    }
    return nodes;
}

} // namespace

class TestGroupRows : public QObject
{
    Q_OBJECT

private slots:
    // The rows read from a dataset hold, for every kind of stored value,
    // the texts TextAt gives, and build the tree those texts build.
    void rowsReadAsTheirTexts()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("groups.mdb"));
        TFoliantaSchema::Create(file, false);
        TADOConnection connection;
        connection.SetConnectionString(TFoliantaSchema::FileConnectionString(file));
        connection.SetConnected(true);
        TADODataSet groups;
        groups.SetConnection(&connection);
        // Whole numbers and texts as ids and parents (canonical decimal
        // texts, leading zeros, other texts, numbers too long to read back
        // as one, empty and missing parents); names as text with a byte
        // order mark, bad and cut-off UTF-8, empty, a number, a real, null.
        groups.SetCommandText(QStringLiteral(
            "SELECT column1 AS GROUP_ID, column2 AS GROUP_NAME, column3 AS GROUP_PARENT FROM (VALUES"
            " (1, '甲', -1), ('2', '乙', '1'), ('007', '丙', 1), (3, CAST(X'EFBBBF41' AS TEXT), '-1'),"
            " ('x', CAST(X'41FF42' AS TEXT), 2), (4, CAST(X'41E6' AS TEXT), 'x'), (5, '', ''),"
            " (6, 42, NULL), (7, 2.5, '007'), (1000000000000000000, NULL, 1),"
            " (8, '子', 1000000000000000000), (-9, '负', -1), (10, '十', -9))"));
        groups.Open();
        const int id = groups.FieldIndex(QStringLiteral("GROUP_ID"));
        const int name = groups.FieldIndex(QStringLiteral("GROUP_NAME"));
        const int parent = groups.FieldIndex(QStringLiteral("GROUP_PARENT"));

        const TGroupRows rows = GroupRowsOf(groups);
        QCOMPARE(rows.size(), groups.RecordCount());
        QList<TGroupRow> texts;
        for (int row = 0; row < groups.RecordCount(); ++row) {
            texts.append({groups.TextAt(row, id), groups.TextAt(row, name), groups.TextAt(row, parent)});
            QCOMPARE(rows.Id(row), texts.last().id);
            QCOMPARE(rows.Name(row), texts.last().name);
            QCOMPARE(rows.Parent(row), texts.last().parent);
        }

        TGroupTree fromRows;
        fromRows.Build(TGroupRows(rows));
        TGroupTree fromTexts;
        fromTexts.Build(texts);
        QCOMPARE(Shape(fromRows), Shape(fromTexts));
    }
};

QTEST_MAIN(TestGroupRows)
#include "test_group_rows.moc"
