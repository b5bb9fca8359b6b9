/*
 * Sets up the application object for both programs. The constructor registers font substitutes,
 * loads Qt's Chinese translation, installs the context-menu key and catches termination signals.
 * notify wraps every event delivery so that an exception from a handler goes to TApplicationEvents
 * rather than out of the event loop. The title is kept in a dynamic property of the application
 * object.
 */
#include "platform/ui/TApplication.h"

#include "platform/ui/ContextMenuKey.h"
#include "platform/ui/FontSubstitutes.h"
#include "platform/ui/QtTranslation.h"
#include "platform/ui/TApplicationEvents.h"
#include "platform/ui/TerminationSignals.h"

#include <cstdio>
#include <cstdlib>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    RegisterFontSubstitutes();
    LoadQtChineseTranslation();
    ContextMenuKey::Install();
    TerminationSignals::Catch();
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        TApplicationEvents::HandleException(std::current_exception());
        // Returning false reports the event as not handled, once the error has been logged and
        // passed on.
        return false;
    }
}

QString TApplication::Title()
{
    // Before the application object exists there is nothing to read, so the title is empty.
    return qApp ? qApp->property("applicationTitle").toString() : QString();
}

void TApplication::SetTitle(const QString &title)
{
    if (qApp)
        qApp->setProperty("applicationTitle", title);
}

bool TApplication::HaveDisplay(const char *program)
{
    // Any one of the three is enough, since QT_QPA_PLATFORM picks a platform plugin outright.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM"))
        return true;
    std::fprintf(stderr,
                 "%s needs a graphical display (X11 or Wayland), and none is set.\n"
                 "Start it from a desktop session, or in a virtual display: xvfb-run -a %s\n",
                 program, program);
    return false;
}
