#pragma once

#include "platform/ui/TPrompt.h"

#include <QStringList>

// The prompts as real Qt dialogs.
class TQtPrompt : public TPrompt
{
public:
    TModalResult MessageBox(QWidget *owner, const QString &text, const QString &caption,
                            TMsgIcon icon, TMsgButtons buttons) override;
    bool ChooseFont(QWidget *owner, QFont &font) override;
    QString OpenFileName(QWidget *owner, const QString &title, const QString &filter,
                         const QString &defaultExt) override;

    // A Windows file-type filter as Qt's name filters: the descriptions are
    // kept as written, the patterns match without regard to letter case,
    // and "*.*" matches every file as it does on Windows.
    static QStringList NameFilters(const QString &filter);
};
