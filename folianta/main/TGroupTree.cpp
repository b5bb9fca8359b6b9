#include "folianta/main/TGroupTree.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 NotANumber = TGroupRows::NotANumber;
constexpr qint64 NoText = TGroupRows::NoText;

} // namespace

TGroupTree::~TGroupTree()
{
    Clear();
}

void TGroupTree::Build(const QList<TGroupRow> &rows)
{
    Build(TGroupRows::From(rows));
}

void TGroupTree::Build(TGroupRows rows)
{
    Clear();
    // A build cut short (out of memory) leaves lists with room for children
    // it never made: an empty tree is left instead.
    try {
        m_rows = std::move(rows);
        BuildFrom();
    } catch (...) {
        Clear();
        throw;
    }
}

void TGroupTree::BuildFrom()
{
    const TGroupRows &rows = m_rows;
    const int rowCount = rows.size();

    // Group the rows by parent text once. A row with an empty parent belongs
    // to no group: nothing names it as a child. Numbers within a short range,
    // as allocated ids are, have the group of their offset in the range, so
    // that rows of nearby parents stay near each other; other numbers are
    // grouped through a hash of the value, and other texts through a hash of
    // the text.
    std::vector<qint64> parentValue(rowCount, NoText);
    std::vector<qint64> ownValue(rowCount);
    qint64 lowest = std::numeric_limits<qint64>::max();
    qint64 highest = NotANumber;
    for (int r = 0; r < rowCount; ++r) {
        ownValue[r] = rows.IdValue(r);
        const qint64 value = rows.ParentValue(r);
        if (value == NoText)
            continue;
        parentValue[r] = value;
        if (value != NotANumber) {
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    }
    const bool ranged = lowest <= highest && highest - lowest < 4 * qint64(rowCount) + 64;
    QHash<qint64, int> groupOfNumber;
    QHash<QString, int> groupOfText;
    int groupCount = ranged ? int(highest - lowest + 1) : 0;
    const auto groupOf = [&](qint64 value, const QString &text, bool create) -> int {
        if (value != NotANumber && ranged)
            return value >= lowest && value <= highest ? int(value - lowest) : -1;
        if (!create)
            return value == NotANumber ? groupOfText.value(text, -1) : groupOfNumber.value(value, -1);
        if (value == NotANumber) {
            auto it = groupOfText.find(text);
            return it != groupOfText.end() ? it.value() : groupOfText.insert(text, groupCount++).value();
        }
        auto it = groupOfNumber.find(value);
        return it != groupOfNumber.end() ? it.value() : groupOfNumber.insert(value, groupCount++).value();
    };
    std::vector<int> parentGroup(rowCount, -1);
    for (int r = 0; r < rowCount; ++r)
        if (parentValue[r] != NoText)
            parentGroup[r] = groupOf(parentValue[r], parentValue[r] == NotANumber ? rows.ParentText(r) : QString(), true);
    std::vector<int> groupStart(groupCount + 1, 0);
    for (int g : parentGroup)
        if (g >= 0)
            ++groupStart[g + 1];
    for (int g = 0; g < groupCount; ++g)
        groupStart[g + 1] += groupStart[g];

    // The members of each group, side by side in row order, which is the
    // order of siblings. Each member carries the range of its own children's
    // group, so the walk below reads members one after the other and jumps
    // only when it goes down a level.
    struct Member {
        int row;
        int childrenStart;
        int childrenEnd;
    };
    std::vector<Member> members(groupStart[groupCount]);
    {
        std::vector<int> next(groupStart.begin(), groupStart.end() - 1);
        for (int r = 0; r < rowCount; ++r) {
            if (parentGroup[r] < 0)
                continue;
            const int g = groupOf(ownValue[r], ownValue[r] == NotANumber ? rows.IdText(r) : QString(), false);
            members[next[parentGroup[r]]++] = g < 0 ? Member{r, 0, 0} : Member{r, groupStart[g], groupStart[g + 1]};
        }
    }
    const int topGroup = groupOf(-1, QString(), false);
    if (topGroup < 0)
        return;

    // One depth-first walk makes the nodes in top-to-bottom order, so the
    // position list comes out of the same walk. Each frame walks the members
    // that become the frame node's children, and holds all that a child
    // needs of that node: the walk never reads back a node made long before.
    // Jumps to the members of another group are what a walk of many rows
    // waits for, so the next sibling's children are fetched ahead while the
    // current sibling's subtree is walked.
    struct Frame {
        Node *node;
        Node **children;
        int begin;
        int next;
        int end;
    };
    std::vector<Frame> frames;
    frames.reserve(DeepestParentLevel + 2);
    m_positions.reserve(rowCount);
    const int topCount = groupStart[topGroup + 1] - groupStart[topGroup];
    ReserveChildren(m_root, topCount);
    m_root.m_childCount = topCount;
    frames.push_back(
        {nullptr, m_root.m_children, groupStart[topGroup], groupStart[topGroup], groupStart[topGroup + 1]});
    const qsizetype mostNodes = qsizetype(rowCount) + MaxRepeatedNodes;
    while (!frames.empty()) {
        Frame &top = frames.back();
        if (top.next == top.end) {
            frames.pop_back();
            continue;
        }
        if (qsizetype(m_positions.size()) == mostNodes) {
            // Every node on the way down keeps the children made so far.
            for (const Frame &frame : frames)
                (frame.node ? *frame.node : m_root).m_childCount = frame.next - frame.begin;
            break;
        }
        // The frames below the top one are the new node's ancestors.
        const int level = int(frames.size()) - 1;
        const int row = top.next - top.begin;
        const Member &member = members[top.next++];
        if (top.next < top.end)
            __builtin_prefetch(members.data() + members[top.next].childrenStart);

        Node *node = AllocateNode();
        node->m_rows = &m_rows;
        node->m_textRow = member.row;
        node->m_parent = top.node;
        node->m_level = level;
        node->m_row = row;
        node->m_position = int(m_positions.size());
        m_positions.push_back(node);
        top.children[row] = node;

        const int childCount = member.childrenEnd - member.childrenStart;
        if (childCount > 0 && level <= DeepestParentLevel) {
            ReserveChildren(*node, childCount);
            node->m_childCount = childCount;
            frames.push_back({node, node->m_children, member.childrenStart, member.childrenStart, member.childrenEnd});
        }
    }
    m_count = int(m_positions.size());
}

void TGroupTree::Clear()
{
    m_root = Node();
    m_freeNodes.clear();
    // Nodes hold nothing but storage of m_storage, which gives all of it
    // back here at once; so they are not destroyed one by one.
    m_storage.release();
    m_rows = TGroupRows();
    m_count = 0;
    m_positions.clear();
    m_positionsValid = true;
}

TGroupTree::Node *TGroupTree::AddNode(Node *parent, const QString &id, const QString &name)
{
    m_rows.Append(id, name, parent ? TGroupRows::Key(parent->id()) : TGroupRows::Key(qlonglong(-1)));
    Node *node = NewNode(m_rows.size() - 1, parent);
    m_positionsValid = false;
    return node;
}

void TGroupTree::DeleteNode(Node *node)
{
    if (!node)
        return;
    Node &parent = ParentOf(node);
    for (int i = node->m_row + 1; i < parent.m_childCount; ++i) {
        parent.m_children[i - 1] = parent.m_children[i];
        --parent.m_children[i - 1]->m_row;
    }
    --parent.m_childCount;
    m_count -= FreeNodes({node});
    m_positionsValid = false;
}

void TGroupTree::Rename(Node *node, const QString &name)
{
    if (!node)
        return;
    // The old row may be shared with other nodes.
    node->m_textRow = m_rows.AppendRenamed(node->m_textRow, name);
}

TGroupTree::Node *TGroupTree::GetNodeFromIndex(int position) const
{
    EnsurePositions();
    if (position < 0 || position >= int(m_positions.size()))
        return nullptr;
    return m_positions[position];
}

int TGroupTree::IndexOfNode(const Node *node) const
{
    if (!node)
        return -1;
    EnsurePositions();
    return node->m_position;
}

QString TGroupTree::GroupPath(const Node *node)
{
    QStringList captions;
    for (; node; node = node->m_parent)
        captions.prepend(node->caption());
    return captions.join(QStringLiteral("->"));
}

// A deleted node's slot, or new storage, as a node of no parent and no
// children.
TGroupTree::Node *TGroupTree::AllocateNode()
{
    if (m_freeNodes.empty())
        return new (m_storage.allocate(sizeof(Node), alignof(Node))) Node;
    Node *node = m_freeNodes.back();
    m_freeNodes.pop_back();
    return node;
}

// Makes a node the last child of parent (or the last top-level node).
TGroupTree::Node *TGroupTree::NewNode(int textRow, Node *parent)
{
    Node *node = AllocateNode();
    Node &siblings = parent ? *parent : m_root;
    if (siblings.m_childCount == siblings.m_childCapacity)
        ReserveChildren(siblings, std::max(4, 2 * siblings.m_childCapacity));
    node->m_rows = &m_rows;
    node->m_textRow = textRow;
    node->m_parent = parent;
    node->m_level = parent ? parent->m_level + 1 : 0;
    node->m_row = siblings.m_childCount;
    siblings.m_children[siblings.m_childCount++] = node;
    ++m_count;
    return node;
}

// Gives the node's child list room for count children in all.
void TGroupTree::ReserveChildren(Node &parent, int count)
{
    if (count <= parent.m_childCapacity)
        return;
    auto **children = static_cast<Node **>(m_storage.allocate(sizeof(Node *) * count, alignof(Node *)));
    std::copy_n(parent.m_children, parent.m_childCount, children);
    parent.m_children = children;
    parent.m_childCapacity = count;
}

void TGroupTree::EnsurePositions() const
{
    if (m_positionsValid)
        return;
    m_positions.clear();
    m_positions.reserve(m_count);
    // Pushing children last to first makes them pop first to last.
    const NodeList roots = m_root.children();
    std::vector<Node *> pending(roots.rbegin(), roots.rend());
    while (!pending.empty()) {
        Node *node = pending.back();
        pending.pop_back();
        node->m_position = int(m_positions.size());
        m_positions.push_back(node);
        const NodeList children = node->children();
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    m_positionsValid = true;
}

// Returns the nodes and everything below them to the free slots, without
// recursion so that no depth of tree can exhaust the stack; returns the
// number of nodes freed.
int TGroupTree::FreeNodes(std::vector<Node *> pending)
{
    int freed = 0;
    while (!pending.empty()) {
        Node *node = pending.back();
        pending.pop_back();
        const NodeList children = node->children();
        pending.insert(pending.end(), children.begin(), children.end());
        node->m_childCount = 0;
        node->m_parent = nullptr;
        node->m_textRow = -1;
        m_freeNodes.push_back(node);
        ++freed;
    }
    return freed;
}
