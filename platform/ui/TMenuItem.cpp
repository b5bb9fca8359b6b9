/*
 * Menu entries of two kinds. One mirrors a TAction: it copies the action's caption, icon and
 * enabled and checked state whenever the action changes, and it runs the action when chosen. The
 * other runs its own callback.
 */
#include "platform/ui/TMenuItem.h"

#include "platform/ui/TAction.h"
#include "platform/ui/TApplicationEvents.h"

TMenuItem::TMenuItem(const QString &name, TAction *action, const QKeySequence &shortCut, QObject *owner)
    : QAction(owner), m_action(action)
{
    setObjectName(name);
    setShortcut(shortCut);
    setShortcutVisibleInContextMenu(true);
    // Checkability is copied once here; Sync keeps the checked state in step afterwards.
    setCheckable(action->isCheckable());
    Sync();
    connect(action, &QAction::changed, this, &TMenuItem::Sync);
    connect(this, &QAction::triggered, this, [this] { Execute(); });
}

TMenuItem::TMenuItem(const QString &name, const QString &caption, std::function<void()> onClick, QObject *owner)
    : QAction(caption, owner), m_onClick(std::move(onClick))
{
    setObjectName(name);
    connect(this, &QAction::triggered, this, [this] { Execute(); });
}

void TMenuItem::Sync()
{
    if (!m_action)
        return;
    setText(m_action->Caption());
    setIcon(m_action->icon());
    setEnabled(m_action->isEnabled());
    setChecked(m_action->isChecked());
}

bool TMenuItem::Execute()
{
    if (m_action) {
        // Updating and syncing first lets the action decide from its current state, not from what
        // the menu last showed, e.g. when a key reaches the entry without the menu opening.
        m_action->Update();
        Sync();
        return m_action->Execute();
    }
    // A callback entry runs only while enabled and when TAction::UnderModalWindow reports false.
    // Guard passes anything the callback throws to TApplicationEvents.
    if (!isEnabled() || TAction::UnderModalWindow(this))
        return false;
    TApplicationEvents::Guard(m_onClick);
    return true;
}
