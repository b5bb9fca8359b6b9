/*
 * Tests TFindDialog's search rule both through its static Search and through the dialog's Find
 * Next button on a QLineEdit, a QPlainTextEdit and a QTextEdit. Tests TSearchFind, the command
 * that is enabled only in text controls holding text, runs a preset hook before each Execute, and
 * reuses one modeless dialog per window. Prompts go to a TScriptedPrompt, so a not-found message
 * lands in its messages list and can be checked. The helpers set and read selections in the same
 * way for all three kinds of control. Where the dialog sits is checked against the match's
 * rectangle on screen.
 */
#include "Find.h"
#include "TScriptedPrompt.h"

#include "platform/ui/TFindDialog.h"
#include "platform/ui/TSearchFind.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// start and end are positions in the control's text. When they are equal, the helper only places
// the caret.
void select(QWidget *control, int start, int end)
{
    if (auto *line = qobject_cast<QLineEdit *>(control)) {
        // The caret is placed first, so an empty selection (end == start) still leaves it at
        // start.
        line->setCursorPosition(start);
        line->setSelection(start, end - start);
        return;
    }
    // control must be one of the three kinds; the cursor is built on the document of whichever
    // text edit it is.
    QTextCursor cursor(qobject_cast<QPlainTextEdit *>(control) ? qobject_cast<QPlainTextEdit *>(control)->document()
                                                               : qobject_cast<QTextEdit *>(control)->document());
    cursor.setPosition(start);
    // The anchor stays at start and the position moves to end, so the caret ends after the
    // selection, as a user's drag would leave it.
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        plain->setTextCursor(cursor);
    else
        qobject_cast<QTextEdit *>(control)->setTextCursor(cursor);
}

// Returns where the selection starts and its text. With nothing selected, a line edit gives its
// caret, just as a text cursor's selectionStart equals its position then. So "nothing changed" can
// be compared alike in all three kinds.
QPair<int, QString> selectionOf(QWidget *control)
{
    if (auto *line = qobject_cast<QLineEdit *>(control))
        return {line->hasSelectedText() ? line->selectionStart() : line->cursorPosition(), line->selectedText()};
    const QTextCursor cursor = qobject_cast<QPlainTextEdit *>(control)
                                   ? qobject_cast<QPlainTextEdit *>(control)->textCursor()
                                   : qobject_cast<QTextEdit *>(control)->textCursor();
    return {cursor.selectionStart(), cursor.selectedText()};
}

// A window with an empty line edit, a line edit, a plain text edit and a
// rich text edit holding text, and a button; its find command presets
// "preset" when told to.
struct FindWindow : QWidget {
    QLineEdit *empty = new QLineEdit(this);
    QLineEdit *line = new QLineEdit(QStringLiteral("alpha beta"), this);
    QPlainTextEdit *plain = new QPlainTextEdit(QStringLiteral("one\ntwo\nthree two"), this);
    QTextEdit *rich = new QTextEdit(this);
    QPushButton *button = new QPushButton(QStringLiteral("button"), this);
    // The command has Ctrl+F as its shortcut and the window as its parent, so its dialog is looked
    // up per window.
    TSearchFind *find = new TSearchFind(QStringLiteral("SearchFind"), QStringLiteral("内容查找(&F)"),
                                        QKeySequence(Qt::CTRL | Qt::Key_F), this);
    QString preset;
    int presets = 0;

    FindWindow()
    {
        rich->setPlainText(QStringLiteral("rich text"));
        auto *layout = new QVBoxLayout(this);
        for (QWidget *w : {static_cast<QWidget *>(empty), static_cast<QWidget *>(line), static_cast<QWidget *>(plain),
                           static_cast<QWidget *>(rich), static_cast<QWidget *>(button)})
            layout->addWidget(w);
        // The hook runs before each Execute. It counts the runs and sets the search text only when
        // preset is not empty, so an empty preset keeps the text the dialog already has.
        find->SetOnBeforeExecute([this] {
            ++presets;
            if (!preset.isEmpty())
                find->FindDialog()->SetFindText(preset);
        });
    }
};

} // namespace

class TestFindDialog : public QObject
{
    Q_OBJECT

private slots:
    // Columns: the text, the search text, the selection before the search, the direction, the two
    // options, and the start of the expected match.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selEnd");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<int>("found"); // -1: not found

