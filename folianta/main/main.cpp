// folianta: the article manager.
#include "folianta/main/TfrmFoliantaMain.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TerminationSignals.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt would stop with a toolkit error; say plainly what is
// missing and how to get it instead.
bool haveDisplay()
{
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char **argv)
{
    if (!haveDisplay()) {
        std::fprintf(stderr, "folianta needs a graphical display (X11 or Wayland), and none is set.\n"
                             "Start it from a desktop session, or in a virtual display: xvfb-run -a folianta\n");
        return 1;
    }
    TApplication app(argc, argv);
    TApplication::SetTitle(TfrmFoliantaMain::ApplicationTitle);
    TfrmFoliantaMain frmFoliantaMain;
    // A logout or kill closes the window as the user would, keeping its state.
    TerminationSignals::CloseOnSignal(&frmFoliantaMain);
    frmFoliantaMain.show();
    return app.exec();
}
