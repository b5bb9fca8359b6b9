#pragma once

#include "platform/report/ReportText.h"
#include "platform/report/TQRPrintable.h"

#include <QStringList>

// A block of text lines. Each line starts a new printed line and is broken
// further where it is wider than the block. With AutoStretch the band grows
// with the text and the text continues on the following pages.
class TQRRichText : public TQRPrintable
{
    Q_OBJECT
public:
    using TQRPrintable::TQRPrintable;

    QStringList Lines;
    bool AutoStretch = true;
    // Tab stops lie this many widths of the digit 0 of Font apart, as a
    // text pane's stops lie so many of its own font's.
    double TabStopColumns = 8;

    // Where printing has got to: the next line and what is left of it.
    struct Cursor {
        qsizetype line = 0;
        QList<TQRTextLine> pending;
    };

    // Prints what fits in the box, without stretching.
    void Print(TQRPage &page, const QRectF &band, int pageNumber) const override;
    // Prints from cursor into area (dots) as far as it goes and moves the
    // cursor on; true when every line has been printed. A first line
    // taller than area is printed all the same, so the text always moves on.
    bool PrintPart(TQRPage &page, const QRectF &area, Cursor &cursor) const;
    // The height printed lines take, in dots.
    qreal LineHeight() const;
    // How far cursor has got, 0..100.
    int Progress(const Cursor &cursor) const;
    // The distance between tab stops, in dots.
    qreal TabStop() const;
};
