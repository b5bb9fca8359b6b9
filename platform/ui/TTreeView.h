#pragma once

#include <QTreeView>
#include <functional>

// A tree control as the programs expect it: read-only captions; one column
// as wide as its captions, fitted again only when the rows or their texts
// change, never merely because the view was resized; the selection stays
// highlighted without the focus; a right-click opens the
// context menu without selecting the row under the mouse; receiving the
// focus with nothing selected selects the first row; a drag of its own
// rows onto themselves or a row below them is left to the model to refuse
// (and say why), where Qt's view turns it away unseen. OnChange runs when the
// selected row changes and can be detached while the tree is rebuilt.
class TTreeView : public QTreeView
{
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(const QModelIndex &node)>;

    explicit TTreeView(const QString &name, QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;

    void SetOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }
    ChangeHandler OnChange() const { return m_onChange; }

    // The selected row, or an invalid index.
    QModelIndex Selected() const;
    // Selects a row (an invalid index clears the selection).
    void SetSelected(const QModelIndex &node);

    // Selects the first row when no row is selected, as receiving the focus
    // does.
    void SelectFirstWhenNone();

    // Expands or collapses every row. Collapsing moves the selection to the
    // top-level row above a selected row that became hidden.
    void FullExpand();
    void FullCollapse();

protected:
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void CurrentChanged(const QModelIndex &current);
    void ColumnContentsChanged();
    void FitColumn();
    // The row under a drop of this view's own selected rows onto one of
    // them or a row below, when the model would take such a drop there.
    QModelIndex OwnDropOntoItself(const QDropEvent *event) const;

    ChangeHandler m_onChange;
    bool m_widthStale = false;
};
