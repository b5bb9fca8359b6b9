/*
 * Names a printable, parents it to its band, and converts its millimetre geometry into a box in
 * dots.
 */
#include "platform/report/TQRPrintable.h"

#include "platform/report/ReportUnits.h"

TQRPrintable::TQRPrintable(const QString &name, QObject *band) : QObject(band)
{
    setObjectName(name);
}

QRectF TQRPrintable::Box(const QRectF &band) const
{
    using ReportUnits::MmToDots;
    return QRectF(band.left() + MmToDots(Left), band.top() + MmToDots(Top), MmToDots(Width), MmToDots(Height));
}
