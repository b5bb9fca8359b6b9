/*
 * Registers, for each Windows font name of the design, a list of Noto and Droid fallbacks that Qt
 * tries in order when the named family is not installed, grouped into sans, serif and monospaced
 * lists.
 */
#include "platform/ui/FontSubstitutes.h"

#include <QFont>
#include <QStringList>

void RegisterFontSubstitutes()
{
    const QStringList sans = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                              QStringLiteral("Droid Sans Fallback")};
    // Noto Sans CJK SC closes the serif list so a Chinese face is still found when no serif is
    // installed.
    const QStringList serif = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif SC"),
                               QStringLiteral("Noto Sans CJK SC")};
    const QStringList mono = {QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Sans CJK SC")};
    for (const char *name : {"Tahoma", "Arial", "MS Sans Serif", "微软雅黑", "Microsoft YaHei", "黑体", "SimHei"})
        QFont::insertSubstitutions(QString::fromUtf8(name), sans);
    for (const char *name : {"宋体", "SimSun", "新宋体", "NSimSun", "楷体_GB2312", "仿宋_GB2312"})
        QFont::insertSubstitutions(QString::fromUtf8(name), serif);
    for (const char *name : {"Fixedsys", "Courier New", "Terminal"})
        QFont::insertSubstitutions(QString::fromUtf8(name), mono);
}
