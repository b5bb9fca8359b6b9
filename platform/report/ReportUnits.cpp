#include "platform/report/ReportUnits.h"

#include <cmath>

namespace ReportUnits {

QFont ReportFont(const QString &family, double points, bool bold)
{
    QFont font(family);
    font.setPixelSize(int(std::lround(points * DotsPerPoint)));
    font.setBold(bold);
    // Glyphs are scaled to the device; hinting at report size would only
    // shift them.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace ReportUnits
