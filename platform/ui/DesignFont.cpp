/*
 * Builds a QFont from a face name, a pixel height and boldness.
 */
#include "platform/ui/DesignFont.h"

QFont DesignFont(const QString &family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
