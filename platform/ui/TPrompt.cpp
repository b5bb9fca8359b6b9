/*
 * Returns the installed prompt when there is one, else a TQtPrompt built on first use.
 */
#include "platform/ui/TPrompt.h"

#include "platform/ui/TQtPrompt.h"

namespace {
TPrompt *installed = nullptr;
}

TPrompt &TPrompt::Instance()
{
    static TQtPrompt qtPrompt;
    return installed ? *installed : qtPrompt;
}

void TPrompt::SetInstance(TPrompt *prompt)
{
    installed = prompt;
}
