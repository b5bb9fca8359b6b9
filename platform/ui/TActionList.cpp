#include "platform/ui/TActionList.h"

#include "platform/ui/TAction.h"
#include "platform/ui/TMenuItem.h"
#include "platform/ui/TPopupMenu.h"

#include <QApplication>
#include <QKeyEvent>

TActionList::TActionList(const QString &name, QWidget *window) : QObject(window), m_window(window)
{
    setObjectName(name);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &TActionList::UpdateActions);
}

TAction *TActionList::Add(TAction *action)
{
    m_actions.append(action);
    return action;
}

TAction *TActionList::Find(const QString &name) const
{
    for (TAction *a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TActionList::UpdateActions()
{
    for (TAction *a : m_actions)
        a->Update();
}

QAction *TActionList::Resolve(QWidget *start, const QKeySequence &key) const
{
    for (QWidget *w = start; w; w = w->parentWidget()) {
        if (w->window() != m_window)
            break;
        if (TPopupMenu *menu = TPopupMenu::MenuOf(w)) {
            for (TMenuItem *item : menu->Items())
                if (item->ShortCut() == key)
                    return item;
        }
        if (w == m_window)
            break;
    }
    for (TAction *a : m_actions)
        if (a->ShortCut() == key)
            return a;
    return nullptr;
}

bool TActionList::DispatchKey(QWidget *start, const QKeySequence &key)
{
    QAction *target = Resolve(start, key);
    if (auto *item = qobject_cast<TMenuItem *>(target))
        item->Execute();
    else if (auto *action = qobject_cast<TAction *>(target))
        action->Execute();
    return target != nullptr;
}

bool TActionList::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::KeyPress;
    if ((!press && event->type() != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != m_window)
        return false;
    // A key that nothing took travels on to the parents; resolving it again
    // there finds nothing new, since the parents were looked at already.
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const int k = keyEvent->key();
    if (k == Qt::Key_unknown || k == Qt::Key_Control || k == Qt::Key_Shift || k == Qt::Key_Alt || k == Qt::Key_Meta)
        return false;
    const QKeySequence key(QKeyCombination(keyEvent->modifiers() & ~Qt::KeypadModifier, Qt::Key(k)));
    if (press)
        return DispatchKey(widget, key);
    // Before a key press Qt offers the key to its shortcut map, which would
    // run a command's key itself; claimed here, it comes as a key press.
    if (!Resolve(widget, key))
        return false;
    keyEvent->accept();
    return true;
}
