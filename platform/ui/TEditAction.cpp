/*
 * Implements the standard text commands over whichever of Qt's three text controls has the focus.
 * Update reads that control into a TextState and enables the command from its kind. Run dispatches
 * on the control's type: runOn calls the method the three controls share for each kind, while
 * Delete is handled apart because each control removes a selection differently. With no focused
 * text control the command is disabled, and Run does nothing.
 */
#include "platform/ui/TEditAction.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

struct TextState {
    bool readOnly = true;
    bool hasSelection = false;
    bool hasText = false;
    bool canUndo = false;
};

// Fills the state from whichever of the three types w is; any other widget leaves the defaults,
// which enable no command.
TextState stateOf(QWidget *w)
{
    TextState s;
    if (auto *line = qobject_cast<QLineEdit *>(w)) {
        s.readOnly = line->isReadOnly();
        s.hasSelection = line->hasSelectedText();
        s.hasText = !line->text().isEmpty();
        s.canUndo = line->isUndoAvailable();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
        s.readOnly = plain->isReadOnly();
        s.hasSelection = plain->textCursor().hasSelection();
        s.hasText = !plain->document()->isEmpty();
        s.canUndo = plain->document()->isUndoAvailable();
    } else if (auto *rich = qobject_cast<QTextEdit *>(w)) {
        s.readOnly = rich->isReadOnly();
        s.hasSelection = rich->textCursor().hasSelection();
        s.hasText = !rich->document()->isEmpty();
        s.canUndo = rich->document()->isUndoAvailable();
    }
    return s;
}

template <typename Edit>
void runOn(Edit *edit, TEditAction::Kind kind)
{
    switch (kind) {
    case TEditAction::Cut:
        edit->cut();
        break;
    case TEditAction::Copy:
        edit->copy();
        break;
    case TEditAction::Paste:
        edit->paste();
        break;
    case TEditAction::SelectAll:
        edit->selectAll();
        break;
    case TEditAction::Undo:
        edit->undo();
        break;
    // No shared method exists for Delete, so Run handles it before this switch is reached.
    case TEditAction::Delete:
        break;
    }
}

} // namespace

TEditAction::TEditAction(Kind kind, const QString &name, const QString &caption, const QKeySequence &shortCut,
                         QObject *owner)
    : TAction(name, caption, shortCut, owner), m_kind(kind)
{}

QWidget *TEditAction::FocusedTextControl()
{
    QWidget *w = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w))
        return w;
    return nullptr;
}

void TEditAction::Update()
{
    QWidget *w = FocusedTextControl();
    if (!w) {
        setEnabled(false);
        return;
    }
    const TextState s = stateOf(w);
    bool on = false;
    switch (m_kind) {
    case Cut:
        // Cut changes the text, so it needs an editable control as well as a selection to move to
        // the clipboard.
        on = !s.readOnly && s.hasSelection;
        break;
    case Copy:
        on = s.hasSelection;
        break;
    case Paste: {
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        // The clipboard may offer no MIME data at all, so the pointer is checked before asking for
        // text.
        on = !s.readOnly && mime && mime->hasText();
        break;
    }
    case SelectAll:
        on = s.hasText;
        break;
    case Undo:
        on = !s.readOnly && s.canUndo;
        break;
    case Delete:
        on = !s.readOnly && s.hasSelection;
        break;
    }
    setEnabled(on);
}

void TEditAction::Run()
{
    QWidget *w = FocusedTextControl();
    if (auto *line = qobject_cast<QLineEdit *>(w)) {
        if (m_kind == Delete)
            line->del();
        else
            runOn(line, m_kind);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
        if (m_kind == Delete)
            plain->textCursor().removeSelectedText();
        else
            runOn(plain, m_kind);
    } else if (auto *rich = qobject_cast<QTextEdit *>(w)) {
        if (m_kind == Delete)
            rich->textCursor().removeSelectedText();
        else
            runOn(rich, m_kind);
    }
}
