#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The standard find dialog, shown without blocking its window. Each Find
// Next searches the target text control (line edit, plain text edit or text
// edit) from its current selection in the chosen direction, without
// wrapping around; a match becomes the control's selection, and when there
// is none a message names the search text.
class TFindDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFindDialog(QWidget *owner);

    QString FindText() const;
    void SetFindText(const QString &text);
    QWidget *Target() const { return m_target; }
    void SetTarget(QWidget *control);

    // Shows the dialog with the search text selected, or raises it when it
    // is shown already.
    void Execute();
    // One search in the target; true when a match was selected. A match
    // that the dialog covers makes it move out of the way.
    bool FindNext();
    // Moves the dialog off match (screen coordinates) when it covers it.
    void MoveAwayFrom(const QRect &match);

    // Where what occurs in text when searching from the selection
    // [selStart, selEnd): down finds the first match from selEnd on, up the
    // last match that ends at selStart or before. The start, or -1.
    static qsizetype Search(const QString &text, const QString &what, qsizetype selStart, qsizetype selEnd, bool down,
                            bool matchCase, bool wholeWord);
    // The text of a text control, one character per cursor position.
    static QString TextOf(const QWidget *control);

private:
    QLabel *lbFindText;
    QLineEdit *edFindText;
    QCheckBox *cbWholeWord;
    QCheckBox *cbMatchCase;
    QGroupBox *gbDirection;
    QRadioButton *rbUp;
    QRadioButton *rbDown;
    QPushButton *btnFindNext;
    QPushButton *btnCancel;

    QPointer<QWidget> m_target;
};
