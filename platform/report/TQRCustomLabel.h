#pragma once

#include "platform/report/TQRPrintable.h"

// A printable that shows one text: a label's caption or a system value.
// AutoSize fits the box to the text; WordWrap breaks a text wider than its
// box (or, sized to its text, wider than the band) into lines; AlignToBand
// aligns the box on the band instead of placing it at Left. A label aligned
// on the band stays inside it: it keeps the lines that fit above the band's
// bottom, shortened with "…", and a centred one leaves room on both sides
// for the band's other labels aligned on it. Text taller than its box is
// raised to end at the box's bottom.
class TQRCustomLabel : public TQRPrintable
{
    Q_OBJECT
public:
    using TQRPrintable::TQRPrintable;

    void Print(TQRPage &page, const QRectF &band, int pageNumber) const override;

protected:
    virtual QString Text(int pageNumber) const = 0;

private:
    // The widest room, in dots, that the band's other labels aligned at
    // its left or right edge need, with a gap.
    qreal SideRoom(const QRectF &band, int pageNumber) const;
};
