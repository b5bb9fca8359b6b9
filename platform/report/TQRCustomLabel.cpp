#include "platform/report/TQRCustomLabel.h"

#include "platform/report/ReportText.h"
#include "platform/report/ReportUnits.h"
#include "platform/report/TQRPage.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {

// Room kept between a centred label and its neighbours on the band.
constexpr double kGapMm = 2;

} // namespace

qreal TQRCustomLabel::SideRoom(const QRectF &band, int pageNumber) const
{
    qreal room = 0;
    const QObject *owner = parent();
    if (!owner)
        return room;
    for (const QObject *child : owner->children()) {
        const auto *other = qobject_cast<const TQRCustomLabel *>(child);
        if (!other || other == this || !other->AlignToBand || other->Alignment == TQRAlignment::taCenter)
            continue;
        const QString text = other->Text(pageNumber);
        if (text.isEmpty())
            continue;
        room = std::max(room, QFontMetricsF(other->Font).horizontalAdvance(text) + ReportUnits::MmToDots(kGapMm));
    }
    return std::min(room, band.width() / 2);
}

void TQRCustomLabel::Print(TQRPage &page, const QRectF &band, int pageNumber) const
{
    const QString text = Text(pageNumber);
    const QRectF design = Box(band);
    const QFontMetricsF metrics(Font);
    // A label centred on the band leaves the band's other labels their
    // room on both sides, so that it stays centred and meets neither.
    const qreal room = AlignToBand && Alignment == TQRAlignment::taCenter
                           ? band.width() - 2 * SideRoom(band, pageNumber)
                           : band.width();
    const qreal wrapWidth = !WordWrap ? 0 : AutoSize ? room : design.width();
    QList<TQRTextLine> lines = BreakText(text, Font, wrapWidth);

    // The lines that fit between the label's top and the band's bottom,
    // one at least; the last one kept ends in "…" when text is left over,
    // and a label on the band never runs past its room.
    const auto fitting = qsizetype(std::max(1.0, std::floor((band.bottom() - design.top()) / metrics.height())));
    if (AlignToBand && (lines.size() > fitting || lines.last().width > room)) {
        const qsizetype keep = std::min(lines.size(), fitting);
        QString rest;
        for (qsizetype i = keep - 1; i < lines.size(); ++i)
            rest += lines[i].text;
        lines.resize(keep);
        const QString elided = metrics.elidedText(rest.trimmed(), Qt::ElideRight, room);
        lines.last() = {elided, metrics.horizontalAdvance(elided)};
    }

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
    // Text taller than the label's design box (a font with a larger line
    // than the design's) is raised to end at the box's bottom, never above
    // the band's top: what lies under the box (a rule) stays clear of it.
    const qreal textBottom = box.top() + metrics.height() * qreal(lines.size());
    const qreal overflow = std::min(textBottom - design.bottom(), box.top() - band.top());
    if (overflow > 0)
        box.translate(0, -overflow);
    if (!Transparent)
        page.Add({TQRPageItem::Kind::Fill, box, QString(), 0, QFont(), Color, objectName()});

    qreal top = box.top();
    for (const TQRTextLine &line : lines) {
        qreal left = box.left();
        if (Alignment == TQRAlignment::taCenter)
            left += (box.width() - line.width) / 2;
        else if (Alignment == TQRAlignment::taRightJustify)
            left += box.width() - line.width;
        page.Add({TQRPageItem::Kind::Text, QRectF(left, top, line.width, metrics.height()), line.text, metrics.ascent(),
                  Font, Qt::black, objectName()});
        top += metrics.height();
    }
}
