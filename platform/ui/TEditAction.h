#pragma once

#include "platform/ui/TAction.h"

class QWidget;

// The standard text commands: they act on the focused text control of the
// application and enable themselves from it (copy only with a selection,
// paste only into an editable control with text on the clipboard, ...).
class TEditAction : public TAction
{
    Q_OBJECT
public:
    enum Kind { Cut, Copy, Paste, SelectAll, Undo, Delete };

    TEditAction(Kind kind, const QString &name, const QString &caption, const QKeySequence &shortCut, QObject *owner);

    bool HasHandler() const override { return true; }
    void Update() override;

    // The focused text control (line edit, text edit or plain text edit),
    // or nullptr.
    static QWidget *FocusedTextControl();

protected:
    void Run() override;

private:
    Kind m_kind;
};
