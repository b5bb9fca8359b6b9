/*
 * A modeless find dialog for a line edit, plain text edit or text edit. FindNext reads the
 * target's selection, gets the text through TextOf and hands both to the static Search. It then
 * selects the match in the target and calls MoveAwayFrom with the match's screen rectangle. Search
 * and TextOf need no dialog and work on plain strings and controls. The target is held through a
 * QPointer, so a destroyed control becomes null, and FindNext then does nothing.
 */
#include "platform/ui/TFindDialog.h"

#include "platform/ui/DesignFont.h"

#include "platform/ui/TPrompt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

bool isWordChar(QChar c)
{
    // The underscore counts as a word character along with letters and digits, so "a_b" is one
    // word.
    return c.isLetterOrNumber() || c == u'_';
}

bool isWholeWord(const QString &text, qsizetype start, qsizetype length)
{
    const qsizetype end = start + length;
    // Both neighbours must be missing or non-word characters. Example: in "cat cats", "cat" at 0
    // passes, since a space follows it; at 4 it fails, since "s" follows it.
    return (start == 0 || !isWordChar(text.at(start - 1))) && (end >= text.size() || !isWordChar(text.at(end)));
}

template <typename Edit>
void selectIn(Edit *edit, qsizetype start, qsizetype length)
{
    QTextCursor cursor = edit->textCursor();
    // The first setPosition collapses the cursor at the match start; the second moves only the
    // position and keeps the anchor, so the match becomes the selection.
    cursor.setPosition(int(start));
    cursor.setPosition(int(start + length), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

// Where the selection of a text edit is on the screen: from its first
// character to its last, the whole width of the view when it spans lines.
template <typename Edit>
QRect selectionOnScreen(Edit *edit)
{
    QTextCursor start = edit->textCursor();
    QTextCursor end = start;
    start.setPosition(start.selectionStart());
    end.setPosition(end.selectionEnd());
    const QRect first = edit->cursorRect(start);
    const QRect last = edit->cursorRect(end);
    QRect area = first.united(last);
    // Different tops mean the selection spans lines, and the lines between may reach anywhere
    // across the view, so the area takes its full width.
    if (first.top() != last.top()) {
        area.setLeft(0);
        area.setRight(edit->viewport()->width());
    }
    // cursorRect is in viewport coordinates, so the corner is mapped through the viewport to the
    // screen.
    return QRect(edit->viewport()->mapToGlobal(area.topLeft()), area.size());
}

} // namespace

TFindDialog::TFindDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("查找"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(false);
    setFont(DesignFont(QStringLiteral("Tahoma"), 12));

    lbFindText = new QLabel(QStringLiteral("查找内容(&N):"), this);
    lbFindText->setObjectName(QStringLiteral("lbFindText"));
    edFindText = new QLineEdit(this);
    edFindText->setObjectName(QStringLiteral("edFindText"));
    // The buddy makes the label's mnemonic put the focus in the search field.
    lbFindText->setBuddy(edFindText);
    cbWholeWord = new QCheckBox(QStringLiteral("全字匹配(&W)"), this);
    cbWholeWord->setObjectName(QStringLiteral("cbWholeWord"));
    cbMatchCase = new QCheckBox(QStringLiteral("区分大小写(&C)"), this);
    cbMatchCase->setObjectName(QStringLiteral("cbMatchCase"));
    gbDirection = new QGroupBox(QStringLiteral("方向"), this);
    gbDirection->setObjectName(QStringLiteral("gbDirection"));
    rbUp = new QRadioButton(QStringLiteral("向上(&U)"), gbDirection);
    rbUp->setObjectName(QStringLiteral("rbUp"));
    rbDown = new QRadioButton(QStringLiteral("向下(&D)"), gbDirection);
    rbDown->setObjectName(QStringLiteral("rbDown"));
    rbDown->setChecked(true);
    auto *direction = new QHBoxLayout(gbDirection);
    direction->setContentsMargins(8, 4, 8, 4);
    direction->addWidget(rbUp);
    direction->addWidget(rbDown);
    btnFindNext = new QPushButton(QStringLiteral("查找下一个(&F)"), this);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    // As the default button it answers Enter. It stays disabled until there is text, and the
    // textChanged connection below keeps it in step.
    btnFindNext->setDefault(true);
    btnFindNext->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(lbFindText, 0, 0);
    grid->addWidget(edFindText, 0, 1, 1, 2);
    auto *options = new QVBoxLayout;
    options->addStretch();
    options->addWidget(cbWholeWord);
    options->addWidget(cbMatchCase);
    grid->addLayout(options, 1, 0, 1, 2);
    grid->addWidget(gbDirection, 1, 2);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnFindNext);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 3, 2, 1);
    grid->setColumnStretch(1, 1);
    // A fixed size constraint holds the dialog at its layout's size hint, so it cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(edFindText, cbWholeWord);
    setTabOrder(cbWholeWord, cbMatchCase);
    setTabOrder(cbMatchCase, rbUp);
    setTabOrder(rbUp, rbDown);
    setTabOrder(rbDown, btnFindNext);
    setTabOrder(btnFindNext, btnCancel);

    connect(edFindText, &QLineEdit::textChanged, this,
            [this](const QString &text) { btnFindNext->setEnabled(!text.isEmpty()); });
    connect(btnFindNext, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFindDialog::FindText() const
{
    return edFindText->text();
}

void TFindDialog::SetFindText(const QString &text)
{
    edFindText->setText(text);
}

void TFindDialog::SetTarget(QWidget *control)
{
    m_target = control;
}

void TFindDialog::Execute()
{
    show();
    raise();
    activateWindow();
    // With the old search text selected, typing replaces it at once.
    edFindText->selectAll();
    edFindText->setFocus(Qt::OtherFocusReason);
}

QString TFindDialog::TextOf(const QWidget *control)
{
    if (auto *line = qobject_cast<const QLineEdit *>(control))
        return line->text();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(control))
        return plain->document()->toRawText();
    if (auto *rich = qobject_cast<const QTextEdit *>(control))
        return rich->document()->toRawText();
    return QString();
}

