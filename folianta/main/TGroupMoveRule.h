#pragma once

#include "folianta/main/TGroupTree.h"

#include <QList>
#include <QString>

// Whether a category may be put below another category, or at the top, with
// nothing else changed than its parent: judged on the tree its rows build
// (TGroupTree), so that the move keeps what the tree shows.
//
// Refused: a category or a parent the tree does not show (deleted, or cut
// off from the top by another program); a parent that is the category itself
// or lies below it; a parent at a level where the category commands make no
// child (DeepestParentLevel and below); and a branch whose deepest node would
// come to lie below the deepest level the tree shows, where it would vanish
// from it. Rows sharing an id move together, so each of their nodes counts.
class TGroupMoveRule
{
public:
    enum class Verdict {
        Allowed,
        Unchanged,     // the parent is the one the category has
        MissingSource, // the category is not in the tree
        MissingTarget, // the parent is not in the tree
        IntoOwnBranch, // the parent is the category or lies below it
        TooDeep,       // past the depth the tree allows
    };

    // The deepest level a node shows at: children are looked up down to
    // DeepestParentLevel.
    static constexpr int DeepestShownLevel = TGroupTree::DeepestParentLevel + 1;

    struct Result {
        Verdict verdict = Verdict::Allowed;
        // Where the category and the deepest node of its branch would lie.
        int newLevel = 0;
        int deepestLevel = 0;
    };

    // rows: the category data in its order; parent: an id, or "-1" for the
    // top.
    static Result Check(const QList<TGroupRow> &rows, const QString &id, const QString &parent);
};
