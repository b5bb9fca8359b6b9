#pragma once

#include "platform/ui/TPrompt.h"

#include <QList>
#include <QQueue>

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

    TModalResult MessageBox(QWidget *owner, const QString &text, const QString &caption,
                            TMsgIcon icon, TMsgButtons buttons) override;
    bool ChooseFont(QWidget *owner, QFont &font) override;
    QString OpenFileName(QWidget *owner, const QString &title, const QString &filter,
                         const QString &defaultExt, const QString &initialDir = QString()) override;
    QString SaveFileName(QWidget *owner, const QString &title, const QString &filter,
                         const QString &defaultExt, const QString &initialDir = QString()) override;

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
    // The same for the save-file dialog.
    QList<FileRequest> saveRequests;
    QQueue<QString> saveAnswers;
};
