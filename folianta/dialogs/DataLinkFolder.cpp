/*
 * Finds the per-user folder for .udl data-link files under the XDG data home, creating it when
 * absent, and returns its cleaned path.
 */
#include "folianta/dialogs/DataLinkFolder.h"

#include <QDir>

QString DataLinkFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = QDir::cleanPath(dataHome + QStringLiteral("/oledb/data-links"));
    QDir().mkpath(folder);
    return folder;
}
