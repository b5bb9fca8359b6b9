// renova: the updater.
#include "platform/ui/TApplication.h"
#include "platform/ui/TerminationSignals.h"
#include "renova/TfrmRenova.h"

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
        std::fprintf(stderr, "renova needs a graphical display (X11 or Wayland), and none is set.\n"
                             "Start it from a desktop session, or in a virtual display: xvfb-run -a renova\n");
        return 1;
    }
    TApplication app(argc, argv);
    TApplication::SetTitle(TfrmRenova::ApplicationTitle);
    TfrmRenova frmRenova;
    frmRenova.show();
    TerminationSignals::CloseOnSignal(&frmRenova);
    return app.exec();
}
