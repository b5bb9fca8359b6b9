#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRectF>

class TQRPage;

enum class TQRAlignment { taLeftJustify, taRightJustify, taCenter };

// Something a band prints. Its settings are public, as a report's design
// sets them once; geometry is in millimetres from the band's top left
// corner, fonts are report fonts (ReportUnits::ReportFont).
class TQRPrintable : public QObject
{
    Q_OBJECT
public:
    TQRPrintable(const QString &name, QObject *band);

    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    QFont Font;
    QColor Color = Qt::white;
    TQRAlignment Alignment = TQRAlignment::taLeftJustify;
    bool AlignToBand = false;
    bool AutoSize = false;
    bool WordWrap = false;
    bool Transparent = false;

    // Prints on page within band (the band's rectangle on the page, in
    // dots); pageNumber counts from 1.
    virtual void Print(TQRPage &page, const QRectF &band, int pageNumber) const = 0;

protected:
    // The printable's box on the page, in dots.
    QRectF Box(const QRectF &band) const;
};
