#pragma once

#include <QAction>
#include <QKeySequence>
#include <QPointer>
#include <functional>

class TAction;

// An entry of a context menu. Bound to a command, it shows the command's
// caption, picture, enabled and checked state, and runs it; it carries a
// key of its own (its shortcut, shown beside the caption), which acts while
// its menu's control (or a control inside it) has the focus: TActionList
// resolves it, Qt's shortcut map never runs it. Unbound, it runs its own
// handler.
class TMenuItem : public QAction
{
    Q_OBJECT
public:
    TMenuItem(const QString &name, TAction *action, const QKeySequence &shortCut, QObject *owner);
    TMenuItem(const QString &name, const QString &caption, std::function<void()> onClick, QObject *owner);

    TAction *Action() const { return m_action; }
    QKeySequence ShortCut() const { return shortcut(); }

    // Brings the entry up to date with its command.
    void Sync();
    // Updates, then runs when enabled. True when it ran.
    bool Execute();

private:
    QPointer<TAction> m_action;
    std::function<void()> m_onClick;
};
