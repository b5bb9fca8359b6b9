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
    // The glyphs of the font's own character map: Qt's PDF writer finds a
    // glyph's characters only through that map, so a glyph that shaping
    // substitutes (the digits in Latin text of the CJK fonts) would give
    // no text back from the PDF.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferDefault | QFont::PreferNoShaping));
    return font;
}

} // namespace ReportUnits
