#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

// One thing drawn on a page: a line of text or a filled rectangle, in
// report dots from the paper's top left corner.
struct TQRPageItem {
    enum class Kind { Text, Fill };

    Kind kind = Kind::Text;
    QRectF rect;
    // Text: one line, drawn from rect's left edge on its baseline.
    QString text;
    qreal baseline = 0; // from rect.top()
    QFont font;
    QColor color = Qt::black;
    // The object name of the printable that made the item.
    QString source;
    // Text: the distance between tab stops, in dots; 0 for a text without
    // tabs.
    qreal tabStop = 0;
};

// A generated page as a resolution-independent description: the page view
// and the printer draw the same items, each at its own scale.
class TQRPage
{
public:
    explicit TQRPage(const QSizeF &paper = QSizeF()) : m_paper(paper) {}

    // The paper's size in dots.
    QSizeF Paper() const { return m_paper; }
    void Add(TQRPageItem item) { m_items.append(std::move(item)); }
    const QList<TQRPageItem> &Items() const { return m_items; }

    // The texts of the items that source made, in page order.
    QStringList Texts(const QString &source) const;

    // Draws the items that meet visible (dots) with painter, which maps
    // dots to its device.
    void Draw(QPainter &painter, const QRectF &visible) const;
    // Draws the whole page scaled to fit target (device coordinates),
    // keeping its proportions and centred in it.
    void Render(QPainter &painter, const QRectF &target) const;

private:
    QSizeF m_paper;
    QList<TQRPageItem> m_items;
};
