#include "platform/ui/TAction.h"

#include "platform/ui/TApplicationEvents.h"

#include <QApplication>
#include <QWidget>

TAction::TAction(const QString &name, const QString &caption, const QKeySequence &shortCut, QObject *owner)
    : QAction(caption, owner)
{
    setObjectName(name);
    setShortcut(shortCut);
    setEnabled(false);
    connect(this, &QAction::triggered, this, [this] {
        // A checkable QAction flips itself before triggering; the handlers
        // flip the check themselves, so undo Qt's flip first.
        if (isCheckable())
            setChecked(!isChecked());
        Execute();
    });
}

void TAction::SetOnExecute(Handler handler)
{
    m_onExecute = std::move(handler);
    if (!HasHandler())
        setEnabled(false);
}

void TAction::SetEnabled(bool value)
{
    setEnabled(value && HasHandler());
}

void TAction::Update()
{
    if (!HasHandler())
        setEnabled(false);
}

bool TAction::UnderModalWindow(const QObject *command)
{
    const QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    const QWidget *window = nullptr;
    for (const QObject *o = command; o && !window; o = o->parent())
        if (o->isWidgetType())
            window = static_cast<const QWidget *>(o)->window();
    // A context menu is a window of its own; its entries belong to the
    // window of the control it opens on.
    while (window && window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    if (!window)
        return false;
    for (const QWidget *w = window; w; w = w->parentWidget())
        if (w == modal)
            return false;
    return true;
}

bool TAction::Execute()
{
    if (UnderModalWindow(this))
        return false;
    Update();
    if (!isEnabled())
        return false;
    TApplicationEvents::Guard([this] {
        if (m_onBefore)
            m_onBefore();
        Run();
    });
    return true;
}

void TAction::Run()
{
    if (m_onExecute)
        m_onExecute();
}
