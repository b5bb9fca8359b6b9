#pragma once

#include <QFont>
#include <QString>

class QPrinter;
class QWidget;

enum class TMsgIcon { None, Question, Warning, Information, Error };
enum class TMsgButtons { OK, OKCancel, YesNo, YesNoCancel };
enum class TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };

// Every message box and common dialog of the programs goes through one
// prompt object, so that tests can answer them and check what was asked.
class TPrompt
{
public:
    virtual ~TPrompt() = default;

    virtual TModalResult MessageBox(QWidget *owner, const QString &text, const QString &caption, TMsgIcon icon,
                                    TMsgButtons buttons) = 0;
    // Shows the font dialog preset with font; true and the chosen font when
    // the user confirms.
    virtual bool ChooseFont(QWidget *owner, QFont &font) = 0;
    // Shows the open-file dialog. filter is written the Windows way,
    // description and patterns alternating ("文本文件(*.TXT)|*.TXT|所有文件(*.*)|*.*",
    // patterns separated by ';'); defaultExt is added to a name typed
    // without one; initialDir, when given, is the folder shown first. The
    // chosen file, or the empty text when cancelled.
    virtual QString OpenFileName(QWidget *owner, const QString &title, const QString &filter, const QString &defaultExt,
                                 const QString &initialDir = QString()) = 0;
    // Shows the save-file dialog, which asks before replacing a file;
    // arguments and result as for OpenFileName.
    virtual QString SaveFileName(QWidget *owner, const QString &title, const QString &filter, const QString &defaultExt,
                                 const QString &initialDir = QString()) = 0;
    // Shows the folder dialog (existing folders only); the chosen folder, or
    // the empty text when cancelled.
    virtual QString FolderName(QWidget *owner, const QString &title, const QString &initialDir = QString()) = 0;
    // Shows the system print dialog on printer (printer, its properties,
    // copies, pages firstPage..lastPage to choose from); true when the user
    // confirms, printer then holding the choices.
    virtual bool PrintSetup(QWidget *owner, QPrinter &printer, int firstPage, int lastPage) = 0;

    // The prompt in use (a TQtPrompt unless a test installed another).
    static TPrompt &Instance();
    // Installs prompt (not owned); nullptr restores the Qt one.
    static void SetInstance(TPrompt *prompt);
};
