#pragma once

#include "platform/ui/TPrompt.h"

#include <QStringList>

// The prompts as real Qt dialogs: Qt's own file and font dialogs, never the
// desktop theme's, so that they speak Chinese (Qt's translation) on every
// desktop.
class TQtPrompt : public TPrompt
{
public:
    TModalResult MessageBox(QWidget *owner, const QString &text, const QString &caption, TMsgIcon icon,
                            TMsgButtons buttons) override;
    bool ChooseFont(QWidget *owner, QFont &font) override;
    QString OpenFileName(QWidget *owner, const QString &title, const QString &filter, const QString &defaultExt,
                         const QString &initialDir = QString()) override;
    QString SaveFileName(QWidget *owner, const QString &title, const QString &filter, const QString &defaultExt,
                         const QString &initialDir = QString()) override;
    QString FolderName(QWidget *owner, const QString &title, const QString &initialDir = QString()) override;
    bool PrintSetup(QWidget *owner, QPrinter &printer, int firstPage, int lastPage) override;

    // The font dialog lists the fonts that exist, sized in points: a design
    // name ("Fixedsys", shown through a substitute) or a size in pixels
    // would leave it on its own default font. The preset is the font that
    // the control really shows.
    static QFont FontDialogPreset(const QFont &font);

    // A Windows file-type filter as Qt's name filters: the descriptions are
    // kept as written, the patterns match without regard to letter case,
    // and "*.*" matches every file as it does on Windows.
    static QStringList NameFilters(const QString &filter);
};
