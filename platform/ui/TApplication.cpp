#include "platform/ui/TApplication.h"

#include "platform/ui/ContextMenuKey.h"
#include "platform/ui/FontSubstitutes.h"
#include "platform/ui/QtTranslation.h"
#include "platform/ui/TApplicationEvents.h"
#include "platform/ui/TerminationSignals.h"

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
        return false;
    }
}

QString TApplication::Title()
{
    return qApp ? qApp->property("applicationTitle").toString() : QString();
}

void TApplication::SetTitle(const QString &title)
{
    if (qApp)
        qApp->setProperty("applicationTitle", title);
}
