#pragma once

#include "folianta/main/TGroupRows.h"

#include <QList>
#include <QString>

#include <memory_resource>
#include <span>
#include <vector>

// The category tree without a window: nodes with a caption and the id text of
// their category, ordered as they were added, addressable by their position in
// the whole tree from top to bottom (expanded or not).
class TGroupTree
{
public:
    class Node;
    // Nodes in order: a view of a list that the tree keeps, valid until the
    // tree next changes.
    using NodeList = std::span<Node *const>;

    class Node
    {
    public:
        QString caption() const { return m_rows->Name(m_textRow); }
        // The node's cell: its category's GROUP_ID as decimal text.
        QString id() const { return m_rows->Id(m_textRow); }
        // Top-level nodes have level 0.
        int level() const { return m_level; }
        Node *parent() const { return m_parent; }
        NodeList children() const { return {m_children, std::size_t(m_childCount)}; }
        bool hasChildren() const { return m_childCount > 0; }
        // Position among the node's siblings (or among the top-level nodes).
        int row() const { return m_row; }

    private:
        friend class TGroupTree;

        // The row of the tree's rows whose id and name the node shows. Nodes
        // of one row share it, so a build copies no text.
        const TGroupRows *m_rows = nullptr;
        int m_textRow = -1;
        Node *m_parent = nullptr;
        // The children, in the tree's storage, with room for m_childCapacity.
        Node **m_children = nullptr;
        int m_childCount = 0;
        int m_childCapacity = 0;
        int m_level = 0;
        int m_row = 0;
        int m_position = -1; // valid while the tree's position list is
    };

    // Children are looked up only for nodes down to this level, so the
    // deepest nodes a build makes sit one level below it.
    static constexpr int DeepestParentLevel = 50;
    // Ids held by several rows repeat whole subtrees, and where such rows
    // also form a cycle the repeats multiply with every level, past any
    // memory. A build makes at most this many nodes beyond one per row and
    // leaves the rest of such a tree out.
    static constexpr int MaxRepeatedNodes = 1'000'000;

    TGroupTree() = default;
    ~TGroupTree();
    TGroupTree(const TGroupTree &) = delete;
    TGroupTree &operator=(const TGroupTree &) = delete;

    // Replaces the whole tree by the one the rows describe. The rows come in
    // the category data's order, which is the order of siblings. Top-level
    // nodes are the rows whose parent is "-1"; a node's children are the rows
    // whose parent equals its id, looked up for nodes of levels 0 to 50.
    // Rows not reachable that way are left out; an id held by several rows
    // gives several nodes, each with the children of that id (within
    // MaxRepeatedNodes). Linear in the number of rows plus the number of
    // nodes made.
    void Build(const QList<TGroupRow> &rows);
    void Build(TGroupRows rows);
    void Clear();

    // Appends a node as the last child of parent, or as the last top-level
    // node when parent is null.
    Node *AddNode(Node *parent, const QString &id, const QString &name);
    // Removes the node together with everything below it.
    void DeleteNode(Node *node);
    void Rename(Node *node, const QString &name);

    NodeList TopLevelNodes() const { return m_root.children(); }
    // Number of nodes in the whole tree.
    int Count() const { return m_count; }
    // The node at a position in the whole tree, top to bottom; null when the
    // position is out of range.
    Node *GetNodeFromIndex(int position) const;
    // The position of a node in the whole tree, top to bottom; -1 for null.
    int IndexOfNode(const Node *node) const;

    // The captions from the top-level ancestor down to the node, joined by
    // "->"; empty for null.
    static QString GroupPath(const Node *node);

private:
    void BuildFrom();
    Node *AllocateNode();
    Node *NewNode(int textRow, Node *parent);
    Node &ParentOf(const Node *node) { return node->m_parent ? *node->m_parent : m_root; }
    void ReserveChildren(Node &parent, int count);
    void EnsurePositions() const;
    int FreeNodes(std::vector<Node *> pending);

    // Rows of the last build, then those of nodes added or renamed since.
    TGroupRows m_rows;
    // Nodes and their child lists are carved one after the other out of
    // large blocks, so that a build of many nodes makes few allocations and
    // lays them out in the order it walks them. Nothing is given back before
    // Clear; a deleted node's slot, with its child list, goes to the next
    // node added, and a list that grew leaves its old room behind.
    std::pmr::monotonic_buffer_resource m_storage;
    std::vector<Node *> m_freeNodes;

    // Not a node of the tree: its children are the top-level nodes.
    Node m_root;
    int m_count = 0;
    // All nodes top to bottom. Rebuilt on demand after nodes were added or
    // deleted, so a run of single changes costs nothing until asked.
    mutable std::vector<Node *> m_positions;
    mutable bool m_positionsValid = true;
};
