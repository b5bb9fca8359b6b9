/*
 * A label shows its caption on every page, whatever the page number.
 */
#include "platform/report/TQRLabel.h"

QString TQRLabel::Text(int) const
{
    return Caption;
}