        const QString twice = QStringLiteral("abc abc");
        QTest::newRow("down from the start") << twice << "abc" << 0 << 0 << true << false << false << 0;
        // Searching down starts at the end of the selection: with 0..3 selected, the next "abc" is
        // at 4.
        QTest::newRow("down after the selection") << twice << "abc" << 0 << 3 << true << false << false << 4;
        QTest::newRow("down past the last") << twice << "abc" << 4 << 7 << true << false << false << -1;
        // A caret at 1 lies inside the first match, and a match downward must start at or after
        // the caret, so 4 is found.
        QTest::newRow("down from inside a match") << twice << "abc" << 1 << 1 << true << false << false << 4;
        // Searching up needs a match that ends at or before the selection's start; from 7, the
        // match at 4..7 qualifies.
        QTest::newRow("up from the end") << twice << "abc" << 7 << 7 << false << false << false << 4;
        QTest::newRow("up before the selection") << twice << "abc" << 4 << 7 << false << false << false << 0;
        // Search does not wrap around: nothing comes before the first match, so the result is -1.
        QTest::newRow("up before the first") << twice << "abc" << 0 << 3 << false << false << false << -1;
        // The caret at 6 sits inside 4..7, which does not end before it, so the search up finds
        // the match at 0.
        QTest::newRow("up ends at the caret") << twice << "abc" << 6 << 6 << false << false << false << 0;
        // With the case ignored, the match starts at 1, and the selection later keeps the text's
        // own case, "AbC".
        QTest::newRow("case ignored") << "xAbC"
                                      << "aBc" << 0 << 0 << true << false << false << 1;
        QTest::newRow("match case skips") << "ABC abc"
                                          << "abc" << 0 << 0 << true << true << false << 4;
        QTest::newRow("match case up skips") << "abc ABC"
                                             << "abc" << 7 << 7 << false << true << false << 0;
        QTest::newRow("match case not found") << "ABC"
                                              << "abc" << 0 << 0 << true << true << false << -1;
        const QString cats = QStringLiteral("concat cat cats");
        QTest::newRow("part of a word") << cats << "cat" << 0 << 0 << true << false << false << 3;
        // Whole word: "cat" inside "concat" has a letter before it, so the first standalone "cat"
        // is at 7.
        QTest::newRow("whole word down") << cats << "cat" << 0 << 0 << true << false << true << 7;
        QTest::newRow("whole word up") << cats << "cat" << 15 << 15 << false << false << true << 7;
        // From 7..10 downward, only "cats" remains, and its "cat" is no whole word.
        QTest::newRow("whole word none left") << cats << "cat" << 7 << 10 << true << false << true << -1;
        QTest::newRow("whole word between punctuation") << "(cat)"
                                                        << "cat" << 0 << 0 << true << false << true << 1;
        // The underscore counts as a word character, so "cat_x" holds no whole "cat".
        QTest::newRow("underscore joins words") << "cat_x cat"
                                                << "cat" << 0 << 0 << true << false << true << 6;
        // "文章" at 0 is followed by 管, which is a word character, so the whole word is found at 5.
        QTest::newRow("Chinese characters are word characters")
            << QStringLiteral("文章管理 文章") << QStringLiteral("文章") << 0 << 0 << true << false << true << 5;
        QTest::newRow("Chinese text") << QStringLiteral("墨川文章管理") << QStringLiteral("文章") << 0 << 0 << true
                                      << false << false << 2;
    }

    // Every case in each kind of text control, through the dialog's button.
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(int, selStart);
        QFETCH(int, selEnd);
        QFETCH(bool, down);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QFETCH(int, found);

        // The rule is first checked on the static Search, then the same case runs through the
        // dialog in each control.
        QCOMPARE(TFindDialog::Search(text, what, selStart, selEnd, down, matchCase, wholeWord), found);
        QLineEdit line(text);
        QPlainTextEdit plain(text);
        QTextEdit rich;
        rich.setPlainText(text);
        for (QWidget *control :
             {static_cast<QWidget *>(&line), static_cast<QWidget *>(&plain), static_cast<QWidget *>(&rich)}) {
            // A fresh prompt and dialog for each control, so messages are counted for that control
            // alone.
            TScriptedPrompt prompt;
            TFindDialog dialog(nullptr);
            dialog.SetFindText(what);
            dialog.SetTarget(control);
            (down ? Find<QRadioButton>(&dialog, "rbDown") : Find<QRadioButton>(&dialog, "rbUp"))->setChecked(true);
            Find<QCheckBox>(&dialog, "cbMatchCase")->setChecked(matchCase);
            Find<QCheckBox>(&dialog, "cbWholeWord")->setChecked(wholeWord);
            // The selection is set after the dialog is set up, and before is read back through
            // selectionOf, so it is compared in the control's own form.
            select(control, selStart, selEnd);
            const QPair<int, QString> before = selectionOf(control);
            Find<QPushButton>(&dialog, "btnFindNext")->click();
            // On no match there is exactly one Information message with OK, captioned "查找", and
            // the selection is left as it was.
            if (found < 0) {
                QCOMPARE(prompt.messages.size(), 1);
                QCOMPARE(prompt.messages[0].text, QStringLiteral("找不到 \"%1\"").arg(what));
                QCOMPARE(prompt.messages[0].caption, QStringLiteral("查找"));
                QCOMPARE(prompt.messages[0].icon, TMsgIcon::Information);
                QCOMPARE(prompt.messages[0].buttons, TMsgButtons::OK);
                QCOMPARE(selectionOf(control), before);
            } else {
                QVERIFY2(prompt.messages.isEmpty(), control->metaObject()->className());
                // The selection must be exactly the match, at found and what.size() long, taken
                // from the text itself.
                QCOMPARE(selectionOf(control), qMakePair(found, text.mid(found, what.size())));
            }
        }
    }

    // FindNext goes on from the match it selected last, and returns false once no match remains.
    void findNextGoesOnFromTheMatch()
    {
        TScriptedPrompt prompt;
        QPlainTextEdit plain(QStringLiteral("one two\ntwo\n\nthree two"));
        TFindDialog dialog(nullptr);
        // Find Next is disabled while the search text is empty and enabled once the text is set.
        QVERIFY(!Find<QPushButton>(&dialog, "btnFindNext")->isEnabled());
        dialog.SetFindText(QStringLiteral("two"));
        QVERIFY(Find<QPushButton>(&dialog, "btnFindNext")->isEnabled());
        dialog.SetTarget(&plain);
        QList<int> starts;
        while (dialog.FindNext())
            starts.append(plain.textCursor().selectionStart());
        // In "one two\ntwo\n\nthree two" the matches start at 4, 8 and 19; the empty line takes a
        // position between them. After the last match, one not-found message appears.
        QCOMPARE(starts, (QList<int>{4, 8, 19}));
        QCOMPARE(prompt.messages.size(), 1);
        // The selection stays on the match at 19, so searching up finds 8, then 4, then fails with
        // a second message.
        Find<QRadioButton>(&dialog, "rbUp")->setChecked(true);
        starts.clear();
        while (dialog.FindNext())
            starts.append(plain.textCursor().selectionStart());
        QCOMPARE(starts, (QList<int>{8, 4}));
        QCOMPARE(prompt.messages.size(), 2);
    }

    // A match under the dialog makes the dialog move off it, below the match
    // when it fits there, else above, and always on the screen.
    void dialogMovesOffTheMatch_data()
    {
        QTest::addColumn<bool>("lastLine");
        QTest::newRow("first line") << false;
        QTest::newRow("last visible line") << true;
    }
    void dialogMovesOffTheMatch()
    {
        QFETCH(bool, lastLine);
        TScriptedPrompt prompt;
        QPlainTextEdit plain;
        QStringList lines;
        // 200 lines in an editor the size of the available screen area, so there is a last visible
        // line near the bottom.
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("line %1").arg(i);
        plain.setPlainText(lines.join(u'\n'));
        const QRect screenArea = plain.screen()->availableGeometry();
        plain.setGeometry(screenArea);
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        // The block under a point 5 pixels above the viewport's bottom is the last visible line.
        const int block =
            lastLine ? plain.cursorForPosition(QPoint(5, plain.viewport()->height() - 5)).blockNumber() : 0;
        lines[block] = QStringLiteral("line target");
        plain.setPlainText(lines.join(u'\n'));

        TFindDialog dialog(&plain);
        dialog.SetTarget(&plain);
        dialog.SetFindText(QStringLiteral("target"));
        dialog.Execute();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTextCursor there(plain.document()->findBlockByNumber(block));
        const QPoint lineOnScreen = plain.viewport()->mapToGlobal(plain.cursorRect(there).center());
        // The dialog is centred on the target line so that it covers the line. QTRY waits until
        // the move takes effect.
        dialog.move(lineOnScreen - QPoint(dialog.width() / 2, dialog.height() / 2));
        QTRY_VERIFY(dialog.frameGeometry().contains(lineOnScreen));

        QVERIFY(dialog.FindNext());
        QCOMPARE(plain.textCursor().selectedText(), QStringLiteral("target"));
        QTextCursor start = plain.textCursor();
        start.setPosition(start.selectionStart());
        // The match rectangle runs from the caret at the match's start to the caret at its end,
        // mapped to global coordinates like frameGeometry.
        const QRect match(plain.viewport()->mapToGlobal(plain.cursorRect(start).topLeft()),
                          plain.viewport()->mapToGlobal(plain.cursorRect(plain.textCursor()).bottomRight()));
        QTRY_VERIFY(!dialog.frameGeometry().intersects(match));
        QVERIFY(screenArea.contains(dialog.frameGeometry()));
        // The dialog lands below a match on the first line, but above one on the last visible
        // line, where there is no room below.
        QCOMPARE(dialog.frameGeometry().top() > match.bottom(), !lastLine);
    }

    // Focus goes to each control in turn. Update recomputes the enabled state, and Execute returns
    // whether it ran.
    void enabledOnlyInTextControlsWithText()
    {
        FindWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const QList<QPair<QWidget *, bool>> cases = {
            {w.empty, false}, {w.line, true}, {w.plain, true}, {w.rich, true}, {w.button, false}};
        for (const auto &[control, enabled] : cases) {
            control->setFocus();
            w.find->Update();
            QCOMPARE(w.find->isEnabled(), enabled);
            QCOMPARE(w.find->Execute(), enabled);
        }
        // Three controls were enabled, and the preset hook ran once for each Execute that went
        // through.
        QCOMPARE(w.presets, 3);
        // Once the line edit is emptied, it no longer enables the command.
        w.line->clear();
        w.line->setFocus();
        w.find->Update();
        QVERIFY(!w.find->isEnabled());
    }

    void executePresetsAndShowsTheOneDialog()
    {
        FindWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.plain->setFocus();
        w.preset = QStringLiteral("two");
        QVERIFY(w.find->Execute());
        TFindDialog *dialog = w.find->FindDialog();
        auto *edFindText = Find<QLineEdit>(dialog, "edFindText");
        QVERIFY(dialog->isVisible());
        // The dialog is modeless, so the window stays usable while it is open.
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->FindText(), QStringLiteral("two"));
        QCOMPARE(dialog->Target(), w.plain);
        QTRY_VERIFY(dialog->isActiveWindow());
        // Typing in the dialog's own field is no reason to find there.
        QCOMPARE(QApplication::focusWidget(), edFindText);
        w.find->Update();
        QVERIFY(!w.find->isEnabled());

        // Return acts as Find Next: the first "two" in "one\ntwo\nthree two" is at 4.
        QTest::keyClick(edFindText, Qt::Key_Return);
        QCOMPARE(selectionOf(w.plain), qMakePair(4, QStringLiteral("two")));

        // Again from another control: the same dialog, the new target, the
        // search text kept when nothing is preset.
        w.activateWindow();
        QTRY_VERIFY(w.isActiveWindow());
        w.line->setFocus();
        w.preset.clear();
        QVERIFY(w.find->Execute());
        // The same dialog object is reused: it stays the window's only TFindDialog child.
        QCOMPARE(w.find->FindDialog(), dialog);
        QCOMPARE(w.findChildren<TFindDialog *>().size(), 1);
        QCOMPARE(dialog->Target(), w.line);
        QCOMPARE(dialog->FindText(), QStringLiteral("two"));

        // Escape hides the dialog.
        QTest::keyClick(edFindText, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
    }
};

// The windows are shown on screen, so this needs the full GUI application.
QTEST_MAIN(TestFindDialog)
#include "test_find_dialog.moc"
