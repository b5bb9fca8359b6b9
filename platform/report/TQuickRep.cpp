/*
 * Lays out a report's bands on pages and hands each finished page to the report's printer object.
 * Prepare works out the paper and body geometry in dots, then alternates two steps: startPage
 * opens a page and prints the header, and finishPage prints the footer and passes the page on. The
 * detail band's fixed printables go on the first page, and an auto-stretching text in it is
 * continued page by page through its cursor until it is complete.
 */
#include "platform/report/TQuickRep.h"

#include "platform/report/ReportUnits.h"
#include "platform/report/TQRBand.h"
#include "platform/report/TQRPage.h"
#include "platform/report/TQRPrintable.h"
#include "platform/report/TQRPrinter.h"
#include "platform/report/TQRRichText.h"

#include <QCoreApplication>

using ReportUnits::MmToDots;

namespace {

void PrintBand(const TQRBand *band, TQRPage &page, const QRectF &area, int pageNumber)
{
    for (const TQRPrintable *printable : band->Printables())
        printable->Print(page, area, pageNumber);
}

} // namespace

TQuickRep::TQuickRep(const QString &name, QObject *parent) : QObject(parent), m_printer(new TQRPrinter(this))
{
    setObjectName(name);
}

QList<TQRBand *> TQuickRep::Bands() const
{
    // Only direct children count, so printables and other descendants are not taken as bands.
    return findChildren<TQRBand *>(QString(), Qt::FindDirectChildrenOnly);
}

TQRBand *TQuickRep::BandOf(TQRBandType type) const
{
    // The first band of a type is used; any later band of the same type is ignored.
    for (TQRBand *band : Bands()) {
        if (band->BandType == type)
            return band;
    }
    return nullptr;
}

void TQuickRep::Prepare()
{
    const TQRBand *header = BandOf(TQRBandType::rbPageHeader);
    const TQRBand *detail = BandOf(TQRBandType::rbDetail);
    const TQRBand *footer = BandOf(TQRBandType::rbPageFooter);

    QSizeF paper(MmToDots(Page.Paper.width()), MmToDots(Page.Paper.height()));
    // Landscape swaps width and height; the margins keep their sides.
    if (Page.Orientation == QPageLayout::Landscape)
        paper.transpose();
    const qreal left = MmToDots(Page.LeftMargin);
    const qreal width = paper.width() - left - MmToDots(Page.RightMargin);
    const qreal bodyTop = MmToDots(Page.TopMargin);
    const qreal footerHeight = footer ? MmToDots(footer->Height) : 0;
    // Example: 297 mm paper with a 10 mm bottom margin and a 15 mm footer puts the footer's top at
    // 272 mm, in dots.
    const qreal footerTop = paper.height() - MmToDots(Page.BottomMargin) - footerHeight;

    m_printer->BeginDoc();
    int number = 0;
    TQRPage page;
    qreal y = 0;
    const auto startPage = [&] {
        page = TQRPage(paper);
        ++number;
        y = bodyTop;
        // The header is left off the first page unless FirstPageHeader is set.
        if (header && (number > 1 || FirstPageHeader)) {
            const qreal height = MmToDots(header->Height);
            PrintBand(header, page, QRectF(left, y, width, height), number);
            y += height;
        }
    };
    const auto finishPage = [&](bool last) {
        // The footer is left off the last page unless LastPageFooter is set.
        if (footer && (!last || LastPageFooter))
            PrintBand(footer, page, QRectF(left, footerTop, width, footerHeight), number);
        m_printer->AddPage(std::move(page));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };

    Q_EMIT m_printer->ProgressUpdate(0);
    startPage();
    if (detail && PrintIfEmpty) {
        const QRectF band(left, y, width, MmToDots(detail->Height));
        const TQRRichText *stretching = nullptr;
        for (const TQRPrintable *printable : detail->Printables()) {
            const auto *text = qobject_cast<const TQRRichText *>(printable);
            if (text && text->AutoStretch)
                stretching = text;
            else
                printable->Print(page, band, number);
        }
        if (stretching) {
            TQRRichText::Cursor cursor;
            // The area starts at the text's offset in the band and reaches the body's right edge
            // and the footer's top, so neither the text's Width nor its Height limits it.
            QRectF area(left + MmToDots(stretching->Left), y + MmToDots(stretching->Top),
                        width - MmToDots(stretching->Left), 0);
            area.setBottom(footerTop);
            while (!stretching->PrintPart(page, area, cursor)) {
                Q_EMIT m_printer->ProgressUpdate(stretching->Progress(cursor));
                finishPage(false);
                startPage();
                // On the following pages the text starts right below the header, not at its Top
                // offset.
                area.setTop(y);
                area.setBottom(footerTop);
            }
        }
    }
    // The last page is finished even when nothing was printed, so a prepared report always has at
    // least one page.
    finishPage(true);
    m_printer->Title = ReportTitle;
    m_printer->ApplySettings(PrinterSettings);
    m_printer->EndDoc();
    Q_EMIT m_printer->ProgressUpdate(100);
}
