#include "folianta/store/GroupRows.h"

#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"

QList<TGroupRow> GroupRowsOf(const TADODataSet &groups)
{
    const int id = groups.FieldIndex(QStringLiteral("GROUP_ID"));
    const int name = groups.FieldIndex(QStringLiteral("GROUP_NAME"));
    const int parent = groups.FieldIndex(QStringLiteral("GROUP_PARENT"));
    QList<TGroupRow> rows;
    const int count = groups.RecordCount();
    rows.reserve(count);
    for (int row = 0; row < count; ++row)
        rows.append({groups.TextAt(row, id), groups.TextAt(row, name), groups.TextAt(row, parent)});
    return rows;
}

QList<TGroupRow> ReadGroupRows(TADOConnection &connection)
{
    TADODataSet rows;
    rows.SetConnection(&connection);
    rows.SetCommandText(TdmFolianta::GroupListSql);
    rows.Open();
    return GroupRowsOf(rows);
}

bool GroupShown(const QList<TGroupRow> &rows, const QString &id)
{
    TGroupTree tree;
    tree.Build(rows);
    for (int i = 0; i < tree.Count(); ++i)
        if (tree.GetNodeFromIndex(i)->id() == id)
            return true;
    return false;
}
