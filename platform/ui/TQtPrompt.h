#pragma once

#include "platform/ui/TPrompt.h"

// The prompts as real Qt dialogs.
class TQtPrompt : public TPrompt
{
public:
    TModalResult MessageBox(QWidget *owner, const QString &text, const QString &caption,
                            TMsgIcon icon, TMsgButtons buttons) override;
    bool ChooseFont(QWidget *owner, QFont &font) override;
};
