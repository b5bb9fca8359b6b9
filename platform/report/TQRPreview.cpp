/*
 * Shows one page of a printer object in a scroll area, drawing that page's description at the
 * current zoom into only the exposed part of the viewport. Every zoom change ends in ApplyZoom,
 * which stores the percent, recomputes the scroll ranges and repaints. The fit modes derive the
 * percent from the viewport size in Fit, and SetQRPrinter and resizeEvent call UpdateZoom so that
 * a fit mode keeps fitting. PaperPixels turns the page's paper size in dots into screen pixels,
 * PageRect places that rectangle centred or offset by the scroll values, and paintEvent maps the
 * painter from that rectangle onto page dots.
 */
#include "platform/report/TQRPreview.h"

#include "platform/report/ReportUnits.h"
#include "platform/report/TQRPrinter.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

TQRPreview::TQRPreview(const QString &name, QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(name);
    // paintEvent fills every exposed rectangle itself, so Qt need not clear the viewport first.
    viewport()->setAutoFillBackground(false);
    // With tracking on, dragging a scroll bar changes its value at once, so scrollContentsBy
    // repaints while the bar is still moving.
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    // An arrow click or wheel step scrolls 20 pixels.
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

void TQRPreview::SetQRPrinter(TQRPrinter *printer)
{
    // Cuts every connection from the previous printer to this view so its signals stop arriving; a
    // printer already destroyed reads as null through the QPointer and is skipped.
    if (m_printer)
        disconnect(m_printer, nullptr, this, nullptr);
    m_printer = printer;
    if (printer) {
        connect(printer, &TQRPrinter::PageAvailable, this, &TQRPreview::PageAvailable);
        connect(printer, &TQRPrinter::ProgressUpdate, this, &TQRPreview::ProgressUpdate);
    }
    // The page resets to 1 even for a null printer or one without pages; with no pages Fit returns
    // early, and a fixed zoom shrinks the scroll ranges to zero.
    m_pageNumber = 1;
    UpdateZoom();
}

void TQRPreview::SetPageNumber(int number)
{
    // Without a printer every number is rejected and the current page stays.
    if (!m_printer || number < 1 || number > m_printer->PageCount())
        return;
    m_pageNumber = number;
    viewport()->update();
}

void TQRPreview::SetZoom(int percent)
{
    // An out-of-range value leaves both the zoom and the zoom state untouched, so a fit mode keeps
    // fitting.
    if (percent < MinZoom || percent > MaxZoom)
        return;
    m_zoomState = TQRZoomState::zsFixed;
    ApplyZoom(percent);
}

void TQRPreview::ZoomToWidth()
{
    m_zoomState = TQRZoomState::zsWidth;
    Fit();
}

void TQRPreview::ZoomToFit()
{
    m_zoomState = TQRZoomState::zsWhole;
    Fit();
}

void TQRPreview::UpdateZoom()
{
    if (m_zoomState == TQRZoomState::zsFixed)
        ApplyZoom(m_zoom);
    else
        Fit();
}

QSizeF TQRPreview::PaperPixels(int zoom) const
{
    if (!m_printer || m_printer->PageCount() == 0)
        return {};
    const QSizeF paper = m_printer->Page(m_pageNumber).Paper();
    // Paper is in dots, ReportUnits::DotsPerInch of them to an inch, and the screen's logical DPI
    // turns inches into pixels, separately for each axis.
    const qreal scale = zoom / 100.0 / ReportUnits::DotsPerInch;
    return QSizeF(paper.width() * scale * logicalDpiX(), paper.height() * scale * logicalDpiY());
}

void TQRPreview::Fit()
{
    const QSizeF paper = PaperPixels(100);
    if (paper.isEmpty())
        return;
    // The space left inside a Margin on each side; it can go negative in a tiny viewport, which
    // the clamp below turns into MinZoom.
    const qreal spaceX = viewport()->width() - 2 * Margin;
    const qreal spaceY = viewport()->height() - 2 * Margin;
    // Example: 800 pixels of space for a page 600 pixels wide at 100 % gives 133.33; in zsWhole
    // mode the smaller of this and the height ratio wins, so the whole page fits.
    qreal percent = 100 * spaceX / paper.width();
    if (m_zoomState == TQRZoomState::zsWhole)
        percent = std::min(percent, 100 * spaceY / paper.height());
    // Rounding down keeps the page inside the space, and the clamp keeps the result within
    // MinZoom..MaxZoom.
    ApplyZoom(std::clamp(int(std::floor(percent)), MinZoom, MaxZoom));
}

void TQRPreview::ApplyZoom(int percent)
{
    m_zoom = percent;
    UpdateScrollBars();
    viewport()->update();
}

void TQRPreview::UpdateScrollBars()
{
    const QSizeF paper = PaperPixels(m_zoom);
    // Rounding up keeps a fractional last pixel reachable; the content also counts a Margin on
    // every side.
    const QSize content(int(std::ceil(paper.width())) + 2 * Margin, int(std::ceil(paper.height())) + 2 * Margin);
    const QSize view = viewport()->size();
    // Example: content 1220 pixels wide in an 800-pixel view scrolls over 0..420; content narrower
    // than the view gets the range 0..0.
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

QRectF TQRPreview::PageRect() const
{
    const QSizeF paper = PaperPixels(m_zoom);
    const QSize view = viewport()->size();
    // A page narrower than the view stands in its middle.
    const qreal x = paper.width() + 2 * Margin < view.width() ? (view.width() - paper.width()) / 2
                                                              : Margin - horizontalScrollBar()->value();
    // Vertically the same rule applies: a page with its margins shorter than the view is centred,
    // otherwise its top lies Margin below the content's top, moved up by the scroll value.
    const qreal y = paper.height() + 2 * Margin < view.height() ? (view.height() - paper.height()) / 2
                                                                : Margin - verticalScrollBar()->value();
    // The origin is rounded to whole pixels so the page's edges fall on pixel boundaries.
    return QRectF(QPointF(std::round(x), std::round(y)), paper);
}

void TQRPreview::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // Only the exposed rectangle is cleared with the palette's Dark colour.
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    if (!m_printer || m_printer->PageCount() == 0)
        return;
    const QRectF page = PageRect();
    // A translucent shadow offset by 4 pixels is painted first so that the white page then covers
    // all of it except the lower-right strip.
    painter.fillRect(page.translated(4, 4), QColor(0, 0, 0, 90));
    painter.fillRect(page, Qt::white);

    // Page items are drawn only where the update region meets the page; anything outside it
    // returns after the page background.
    const QRectF exposed = QRectF(event->rect()) & page;
    if (exposed.isEmpty())
        return;
    const TQRPage &description = m_printer->Page(m_pageNumber);
    // Pixels per dot, taken from the width, because PageRect sizes the page from the same paper at
    // the same scale on both axes.
    const qreal scale = page.width() / description.Paper().width();
    painter.setClipRect(exposed);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.translate(page.topLeft());
    painter.scale(scale, scale);
    // The exposed rectangle expressed in page dots; for example, a page at (30, 40) with scale 0.5
    // and an exposed corner at (130, 140) gives (200, 200).
    const QRectF visible((exposed.topLeft() - page.topLeft()) / scale, exposed.size() / scale);
    description.Draw(painter, visible);
}

void TQRPreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport size changes both the fitted percent and the scroll ranges.
    UpdateZoom();
}

void TQRPreview::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // The position is in viewport pixels, not in page dots.
    Q_EMIT MouseUp(event->button(), event->modifiers(), at.x(), at.y());
}

void TQRPreview::scrollContentsBy(int, int)
{
    // PageRect reads the scroll values at paint time, so a repaint is enough, and the pixel shift
    // dx, dy is not used.
    viewport()->update();
}
