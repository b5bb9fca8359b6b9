// renova: the updater.
#include "platform/ui/TApplication.h"
#include "platform/ui/TerminationSignals.h"
#include "renova/TfrmRenova.h"

int main(int argc, char **argv)
{
    // Checked before the application object is built; without a display, the updater exits with
    // status 1.
    if (!TApplication::HaveDisplay("renova"))
        return 1;
    TApplication app(argc, argv);
    TApplication::SetTitle(TfrmRenova::ApplicationTitle);
    TfrmRenova frmRenova;
    frmRenova.show();
    TerminationSignals::CloseOnSignal(&frmRenova);
    return app.exec();
}
