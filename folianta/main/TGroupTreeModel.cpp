/*
 * Presents a TGroupTree as a one-column Qt item model in which each index carries a pointer to its
 * node, so index, parent and rowCount resolve through childrenOf and the node's own row and
 * parent. Structural changes made through Rebuild, Clear, AddNode and DeleteNode are wrapped in
 * the matching begin/end notifications, and RenameNode and setIcon emit dataChanged, so attached
 * views stay consistent. A drag carries the category's id as UTF-8 under a format tagged with this
 * process's id. Drops are checked by canDropMimeData and handed, through the event loop, to the
 * DropHandler given to SetDropHandler; until one is set, every drop is refused.
 */
#include "folianta/main/TGroupTreeModel.h"

#include "platform/error/LogCategories.h"
#include "platform/error/SoftAssert.h"

#include <QCoreApplication>
#include <QMimeData>

TGroupTreeModel::TGroupTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

void TGroupTreeModel::Rebuild(const QList<TGroupRow> &rows)
{
    Rebuild(TGroupRows::From(rows));
}

void TGroupTreeModel::Rebuild(TGroupRows rows)
{
    // The reset begins before the tree is touched, so views let go of their indexes before any
    // node they point to changes.
    beginResetModel();
    // The views learn of the reset's end even when the build fails, which
    // leaves the tree empty.
    try {
        m_tree.Build(std::move(rows));
    } catch (...) {
        endResetModel();
        // Rethrown only after endResetModel, so begin and end stay paired and the caller still
        // sees the failure.
        throw;
    }
    endResetModel();
}

void TGroupTreeModel::Clear()
{
    beginResetModel();
    m_tree.Clear();
    endResetModel();
}

TGroupTreeModel::Node *TGroupTreeModel::AddNode(Node *parent, const QString &id, const QString &name)
{
    // The new row is the child count taken before the insert: a parent with 3 children receives
    // the new node at row 3.
    const int row = int(parent ? parent->children().size() : m_tree.TopLevelNodes().size());
    // A null parent maps to the invalid index, the root, matching a top-level append.
    beginInsertRows(indexFromNode(parent), row, row);
    Node *node = m_tree.AddNode(parent, id, name);
    endInsertRows();
    return node;
}

void TGroupTreeModel::DeleteNode(Node *node)
{
    // A null node trips the soft assert and nothing is removed.
    SOFT_ASSERT(lcUi, node, return );
    // Parent and row are read while the node still exists; after DeleteNode they can no longer be
    // asked.
    beginRemoveRows(indexFromNode(node->parent()), node->row(), node->row());
    m_tree.DeleteNode(node);
    endRemoveRows();
}

void TGroupTreeModel::RenameNode(Node *node, const QString &name)
{
    SOFT_ASSERT(lcUi, node, return );
    m_tree.Rename(node, name);
    const QModelIndex at = indexFromNode(node);
    // Only the caption changes, so only DisplayRole is announced.
    emit dataChanged(at, at, {Qt::DisplayRole});
}

TGroupTreeModel::Node *TGroupTreeModel::nodeFromIndex(const QModelIndex &index) const
{
    // Invalid indexes and indexes of other models give null, which childrenOf treats as the root.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node *>(index.internalPointer());
}

QModelIndex TGroupTreeModel::indexFromNode(const Node *node) const
{
    return node ? createIndex(node->row(), 0, node) : QModelIndex();
}

void TGroupTreeModel::setIcon(const QIcon &icon)
{
    m_icon = icon;
    // Every node shows the picture: tell the views once per run of siblings.
    const auto announce = [this](const QModelIndex &parent, int count) {
        // An empty run is skipped, since index(0, 0) and index(-1, 0) would both be invalid for a
        // parent with no children.
        if (count > 0)
            emit dataChanged(index(0, 0, parent), index(count - 1, 0, parent), {Qt::DecorationRole});
    };
    // One signal for the top level, then one per node that has children: 2 top nodes, one of them
    // with 3 children, give the ranges root 0–1 and that node 0–2.
    announce({}, int(m_tree.TopLevelNodes().size()));
    for (int i = 0; i < m_tree.Count(); ++i) {
        const Node *node = m_tree.GetNodeFromIndex(i);
        announce(indexFromNode(node), int(node->children().size()));
    }
}

