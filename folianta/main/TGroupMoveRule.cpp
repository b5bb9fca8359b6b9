/*
 * Judges a move on a freshly built tree. It collects every node whose id is the category (sources)
 * and, unless the parent is "-1", every node whose id is the parent (targets). It then checks in
 * turn for a missing source, a missing target, an unchanged parent, a target within a source's
 * branch, and finally the depth.
 */
#include "folianta/main/TGroupMoveRule.h"

#include <algorithm>
#include <vector>

namespace {

using Node = TGroupTree::Node;

// Levels below the node down to its deepest descendant in the tree.
int BranchDepth(const Node *node)
{
    int depth = 0;
    std::vector<const Node *> pending{node};
    while (!pending.empty()) {
        const Node *current = pending.back();
        pending.pop_back();
        // Depth is measured from the starting node, so a leaf gives 0 and a node with a grandchild
        // gives 2.
        depth = std::max(depth, current->level() - node->level());
        for (const Node *child : current->children())
            pending.push_back(child);
    }
    return depth;
}

bool WithinBranch(const Node *node, const Node *top)
{
    for (; node; node = node->parent())
        if (node == top)
            return true;
    return false;
}

} // namespace

TGroupMoveRule::Result TGroupMoveRule::Check(const QList<TGroupRow> &rows, const QString &id, const QString &parent)
{
    TGroupTree tree;
    tree.Build(rows);
    const bool toTop = parent == QLatin1String("-1");
    std::vector<const Node *> sources;
    std::vector<const Node *> targets;
    for (int i = 0; i < tree.Count(); ++i) {
        const Node *node = tree.GetNodeFromIndex(i);
        if (node->id() == id)
            sources.push_back(node);
        if (!toTop && node->id() == parent)
            targets.push_back(node);
    }
    Result result;
    if (sources.empty()) {
        result.verdict = Verdict::MissingSource;
        return result;
    }
    if (!toTop && targets.empty()) {
        result.verdict = Verdict::MissingTarget;
        return result;
    }
    // The parent counts as unchanged only when every node of the id already has it. If one copy
    // sits elsewhere, the checks go on.
    const bool unchanged = std::all_of(sources.begin(), sources.end(), [&](const Node *node) {
        return toTop ? !node->parent() : node->parent() && node->parent()->id() == parent;
    });
    if (unchanged) {
        result.verdict = Verdict::Unchanged;
        return result;
    }
    // With several target nodes, the deepest one decides. For a move to the top this stays -1, so
    // the new level is 0.
    int targetLevel = -1;
    for (const Node *target : targets) {
        targetLevel = std::max(targetLevel, target->level());
        for (const Node *source : sources) {
            if (WithinBranch(target, source)) {
                result.verdict = Verdict::IntoOwnBranch;
                return result;
            }
        }
    }
    int depth = 0;
    for (const Node *source : sources)
        depth = std::max(depth, BranchDepth(source));
    result.newLevel = targetLevel + 1;
    result.deepestLevel = result.newLevel + depth;
    // A target at level 49 gives newLevel 50, which is allowed. But a branch of depth 2 gives a
    // deepest level of 52, past DeepestShownLevel 51, so the verdict is TooDeep.
    if (result.newLevel > TGroupTree::DeepestParentLevel || result.deepestLevel > DeepestShownLevel)
        result.verdict = Verdict::TooDeep;
    return result;
}
