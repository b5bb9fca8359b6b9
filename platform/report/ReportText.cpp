#include "platform/report/ReportText.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

QList<TQRTextLine> BreakText(const QString &text, const QFont &font, qreal width, qreal tabStop)
{
    // Most lines fit: measuring them is cheaper than laying them out. The
    // measure knows no tab stops.
    if (width > 0 && !text.contains(u'\t')) {
        const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
        if (natural <= width)
            return {{text, natural}};
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    if (tabStop > 0)
        option.setTabStopDistance(tabStop);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    QList<TQRTextLine> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width > 0 ? width : 1e7);
        // A line broken at a space keeps the space at its end, unseen, so
        // that the pieces of a line put together give it back whole.
        lines.append({text.mid(line.textStart(), line.textLength()), line.naturalTextWidth()});
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append({QString(), 0});
    return lines;
}
