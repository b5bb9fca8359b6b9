#include "platform/ui/TTreeView.h"

#include "platform/ui/TApplicationEvents.h"

#include <QHeaderView>
#include <QMouseEvent>

TTreeView::TTreeView(const QString &name, QWidget *parent) : QTreeView(parent)
{
    setObjectName(name);
    setHeaderHidden(true);
    // The one column is as wide as its captions, so that deep rows scroll
    // sideways instead of being cut off at the pane's edge.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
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
    QTreeView::setModel(model);
    if (selectionModel())
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex &current) { CurrentChanged(current); });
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
    expandAll();
}

void TTreeView::FullCollapse()
{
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
