/*
 * Each band is a Qt child of its report, and its printables are found among its own direct
 * children, in the order they were made.
 */
#include "platform/report/TQRBand.h"

#include "platform/report/TQRPrintable.h"

TQRBand::TQRBand(const QString &name, TQRBandType type, double heightMm, QObject *report)
    : QObject(report), BandType(type), Height(heightMm)
{
    setObjectName(name);
}

QList<TQRPrintable *> TQRBand::Printables() const
{
    return findChildren<TQRPrintable *>(QString(), Qt::FindDirectChildrenOnly);
}
