#pragma once

#include "platform/report/TQRPrintable.h"

// A printable that shows one text: a label's caption or a system value.
// AutoSize fits the box to the text; WordWrap breaks a text wider than its
// box (or, sized to its text, wider than the band) into lines; AlignToBand
// aligns the box on the band instead of placing it at Left.
class TQRCustomLabel : public TQRPrintable
{
    Q_OBJECT
public:
    using TQRPrintable::TQRPrintable;

    void Print(TQRPage &page, const QRectF &band, int pageNumber) const override;

protected:
    virtual QString Text(int pageNumber) const = 0;
};
