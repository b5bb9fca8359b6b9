#include "platform/report/TQRCustomLabel.h"

#include "platform/report/ReportText.h"
#include "platform/report/TQRPage.h"

#include <QFontMetricsF>
#include <algorithm>

void TQRCustomLabel::Print(TQRPage &page, const QRectF &band, int pageNumber) const
{
    const QString text = Text(pageNumber);
    const QRectF design = Box(band);
    const qreal wrapWidth = !WordWrap ? 0 : AutoSize ? band.width() : design.width();
    const QList<TQRTextLine> lines = BreakText(text, Font, wrapWidth);
    const QFontMetricsF metrics(Font);

    QRectF box = design;
    if (AutoSize) {
        qreal widest = 0;
        for (const TQRTextLine &line : lines)
            widest = std::max(widest, line.width);
        box.setWidth(widest);
        box.setHeight(std::max<qreal>(design.height(), metrics.height() * lines.size()));
    }
    if (AlignToBand) {
        if (Alignment == TQRAlignment::taCenter)
            box.moveLeft(band.left() + (band.width() - box.width()) / 2);
        else if (Alignment == TQRAlignment::taRightJustify)
            box.moveRight(band.right());
        else
            box.moveLeft(band.left());
    }
    if (text.isEmpty() && AutoSize)
        return;
    if (!Transparent)
        page.Add({TQRPageItem::Kind::Fill, box, QString(), 0, QFont(), Color, objectName()});

    qreal top = box.top();
    for (const TQRTextLine &line : lines) {
        qreal left = box.left();
        if (Alignment == TQRAlignment::taCenter)
            left += (box.width() - line.width) / 2;
        else if (Alignment == TQRAlignment::taRightJustify)
            left += box.width() - line.width;
        page.Add({TQRPageItem::Kind::Text, QRectF(left, top, line.width, metrics.height()), line.text,
                  metrics.ascent(), Font, Qt::black, objectName()});
        top += metrics.height();
    }
}
