// folianta: the article manager.
#include "folianta/main/TfrmFoliantaMain.h"
#include "platform/db/ListMemory.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TerminationSignals.h"

int main(int argc, char **argv)
{
    KeepListMemory();
    if (!TApplication::HaveDisplay("folianta"))
        return 1;
    TApplication app(argc, argv);
    TApplication::SetTitle(TfrmFoliantaMain::ApplicationTitle);
    TfrmFoliantaMain frmFoliantaMain;
    // A logout or kill closes the window as the user would, keeping its state.
    TerminationSignals::CloseOnSignal(&frmFoliantaMain);
    frmFoliantaMain.show();
    return app.exec();
}
