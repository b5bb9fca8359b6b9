#pragma once

#include "platform/report/TQRPrinter.h"

#include <QAbstractScrollArea>
#include <QPointer>

// The page view: one page of a printer object at a zoom, drawn straight
// from its description into the visible part of the view, so that no
// zoom needs an image of the whole page. Fit to width and fit whole page
// keep fitting as the view is resized, until a zoom is set.
class TQRPreview : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class TQRZoomState { zsFixed, zsWidth, zsWhole };

    static constexpr int MinZoom = 2;
    static constexpr int MaxZoom = 2000;

    explicit TQRPreview(const QString &name, QWidget *parent = nullptr);

    // Shows printer's pages from page 1, and passes its page and progress
    // signals on.
    void SetQRPrinter(TQRPrinter *printer);
    TQRPrinter *QRPrinter() const { return m_printer; }

    int PageNumber() const { return m_pageNumber; }
    // A page below 1 or above the page count is ignored.
    void SetPageNumber(int number);
    int Zoom() const { return m_zoom; }
    // Percent; a value outside MinZoom..MaxZoom is ignored. Ends fitting.
    void SetZoom(int percent);
    TQRZoomState ZoomState() const { return m_zoomState; }
    void ZoomToWidth();
    void ZoomToFit();
    // Lays the page out again at the current zoom.
    void UpdateZoom();

Q_SIGNALS:
    void PageAvailable(int pageNumber);
    void ProgressUpdate(int percent);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    static constexpr int Margin = 10;

    // The paper's size in pixels at zoom.
    QSizeF PaperPixels(int zoom) const;
    // The page's rectangle in the view's coordinates.
    QRectF PageRect() const;
    void Fit();
    void ApplyZoom(int percent);
    void UpdateScrollBars();

    QPointer<TQRPrinter> m_printer;
    int m_pageNumber = 1;
    int m_zoom = 100;
    TQRZoomState m_zoomState = TQRZoomState::zsFixed;
};
