/*
 * Each prompt call first records what it was asked for, then answers from its own queue in order.
 * An empty queue gives a cancel; message boxes instead fall back to Yes or OK.
 */
#include "TScriptedPrompt.h"

#include <QPrinter>

TModalResult TScriptedPrompt::MessageBox(QWidget *owner, const QString &text, const QString &caption, TMsgIcon icon,
                                         TMsgButtons buttons)
{
    messages.append({owner, text, caption, icon, buttons});
    if (!answers.isEmpty())
        return answers.dequeue();
    // The fallback is Yes for both Yes/No kinds and OK for every other button set.
    return buttons == TMsgButtons::YesNo || buttons == TMsgButtons::YesNoCancel ? TModalResult::mrYes
                                                                                : TModalResult::mrOk;
}

bool TScriptedPrompt::ChooseFont(QWidget *, QFont &font)
{
    ++fontDialogs;
    lastFontPreset = font;
    // fontAnswer is read but never cleared, so every later font dialog gets the same answer.
    if (!fontAnswer)
        return false;
    font = *fontAnswer;
    return true;
}

QString TScriptedPrompt::OpenFileName(QWidget *owner, const QString &title, const QString &filter,
                                      const QString &defaultExt, const QString &initialDir)
{
    fileRequests.append({owner, title, filter, defaultExt, initialDir});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString TScriptedPrompt::SaveFileName(QWidget *owner, const QString &title, const QString &filter,
                                      const QString &defaultExt, const QString &initialDir)
{
    saveRequests.append({owner, title, filter, defaultExt, initialDir});
    return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
}

QString TScriptedPrompt::FolderName(QWidget *owner, const QString &title, const QString &initialDir)
{
    // Folder requests reuse FileRequest, with the filter and extension left empty.
    folderRequests.append({owner, title, QString(), QString(), initialDir});
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

bool TScriptedPrompt::PrintSetup(QWidget *owner, QPrinter &printer, int firstPage, int lastPage)
{
    // Records the printer's state before any answer function can change it.
    printRequests.append({owner, printer.printerName(), printer.outputFileName(),
                          int(printer.pageLayout().orientation()), printer.copyCount(), firstPage, lastPage});
    // With no answer queued, the dialog counts as cancelled and nothing is dequeued. Otherwise the
    // next function runs on the real printer, and its result becomes the dialog's result.
    return !printAnswers.isEmpty() && printAnswers.dequeue()(printer);
}
