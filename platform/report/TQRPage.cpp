/*
 * Keeps a page's items in the order they were added and draws them with any painter: Render fits
 * the paper to a target, Draw paints the items, and Texts reads back what one printable made.
 */
#include "platform/report/TQRPage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>

QStringList TQRPage::Texts(const QString &source) const
{
    QStringList texts;
    for (const TQRPageItem &item : m_items) {
        if (item.kind == TQRPageItem::Kind::Text && item.source == source)
            texts.append(item.text);
    }
    return texts;
}

void TQRPage::Draw(QPainter &painter, const QRectF &visible) const
{
    // The font last set on the painter, so that setFont is skipped while items share one.
    const QFont *current = nullptr;
    for (const TQRPageItem &item : m_items) {
        // Render passes the whole paper; a smaller visible rectangle skips items wholly outside
        // it.
        if (!item.rect.intersects(visible))
            continue;
        if (item.kind == TQRPageItem::Kind::Fill) {
            painter.fillRect(item.rect, item.color);
            continue;
        }
        if (!current || *current != item.font) {
            painter.setFont(item.font);
            current = &item.font;
        }
        painter.setPen(item.color);
        const QPointF origin(item.rect.left(), item.rect.top() + item.baseline);
        if (item.tabStop <= 0) {
            painter.drawText(origin, item.text);
            continue;
        }
        // Each tab moves on to the next stop, as the report's layout
        // measured it. Qt's own tab stops would grow with the resolution
        // of a printer's device.
        const QFontMetricsF metrics(item.font);
        qreal x = 0;
        const QStringList pieces = item.text.split(u'\t');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                x = (std::floor(x / item.tabStop) + 1) * item.tabStop;
            painter.drawText(origin + QPointF(x, 0), pieces[i]);
            x += metrics.horizontalAdvance(pieces[i]);
        }
    }
}

void TQRPage::Render(QPainter &painter, const QRectF &target) const
{
    // An empty paper would make the scale divide by zero.
    if (m_paper.isEmpty() || target.isEmpty())
        return;
    // A 1000×2000 paper in a 500×500 target takes the smaller scale, 0.25, giving a 250×500 page
    // placed 125 from the left.
    const qreal scale = std::min(target.width() / m_paper.width(), target.height() / m_paper.height());
    const QSizeF size = m_paper * scale;
    painter.save();
    painter.translate(target.left() + (target.width() - size.width()) / 2,
                      target.top() + (target.height() - size.height()) / 2);
    painter.scale(scale, scale);
    // Items are drawn over white paper, whatever the device showed before.
    painter.fillRect(QRectF(QPointF(0, 0), m_paper), Qt::white);
    Draw(painter, QRectF(QPointF(0, 0), m_paper));
    painter.restore();
}
