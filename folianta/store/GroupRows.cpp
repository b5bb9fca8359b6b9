/*
 * Turns the category rows of a data set into a TGroupRows set or a TGroupRow list, and checks
 * whether an id appears in the tree built from such rows. ReadGroupRows runs GroupListSql on the
 * given connection and passes the opened data set through GroupRowsOf.
 */
#include "folianta/store/GroupRows.h"

#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"

TGroupRows GroupRowsOf(const TADODataSet &groups)
{
    const int id = groups.FieldIndex(QStringLiteral("GROUP_ID"));
    const int name = groups.FieldIndex(QStringLiteral("GROUP_NAME"));
    const int parent = groups.FieldIndex(QStringLiteral("GROUP_PARENT"));
    // An id or parent stored as an integer is kept as a number; any other kind is read as text.
    const auto key = [&groups](int row, int field) -> TGroupRows::Key {
        const TRowValues::StoredText stored = groups.StoredTextAt(row, field);
        if (stored.kind == TRowValues::StoredText::Kind::Integer)
            return stored.number;
        return groups.TextAt(row, field);
    };
    TGroupRows rows;
    const int count = groups.RecordCount();
    rows.reserve(count);
    for (int row = 0; row < count; ++row) {
        const TRowValues::StoredText stored = groups.StoredTextAt(row, name);
        // A name stored as text goes in as its UTF-8 bytes; other kinds are converted through
        // TextAt.
        if (stored.kind == TRowValues::StoredText::Kind::Text)
            rows.Append(key(row, id), stored.utf8, key(row, parent));
        else
            rows.Append(key(row, id), groups.TextAt(row, name), key(row, parent));
    }
    return rows;
}

QList<TGroupRow> ReadGroupRows(TADOConnection &connection)
{
    TADODataSet rows;
    rows.SetConnection(&connection);
    rows.SetCommandText(TdmFolianta::GroupListSql);
    rows.Open();
    const TGroupRows read = GroupRowsOf(rows);
    QList<TGroupRow> list;
    list.reserve(read.size());
    for (int row = 0; row < read.size(); ++row)
        list.append(read.Row(row));
    return list;
}

bool GroupShown(const QList<TGroupRow> &rows, const QString &id)
{
    TGroupTree tree;
    tree.Build(rows);
    // The id is looked up among the nodes of the built tree rather than in rows themselves.
    for (int i = 0; i < tree.Count(); ++i)
        if (tree.GetNodeFromIndex(i)->id() == id)
            return true;
    return false;
}
