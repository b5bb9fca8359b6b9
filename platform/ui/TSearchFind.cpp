/*
 * Implements the find command. Update enables it from the focused text control; Run points the
 * dialog, made on first use, at that control and shows it; PresetFrom seeds the search text.
 */
#include "platform/ui/TSearchFind.h"

#include "platform/text/BlankText.h"

#include "platform/ui/TEditAction.h"
#include "platform/ui/TFindDialog.h"

#include <QWidget>

TSearchFind::TSearchFind(const QString &name, const QString &caption, const QKeySequence &shortCut, QObject *owner)
    : TAction(name, caption, shortCut, owner)
{}

TSearchFind::~TSearchFind()
{
    delete m_dialog;
}

TFindDialog *TSearchFind::FindDialog()
{
    if (!m_dialog) {
        auto *window = qobject_cast<QWidget *>(parent());
        // The dialog belongs to the owner's top-level window, or has no parent when the owner is
        // no widget; the destructor deletes it, and QPointer clears m_dialog if the window deletes
        // it first.
        m_dialog = new TFindDialog(window ? window->window() : nullptr);
    }
    return m_dialog;
}

void TSearchFind::Update()
{
    QWidget *control = TEditAction::FocusedTextControl();
    // The find dialog's own search text is no place to search in.
    const bool own = control && m_dialog && control->window() == m_dialog;
    setEnabled(control && !own && !TFindDialog::TextOf(control).isEmpty());
}

void TSearchFind::Run()
{
    TFindDialog *dialog = FindDialog();
    dialog->SetTarget(TEditAction::FocusedTextControl());
    dialog->Execute();
}

void TSearchFind::PresetFrom(const QString &selection)
{
    if (!IsBlankText(selection))
        FindDialog()->SetFindText(selection);
}
