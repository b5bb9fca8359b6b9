/*
 * Prints a list of text lines into a box as fill and text items on a page. Each source line is
 * broken to the box's width by BreakText, and a Cursor carries the unprinted pieces over, so
 * TQuickRep can continue the text on later pages.
 */
#include "platform/report/TQRRichText.h"

#include "platform/report/TQRPage.h"

#include <QFontMetricsF>

void TQRRichText::Print(TQRPage &page, const QRectF &band, int) const
{
    // A fresh cursor, whose result is ignored: whatever does not fit in the box is dropped.
    Cursor cursor;
    PrintPart(page, Box(band), cursor);
}

bool TQRRichText::PrintPart(TQRPage &page, const QRectF &area, Cursor &cursor) const
{
    const QFontMetricsF metrics(Font);
    const qreal height = metrics.height();
    const qreal ascent = metrics.ascent();
    const QString &source = objectName();
    const qreal tabStop = TabStop();
    // The background is filled once per call, covering the whole area.
    if (!Transparent)
        page.Add({TQRPageItem::Kind::Fill, area, QString(), 0, QFont(), Color, source});
    qreal top = area.top();
    bool first = true;
    for (;;) {
        if (cursor.pending.isEmpty()) {
            if (cursor.line >= Lines.size())
                return true;
            cursor.pending = BreakText(Lines.at(cursor.line), Font, area.width(), tabStop);
            ++cursor.line;
        }
        // The break happens before a line would cross the bottom, except for the first line of a
        // call.
        if (top + height > area.bottom() && !first)
            return false;
        const TQRTextLine line = cursor.pending.takeFirst();
        page.Add({TQRPageItem::Kind::Text, QRectF(area.left(), top, line.width, height), line.text, ascent, Font,
                  Qt::black, source, line.text.contains(u'\t') ? tabStop : 0});
        top += height;
        first = false;
    }
}

qreal TQRRichText::LineHeight() const
{
    return QFontMetricsF(Font).height();
}

int TQRRichText::Progress(const Cursor &cursor) const
{
    // Example: 3 of 8 lines done gives 300 / 8 = 37; no lines counts as complete.
    return Lines.isEmpty() ? 100 : int(cursor.line * 100 / Lines.size());
}

qreal TQRRichText::TabStop() const
{
    return TabStopColumns * QFontMetricsF(Font).horizontalAdvance(u'0');
}
