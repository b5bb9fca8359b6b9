#pragma once

#include <QApplication>

// The application object of both programs: an error thrown out of any event
// handler is caught here and passed to TApplicationEvents instead of ending
// the program. It also makes the design's font names resolve to CJK fonts,
// Qt's own texts Chinese (LoadQtChineseTranslation), Shift+F10 open context
// menus (ContextMenuKey), and catches termination signals from the start
// (TerminationSignals; the program names its main window with
// TerminationSignals::CloseOnSignal).
class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    // Whether a display is there to show windows on. Without one Qt would
    // stop with a toolkit error; this says plainly on standard error what
    // is missing and how to get it (program names the executable).
    static bool HaveDisplay(const char *program);

    bool notify(QObject *receiver, QEvent *event) override;

    // The application title, which the main window takes as its caption.
    // Kept apart from Qt's display name, which Qt would append to the
    // caption of every dialog.
    static QString Title();
    static void SetTitle(const QString &title);
};