QModelIndex TGroupTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const TGroupTree::NodeList children = childrenOf(parent);
    // Any column other than 0 and any row outside the parent's children gives the invalid index.
    if (column != 0 || row < 0 || row >= int(children.size()))
        return {};
    return createIndex(row, 0, children[row]);
}

QModelIndex TGroupTreeModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeFromIndex(child);
    // A top-level node's parent is null, which indexFromNode turns into the root index.
    return node ? indexFromNode(node->parent()) : QModelIndex();
}

int TGroupTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(parent).size());
}

int TGroupTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TGroupTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeFromIndex(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->caption();
    case IdRole:
        return node->id();
    case Qt::DecorationRole:
        // A null icon gives an empty variant, so views draw no decoration.
        return m_icon.isNull() ? QVariant() : QVariant(m_icon);
    default:
        return {};
    }
}

QVariant TGroupTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("分类列表");
    return {};
}

Qt::ItemFlags TGroupTreeModel::flags(const QModelIndex &index) const
{
    // The empty area below the top categories takes a category.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // Captions change only through the rename command, never in place.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QString TGroupTreeModel::CategoryDragFormat()
{
    // The process id makes the format differ between processes, so hasFormat fails for data from
    // elsewhere; for pid 4242 the suffix is ".4242".
    return QStringLiteral("application/x-folianta-category.%1").arg(QCoreApplication::applicationPid());
}

QString TGroupTreeModel::BooksDragFormat()
{
    return QStringLiteral("application/x-folianta-articles.%1").arg(QCoreApplication::applicationPid());
}

QStringList TGroupTreeModel::mimeTypes() const
{
    return {CategoryDragFormat(), BooksDragFormat()};
}

QMimeData *TGroupTreeModel::mimeData(const QModelIndexList &indexes) const
{
    // Only the first index is used, so one category is dragged at a time; without a node no drag
    // data is made.
    const Node *node = indexes.isEmpty() ? nullptr : nodeFromIndex(indexes.first());
    if (!node)
        return nullptr;
    auto *data = new QMimeData;
    // Dropped reads this back with QString::fromUtf8.
    data->setData(CategoryDragFormat(), node->id().toUtf8());
    return data;
}

Qt::DropActions TGroupTreeModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions TGroupTreeModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

bool TGroupTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                      const QModelIndex &parent) const
{
    // Only onto a category (or the empty area), never between two: a move
    // keeps the order of the categories.
    if (!data || action != Qt::MoveAction || row >= 0 || (parent.isValid() && !nodeFromIndex(parent)))
        return false;
    if (data->hasFormat(CategoryDragFormat()))
        return true;
    // Category data may also land on the root; article data needs a category to land on.
    return data->hasFormat(BooksDragFormat()) && parent.isValid();
}

bool TGroupTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                   const QModelIndex &parent)
{
    // Without a handler the drop is refused even when the data fits.
    if (!m_drop || !canDropMimeData(data, action, row, column, parent))
        return false;
    // When both formats are present, the category format wins.
    const QString format = data->hasFormat(CategoryDragFormat()) ? CategoryDragFormat() : BooksDragFormat();
    const QString target = parent.isValid() ? nodeFromIndex(parent)->id() : QStringLiteral("-1");
    // The move may ask questions and rebuild the tree: not inside the drop.
    QMetaObject::invokeMethod(
        this, [handler = m_drop, format, payload = data->data(format), target] { handler(format, payload, target); },
        Qt::QueuedConnection);
    // Returns true at once, before the handler runs; the handler does the move later, from the
    // event loop.
    return true;
}

TGroupTree::NodeList TGroupTreeModel::childrenOf(const QModelIndex &parent) const
{
    const Node *node = nodeFromIndex(parent);
    // An invalid or foreign index lists the top-level nodes.
    return node ? node->children() : m_tree.TopLevelNodes();
}
