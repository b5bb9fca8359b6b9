#include "platform/report/TQRShape.h"

#include "platform/report/ReportUnits.h"
#include "platform/report/TQRPage.h"

void TQRShape::Print(TQRPage &page, const QRectF &band, int) const
{
    // A quarter of a millimetre: one pixel on the screen at 100 %, still
    // seen on paper.
    const qreal thickness = ReportUnits::MmToDots(0.25);
    const QRectF box = Box(band);
    const QRectF rule(box.left(), box.center().y() - thickness / 2, box.width(), thickness);
    page.Add({TQRPageItem::Kind::Fill, rule, QString(), 0, QFont(), Qt::black, objectName()});
}
