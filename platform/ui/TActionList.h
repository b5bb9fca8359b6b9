#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QAction;
class QWidget;
class TAction;

// The command list of one window, in its order, with the window's key
// resolution:
//  1. the context menu of the focused control, then of each enclosing control
//     up to the window: an entry with the key takes it, runs its command when
//     enabled, and otherwise swallows the key;
//  2. otherwise the commands in list order: the first with the key takes it
//     and runs when enabled.
// Qt's own shortcut map would call two equal keys ambiguous and run neither,
// and knows nothing of this order, so keys are resolved here instead: a key
// this list resolves is claimed before the map sees it (the commands carry
// their keys as shortcuts only to show them) and runs its command once.
class TActionList : public QObject
{
    Q_OBJECT
public:
    explicit TActionList(const QString &name, QWidget *window);

    TAction *Add(TAction *action);
    const QList<TAction *> &Actions() const { return m_actions; }
    TAction *Find(const QString &name) const;

    // Brings every command's enabled state up to date.
    void UpdateActions();
    // Resolves key as described above, starting at the control that has
    // the key (the focused one); true when something took it.
    bool DispatchKey(QWidget *start, const QKeySequence &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The context-menu entry (TMenuItem) or command (TAction) that takes
    // key at start, or nullptr.
    QAction *Resolve(QWidget *start, const QKeySequence &key) const;

    QWidget *m_window;
    QList<TAction *> m_actions;
};
