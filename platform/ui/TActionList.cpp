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

bool TActionList::DispatchKey(QWidget *start, const QKeySequence &key)
{
    for (QWidget *w = start; w; w = w->parentWidget()) {
        if (w->window() != m_window)
            break;
        if (TPopupMenu *menu = TPopupMenu::MenuOf(w)) {
            for (TMenuItem *item : menu->Items()) {
                if (item->ShortCut() == key) {
                    item->Execute();
                    return true;
                }
            }
        }
        if (w == m_window)
            break;
    }
    for (TAction *a : m_actions) {
        if (a->ShortCut() == key) {
            a->Execute();
            return true;
        }
    }
    return false;
}

bool TActionList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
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
    return DispatchKey(widget, key);
}