qsizetype TFindDialog::Search(const QString &text, const QString &what, qsizetype selStart, qsizetype selEnd, bool down,
                              bool matchCase, bool wholeWord)
{
    // An empty pattern would match at every position, so it finds nothing instead.
    if (what.isEmpty())
        return -1;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (down) {
        // Down starts at selEnd, which skips the current match, and a rejected whole-word
        // candidate resumes one past its start. Example: in "cat cats cat" with selection [0,3),
        // the candidate at 4 fails and the one at 9 is returned.
        for (qsizetype at = text.indexOf(what, selEnd, cs); at >= 0; at = text.indexOf(what, at + 1, cs))
            if (!wholeWord || isWholeWord(text, at, what.size()))
                return at;
    } else {
        // The last allowed start is selStart minus the length, so a match ends at or before
        // selStart. Example: selStart 9 and length 3 give 6; in "cat cats cat" the candidate at 4
        // fails and the one at 0 is returned. A negative bound leaves no room, and the loop ends
        // at once.
        const qsizetype last = selStart - what.size();
        // Stopping at 0 matters, since lastIndexOf from -1 would search again from the end of the
        // string.
        for (qsizetype at = last < 0 ? -1 : text.lastIndexOf(what, last, cs); at >= 0;
             at = at == 0 ? -1 : text.lastIndexOf(what, at - 1, cs))
            if (!wholeWord || isWholeWord(text, at, what.size()))
                return at;
    }
    return -1;
}

bool TFindDialog::FindNext()
{
    const QString what = FindText();
    QWidget *target = m_target;
    if (what.isEmpty() || !target)
        return false;
    qsizetype selStart = 0;
    qsizetype selEnd = 0;
    if (auto *line = qobject_cast<QLineEdit *>(target)) {
        // Without a selection, selectionStart gives no position, so the cursor stands for both
        // ends.
        selStart = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        selEnd = line->hasSelectedText() ? line->selectionEnd() : line->cursorPosition();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(target)) {
        selStart = plain->textCursor().selectionStart();
        selEnd = plain->textCursor().selectionEnd();
    } else if (auto *rich = qobject_cast<QTextEdit *>(target)) {
        selStart = rich->textCursor().selectionStart();
        selEnd = rich->textCursor().selectionEnd();
    }
    const qsizetype at = Search(TextOf(target), what, selStart, selEnd, rbDown->isChecked(), cbMatchCase->isChecked(),
                                cbWholeWord->isChecked());
    if (at < 0) {
        // Nothing wraps around: the selection stays where it was, and the user is told.
        TPrompt::Instance().MessageBox(this, QStringLiteral("找不到 \"%1\"").arg(what), windowTitle(),
                                       TMsgIcon::Information, TMsgButtons::OK);
        return false;
    }
    if (auto *line = qobject_cast<QLineEdit *>(target)) {
        line->setSelection(int(at), int(what.size()));
        // A line edit has one line, so the whole control, in screen coordinates, stands for the
        // match.
        MoveAwayFrom(QRect(line->mapToGlobal(QPoint(0, 0)), line->size()));
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(target)) {
        selectIn(plain, at, what.size());
        MoveAwayFrom(selectionOnScreen(plain));
    } else if (auto *rich = qobject_cast<QTextEdit *>(target)) {
        selectIn(rich, at, what.size());
        MoveAwayFrom(selectionOnScreen(rich));
    }
    return true;
}

void TFindDialog::MoveAwayFrom(const QRect &match)
{
    QRect frame = frameGeometry();
    // The dialog is left alone while hidden, or when its frame already clears the match.
    if (!isVisible() || !frame.intersects(match))
        return;
    // Without a screen the area is empty, and the dialog then always goes below the match.
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect();
    constexpr int gap = 8;
    // Below the match when the dialog fits there, else above it, as text
    // editors do; when it fits on neither side, the side with more room.
    QRect below = frame;
    // Example: a match with top 300 and bottom 315 and a gap of 8 puts the frame's top at 324
    // below, or its bottom at 291 above.
    below.moveTop(match.bottom() + 1 + gap);
    QRect above = frame;
    above.moveBottom(match.top() - 1 - gap);
    if (screenArea.isEmpty() || screenArea.contains(below))
        frame = below;
    else if (screenArea.contains(above))
        frame = above;
    else
        frame = screenArea.bottom() - match.bottom() >= match.top() - screenArea.top() ? below : above;
    if (!screenArea.isEmpty())
        frame.moveLeft(
            qBound(screenArea.left(), frame.left(), qMax(screenArea.left(), screenArea.right() - frame.width() + 1)));
    // move positions the frame, which matches the frameGeometry this was computed from.
    move(frame.topLeft());
}
