#pragma once

#include <QMenu>
#include <functional>

class TMenuItem;

// A context menu attached to a control. Before it opens, the control's
// OnContextPopup handler runs (to refresh command states); right-clicking
// does not change the control's selection.
class TPopupMenu : public QMenu
{
    Q_OBJECT
public:
    explicit TPopupMenu(const QString &name, QWidget *parent = nullptr);

    TMenuItem *AddItem(TMenuItem *item);
    void AddSeparator() { addSeparator(); }
    QList<TMenuItem *> Items() const;

    // Shows this menu on control's context-menu request; onPopup runs first.
    void AttachTo(QWidget *control, std::function<void()> onPopup = {});
    // The menu attached to control, or nullptr.
    static TPopupMenu *MenuOf(const QWidget *control);

    // Refreshes every entry from its command.
    void SyncItems();
};
