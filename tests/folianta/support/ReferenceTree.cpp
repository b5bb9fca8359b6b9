/*
 * Builds and prints the tests' notation of the category tree, so a built tree's outline can be
 * compared with one read straight from the rows.
 */
#include "ReferenceTree.h"

#include <QStringList>

namespace {

// Lists the rows under parent in data order, recursing only while level is at most
// DeepestParentLevel. For example, "1:-1 2:1" gives "1", then "2" under it: "1(2)".
QString ReferenceOutline(const QList<TGroupRow> &rows, const QString &parent, int level)
{
    QStringList parts;
    for (const TGroupRow &row : rows) {
        if (row.parent != parent)
            continue;
        QString part = row.id.isEmpty() ? QStringLiteral("<>") : row.id;
        const QString children =
            level <= TGroupTree::DeepestParentLevel ? ReferenceOutline(rows, row.id, level + 1) : QString();
        if (!children.isEmpty())
            part += u'(' + children + u')';
        parts.append(part);
    }
    return parts.join(u' ');
}

} // namespace

QList<TGroupRow> RowsFrom(const QString &text)
{
    QList<TGroupRow> rows;
    for (const QString &token : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(u':');
        // The row is id, caption "g"+id, then parent.
        rows.append({parts[0], QStringLiteral("g") + parts[0], parts[1]});
    }
    return rows;
}

QString Outline(TGroupTree::NodeList nodes)
{
    QStringList parts;
    for (const TGroupTree::Node *node : nodes) {
        QString part = node->id().isEmpty() ? QStringLiteral("<>") : node->id();
        if (node->hasChildren())
            part += u'(' + Outline(node->children()) + u')';
        parts.append(part);
    }
    return parts.join(u' ');
}

QString ReferenceOutline(const QList<TGroupRow> &rows)
{
    return ReferenceOutline(rows, QStringLiteral("-1"), 0);
}
