/*
 * Opens targets through a replaceable opener kept in a function-local static, otherwise through
 * QDesktopServices.
 */
#include "platform/ui/TShell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
TShell::Opener &opener()
{
    static TShell::Opener current;
    return current;
}
} // namespace

bool TShell::Open(const QString &target)
{
    if (opener())
        return opener()(target);
    // Only a scheme longer than one letter marks a URL, so a drive letter as in "C:/x" counts as a
    // path, made absolute.
    const QUrl url =
        QUrl(target).scheme().size() > 1 ? QUrl(target) : QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
    return QDesktopServices::openUrl(url);
}

void TShell::SetOpener(Opener newOpener)
{
    opener() = std::move(newOpener);
}
