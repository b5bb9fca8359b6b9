#pragma once

// Where the benchmarks draw their windows: offscreen, unless QT_QPA_PLATFORM
// already names a platform (QT_QPA_PLATFORM=xcb with DISPLAY set times the
// window on an X server, as a user sees it).

#include <QProcessEnvironment>
#include <QtGlobal>

inline void drawOffscreenUnlessTold()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline void drawOffscreenUnlessTold(QProcessEnvironment &environment)
{
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}
