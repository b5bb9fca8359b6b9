/*
 * Wraps QMenu as a context menu tied to controls. AttachTo stores the menu on the control as a
 * dynamic property and opens it at the click position. MenuOf reads that property back. SyncItems
 * runs on every aboutToShow and refreshes each TMenuItem from its command before the entries are
 * drawn.
 */
#include "platform/ui/TPopupMenu.h"

#include "platform/ui/TAction.h"
#include "platform/ui/TApplicationEvents.h"
#include "platform/ui/TMenuItem.h"

#include <QAbstractScrollArea>

namespace {
const char *const kMenuProperty = "_popupMenu";
}

TPopupMenu::TPopupMenu(const QString &name, QWidget *parent) : QMenu(parent)
{
    setObjectName(name);
    connect(this, &QMenu::aboutToShow, this, &TPopupMenu::SyncItems);
}

TMenuItem *TPopupMenu::AddItem(TMenuItem *item)
{
    addAction(item);
    return item;
}

QList<TMenuItem *> TPopupMenu::Items() const
{
    QList<TMenuItem *> items;
    for (QAction *a : actions())
        if (auto *item = qobject_cast<TMenuItem *>(a))
            items.append(item);
    return items;
}

void TPopupMenu::AttachTo(QWidget *control, std::function<void()> onPopup)
{
    control->setProperty(kMenuProperty, QVariant::fromValue<QObject *>(this));
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this, [this, control, onPopup](const QPoint &pos) {
        if (onPopup)
            TApplicationEvents::Guard(onPopup);
        // A scroll area reports the request position in its viewport's coordinates, so the
        // viewport maps it to the screen; mapping from the area itself would shift the menu by the
        // frame.
        QWidget *origin = control;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(control))
            origin = area->viewport();
        popup(origin->mapToGlobal(pos));
    });
}

TPopupMenu *TPopupMenu::MenuOf(const QWidget *control)
{
    if (!control)
        return nullptr;
    return qobject_cast<TPopupMenu *>(control->property(kMenuProperty).value<QObject *>());
}

void TPopupMenu::SyncItems()
{
    for (TMenuItem *item : Items()) {
        // The command recomputes its own state first, so Sync then copies fresh enabled and
        // checked values.
        if (item->Action())
            item->Action()->Update();
        item->Sync();
    }
}
