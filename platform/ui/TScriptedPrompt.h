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

    QList<Message> messages;
    QQueue<TModalResult> answers;
    // The next font dialog confirms with this font, or cancels when unset.
    std::optional<QFont> fontAnswer;
    int fontDialogs = 0;
    QFont lastFontPreset;
};
