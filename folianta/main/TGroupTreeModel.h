#pragma once

#include "folianta/main/TGroupTree.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <functional>

// The category tree as a one-column item model. Every index carries its node,
// so index, parent and row counts cost the same for any size of tree. The
// tree changes only through this model, which tells its views of each change.
class TGroupTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    using Node = TGroupTree::Node;

    enum Role {
        IdRole = Qt::UserRole, // the node's category id as decimal text
    };

    explicit TGroupTreeModel(QObject *parent = nullptr);

    const TGroupTree &tree() const { return m_tree; }

    // Replaces every node by the tree the rows describe, as one model reset.
    void Rebuild(const QList<TGroupRow> &rows);
    void Rebuild(TGroupRows rows);
    void Clear();
    // Appends a node as the last child of parent, or as the last top-level
    // node when parent is null.
    Node *AddNode(Node *parent, const QString &id, const QString &name);
    // Removes the node together with everything below it.
    void DeleteNode(Node *node);
    void RenameNode(Node *node, const QString &name);

    Node *nodeFromIndex(const QModelIndex &index) const;
    QModelIndex indexFromNode(const Node *node) const;

    // Drag and drop: a category dragged carries its id in the category
    // format, articles dragged from the list carry theirs in the articles
    // format (TBookGridModel). Both formats name this process, so that what
    // comes from another program (another copy of this one included) is
    // refused. Categories drop onto a category or onto the empty area below
    // the top ones, articles onto a category.
    static QString CategoryDragFormat();
    static QString BooksDragFormat();
    // Takes a drop after the drop itself has returned (from the event
    // loop): its format, its data and the category it went onto, "-1" for
    // the top.
    using DropHandler = std::function<void(const QString &format, const QByteArray &data, const QString &target)>;
    void SetDropHandler(DropHandler handler) { m_drop = std::move(handler); }

    // The picture every node shows, selected or not.
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &icon);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The one column is the category list: its header, hidden in the
    // window, is still what screen readers read for it.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

private:
    TGroupTree::NodeList childrenOf(const QModelIndex &parent) const;

    TGroupTree m_tree;
    QIcon m_icon;
    DropHandler m_drop;
};
