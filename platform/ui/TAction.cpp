#include "platform/ui/TAction.h"

#include "platform/ui/TApplicationEvents.h"

TAction::TAction(const QString &name, const QString &caption, const QKeySequence &shortCut, QObject *owner)
    : QAction(owner), m_caption(caption), m_shortCut(shortCut)
{
    setObjectName(name);
    setText(MenuText(caption, shortCut));
    setEnabled(false);
    connect(this, &QAction::triggered, this, [this] {
        // A checkable QAction flips itself before triggering; the handlers
        // flip the check themselves, so undo Qt's flip first.
        if (isCheckable())
            setChecked(!isChecked());
        Execute();
    });
}

QString TAction::MenuText(const QString &caption, const QKeySequence &shortCut)
{
    return shortCut.isEmpty() ? caption : caption + QLatin1Char('\t') + shortCut.toString(QKeySequence::NativeText);
}

void TAction::SetCaption(const QString &caption)
{
    m_caption = caption;
    setText(MenuText(m_caption, m_shortCut));
}

void TAction::SetShortCut(const QKeySequence &shortCut)
{
    m_shortCut = shortCut;
    setText(MenuText(m_caption, m_shortCut));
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

bool TAction::Execute()
{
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
