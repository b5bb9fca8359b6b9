#pragma once

#include "folianta/main/TGroupTree.h"

#include <QList>
#include <QString>

// The category tree as the tests write and read it.

// Rows written as "id:parent" separated by spaces, in data order; a node's
// caption is "g" followed by its id.
QList<TGroupRow> RowsFrom(const QString &text);

// Ids of the nodes with their children in parentheses, e.g. "1(2(3)) 4";
// an empty id shows as "<>".
QString Outline(TGroupTree::NodeList nodes);

// The tree read straight from the rules, one lookup over all rows per node:
// the rows whose parent is the node's id, in data order, looked up for
// nodes of levels 0 to 50, starting from the rows whose parent is "-1". In
// the form of Outline, which a built tree must match.
QString ReferenceOutline(const QList<TGroupRow> &rows);
