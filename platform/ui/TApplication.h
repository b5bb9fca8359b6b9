#pragma once

#include <QApplication>

// The application object: an error thrown out of any event handler is
// caught here and passed to TApplicationEvents instead of ending the
// program. It also makes the design's font names resolve to CJK fonts.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The application title, which the main window takes as its caption.
    // Kept apart from Qt's display name, which Qt would append to the
    // caption of every dialog.
    static QString Title();
    static void SetTitle(const QString &title);
};
