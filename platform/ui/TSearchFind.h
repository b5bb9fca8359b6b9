#pragma once

#include "platform/ui/TAction.h"

#include <QPointer>

class TFindDialog;

// The standard find command. It is enabled only while the focused control
// is a text control that holds some text; executing it makes that control
// the target of its find dialog, runs the OnBeforeExecute handler (which
// may preset the search text through FindDialog()), then shows the one find
// dialog it owns, or raises it when it is shown already.
class TSearchFind : public TAction
{
    Q_OBJECT
public:
    // A widget owner is also the find dialog's parent window.
    TSearchFind(const QString &name, const QString &caption, const QKeySequence &shortCut, QObject *owner);
    ~TSearchFind() override;

    bool HasHandler() const override { return true; }
    void Update() override;

    // The find dialog, made on first use.
    TFindDialog *FindDialog();
    // The usual preset: a selection that is not blank becomes the search
    // text unchanged, blanks included; otherwise the last text stays.
    void PresetFrom(const QString &selection);

protected:
    void Run() override;

private:
    QPointer<TFindDialog> m_dialog;
};
