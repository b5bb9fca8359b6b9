#include "platform/ui/ContextMenuKey.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

void ContextMenuKey::Install()
{
    if (qApp && !qApp->findChild<ContextMenuKey *>(QString(), Qt::FindDirectChildrenOnly))
        qApp->installEventFilter(new ContextMenuKey(qApp));
}

bool ContextMenuKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
        return false;
    auto *control = static_cast<QWidget *>(watched);
    if (!control->isEnabled())
        return false;
    // Where the Menu key opens it too: at the control's cursor or current
    // item. Unanswered, the request travels on to the enclosing controls.
    const QPoint pos = control->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, pos, control->mapToGlobal(pos), key->modifiers());
    QCoreApplication::sendEvent(control, &request);
    return request.isAccepted();
}
