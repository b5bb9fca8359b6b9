#pragma once

#include <QList>
#include <QObject>

class TQRPrintable;

enum class TQRBandType { rbPageHeader, rbDetail, rbPageFooter };

// A horizontal strip of the report across the printable width. Its
// printables are its children, printed in the order they were made.
class TQRBand : public QObject
{
    Q_OBJECT
public:
    TQRBand(const QString &name, TQRBandType type, double heightMm, QObject *report);

    TQRBandType BandType;
    double Height; // millimetres

    QList<TQRPrintable *> Printables() const;
};
