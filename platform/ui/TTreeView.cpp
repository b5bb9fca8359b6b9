#include "platform/ui/TTreeView.h"

#include "platform/ui/TApplicationEvents.h"

#include <QHeaderView>
#include <QDropEvent>
#include <QMouseEvent>

TTreeView::TTreeView(const QString &name, QWidget *parent) : QTreeView(parent)
{
    setObjectName(name);
    setHeaderHidden(true);
    // The one column is as wide as its captions, so that deep rows scroll
    // sideways instead of being cut off at the pane's edge. Qt's own fitting
    // (ResizeToContents) measures up to a thousand captions again at every
    // geometry update, resizes included; the view fits the column itself,
    // with the same measure, once after its rows changed.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    connect(this, &QTreeView::expanded, this, [this] { ColumnContentsChanged(); });
    connect(this, &QTreeView::collapsed, this, [this] { ColumnContentsChanged(); });
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

void TTreeView::setModel(QAbstractItemModel *model)
{
    QAbstractItemModel *previous = this->model();
    QTreeView::setModel(model);
    if (previous && previous != model)
        disconnect(previous, nullptr, this, nullptr);
    if (model && model != previous) {
        const auto changed = [this] { ColumnContentsChanged(); };
        connect(model, &QAbstractItemModel::modelReset, this, changed);
        connect(model, &QAbstractItemModel::layoutChanged, this, changed);
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::rowsMoved, this, changed);
        connect(model, &QAbstractItemModel::dataChanged, this, changed);
    }
    ColumnContentsChanged();
    if (selectionModel())
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex &current) { CurrentChanged(current); });
}

void TTreeView::ColumnContentsChanged()
{
    if (m_widthStale)
        return;
    m_widthStale = true;
    // Fitted once the events at hand are handled, so that a run of changes
    // (a model filled row by row) is measured once, at its end.
    QMetaObject::invokeMethod(this, [this] { FitColumn(); }, Qt::QueuedConnection);
}

void TTreeView::FitColumn()
{
    m_widthStale = false;
    if (!model() || header()->count() == 0)
        return;
    // What ResizeToContents gives: the wider of the captions and the
    // (hidden) header's text, within the header's bounds.
    const int contents = qMax(sizeHintForColumn(0), header()->sectionSizeHint(0));
    header()->resizeSection(0, qBound(header()->minimumSectionSize(), contents, header()->maximumSectionSize()));
}

void TTreeView::changeEvent(QEvent *event)
{
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        ColumnContentsChanged();
}

void TTreeView::CurrentChanged(const QModelIndex &current)
{
    if (current.isValid() && !selectionModel()->isSelected(current))
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    if (m_onChange) {
        const ChangeHandler handler = m_onChange;
        TApplicationEvents::Guard([&] { handler(current); });
    }
}

QModelIndex TTreeView::Selected() const
{
    return selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
}

void TTreeView::SetSelected(const QModelIndex &node)
{
    if (!selectionModel())
        return;
    if (node.isValid())
        selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clear();
}

void TTreeView::FullExpand()
{
    ColumnContentsChanged();
    expandAll();
}

void TTreeView::FullCollapse()
{
    ColumnContentsChanged();
    collapseAll();
    QModelIndex top = Selected();
    while (top.parent().isValid())
        top = top.parent();
    if (top != Selected())
        SetSelected(top);
}

void TTreeView::SelectFirstWhenNone()
{
    if (!Selected().isValid() && model() && model()->rowCount() > 0)
        SetSelected(model()->index(0, 0));
}

void TTreeView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    SelectFirstWhenNone();
}

// A right-click only asks for the context menu, which acts on the selected
// row: the row under the mouse is left alone.
void TTreeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void TTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

QModelIndex TTreeView::OwnDropOntoItself(const QDropEvent *event) const
{
    if (event->source() != this || !model())
        return {};
    const QModelIndex target = indexAt(event->position().toPoint());
    const QModelIndexList dragged = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    for (QModelIndex up = target; up.isValid(); up = up.parent()) {
        if (dragged.contains(up))
            return model()->canDropMimeData(event->mimeData(), Qt::MoveAction, -1, -1, target) ? target
                                                                                              : QModelIndex();
    }
    return {};
}

void TTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeView::dragMoveEvent(event);
    if (!event->isAccepted() && OwnDropOntoItself(event).isValid()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void TTreeView::dropEvent(QDropEvent *event)
{
    const QModelIndex target = OwnDropOntoItself(event);
    if (!target.isValid()) {
        QTreeView::dropEvent(event);
        return;
    }
    model()->dropMimeData(event->mimeData(), Qt::MoveAction, -1, -1, target);
    // Ignored, so that the view takes nothing out after the drag.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}
