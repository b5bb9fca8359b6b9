#pragma once

#include <QAction>
#include <QKeySequence>
#include <functional>

// A command: caption, key, enabled and checked state, execute handler.
// A command without a handler is always disabled.
// The caption is the action's text and the key its shortcut, so that menus
// show the key beside the caption and screen readers announce it as the
// key, not as part of the name. The key is resolved by TActionList, in its
// own order: it claims the key before Qt's shortcut map could run the
// command (or drop a key that two commands share), so a key runs its
// command once.
class TAction : public QAction
{
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    TAction(const QString &name, const QString &caption, const QKeySequence &shortCut, QObject *owner);

    QString Caption() const { return text(); }
    void SetCaption(const QString &caption) { setText(caption); }
    QKeySequence ShortCut() const { return shortcut(); }
    void SetShortCut(const QKeySequence &shortCut) { setShortcut(shortCut); }

    virtual bool HasHandler() const { return bool(m_onExecute); }
    void SetOnExecute(Handler handler);
    // Runs just before Execute runs the handler.
    void SetOnBeforeExecute(Handler handler) { m_onBefore = std::move(handler); }

    // Enabled state as the program sets it; a command without a handler
    // stays disabled whatever it is told.
    void SetEnabled(bool value);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool value) { setChecked(value); }

    // Brings the enabled state up to date.
    virtual void Update();
    // Updates, then runs the handler when enabled and no modal window
    // stands above the command's window. An error from the handler ends it
    // and goes to the program-wide handler. True when it ran.
    bool Execute();

    // Whether a modal window stands above the window that command (a
    // command, a context-menu entry, or their owner) belongs to: one that is
    // open and is neither that window nor a window that owns it. Commands
    // wait while one does, however they are invoked (a key, a menu, a
    // screen reader pressing a menu entry).
    static bool UnderModalWindow(const QObject *command);

protected:
    virtual void Run();

private:
    Handler m_onExecute;
    Handler m_onBefore;
};
