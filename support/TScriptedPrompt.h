#pragma once

#include "platform/ui/TPrompt.h"

#include <QList>
#include <QQueue>

#include <functional>
#include <optional>

// A prompt for tests: records every message box and answers from a queue
// (OK, or the first button, when the queue is empty).
class TScriptedPrompt : public TPrompt
{
public:
    struct Message {
        QWidget *owner;
        QString text;
        QString caption;
        TMsgIcon icon;
        TMsgButtons buttons;
    };

    TScriptedPrompt() { TPrompt::SetInstance(this); }
    ~TScriptedPrompt() override { TPrompt::SetInstance(nullptr); }

    TModalResult MessageBox(QWidget *owner, const QString &text, const QString &caption, TMsgIcon icon,
                            TMsgButtons buttons) override;
    bool ChooseFont(QWidget *owner, QFont &font) override;
    QString OpenFileName(QWidget *owner, const QString &title, const QString &filter, const QString &defaultExt,
                         const QString &initialDir = QString()) override;
    QString SaveFileName(QWidget *owner, const QString &title, const QString &filter, const QString &defaultExt,
                         const QString &initialDir = QString()) override;
    QString FolderName(QWidget *owner, const QString &title, const QString &initialDir = QString()) override;
    bool PrintSetup(QWidget *owner, QPrinter &printer, int firstPage, int lastPage) override;

    QList<Message> messages;
    QQueue<TModalResult> answers;
    // The next font dialog confirms with this font, or cancels when unset.
    std::optional<QFont> fontAnswer;
    int fontDialogs = 0;
    QFont lastFontPreset;

    struct FileRequest {
        QWidget *owner;
        QString title;
        QString filter;
        QString defaultExt;
        QString initialDir;
    };
    // Every open-file dialog asked for; each takes the next answer, and
    // cancels (the empty text) when there is none.
    QList<FileRequest> fileRequests;
    QQueue<QString> fileAnswers;

    // Every print dialog shown: what it was preset with. Each answers with
    // the next function, which may change the printer and returns whether
    // the user confirmed; without one the dialog is cancelled.
    struct PrintRequest {
        QWidget *owner;
        QString printerName;
        QString outputFileName;
        int orientation;
        int copies;
        int firstPage;
        int lastPage;
    };
    QList<PrintRequest> printRequests;
    QQueue<std::function<bool(QPrinter &)>> printAnswers;
    // The same for the save-file dialog.
    QList<FileRequest> saveRequests;
    QQueue<QString> saveAnswers;
    // The same for the folder dialog.
    QList<FileRequest> folderRequests;
    QQueue<QString> folderAnswers;
};
