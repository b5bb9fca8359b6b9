#pragma once

#include <QAction>
#include <QKeySequence>
#include <functional>

// A command: caption, key, enabled and checked state, execute handler.
// A command without a handler is always disabled.
// The key is shown in menus but not registered with Qt's shortcut system:
// TActionList resolves keys itself, in its own order.
class TAction : public QAction
{
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    TAction(const QString &name, const QString &caption, const QKeySequence &shortCut, QObject *owner);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    QKeySequence ShortCut() const { return m_shortCut; }
    void SetShortCut(const QKeySequence &shortCut);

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
    // Updates, then runs the handler when enabled. An error from the handler
    // ends it and goes to the program-wide handler. True when it ran.
    bool Execute();

    // The menu text: caption, then the key after a tab.
    static QString MenuText(const QString &caption, const QKeySequence &shortCut);

protected:
    virtual void Run();

private:
    QString m_caption;
    QKeySequence m_shortCut;
    Handler m_onExecute;
    Handler m_onBefore;
};
