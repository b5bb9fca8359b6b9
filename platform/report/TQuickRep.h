#pragma once

#include "platform/report/TQRPrinterSettings.h"

#include <QFont>
#include <QObject>
#include <QPageLayout>
#include <QSizeF>

class TQRBand;
enum class TQRBandType;
class TQRPage;
class TQRPrinter;

// A banded report: a page header, one detail band and a page footer laid
// out on paper of a fixed size. The report has no data source; its detail
// band prints once (PrintIfEmpty), and a stretching text in it continues
// over as many pages as it needs. Prepare generates every page into the
// report's printer object.
class TQuickRep : public QObject
{
    Q_OBJECT
public:
    TQuickRep(const QString &name, QObject *parent);

    struct TQRPageSettings {
        QSizeF Paper{210, 297}; // millimetres, portrait
        QPageLayout::Orientation Orientation = QPageLayout::Portrait;
        double TopMargin = 10;
        double BottomMargin = 10;
        double LeftMargin = 10;
        double RightMargin = 10;
    };

    TQRPageSettings Page;
    // The page header prints on the first page too, the footer on the last.
    bool FirstPageHeader = false;
    bool LastPageFooter = false;
    bool PrintIfEmpty = true;
    QString ReportTitle;
    QFont Font;
    TQRPrinterSettings PrinterSettings;

    // The bands are the report's children, in the order they were made.
    QList<TQRBand *> Bands() const;
    TQRPrinter *QRPrinter() const { return m_printer; }

    // Generates all pages into QRPrinter() and gives it the report's
    // printer settings and its title as the job's name. Pending window
    // events are let through once a page.
    void Prepare();

private:
    TQRBand *BandOf(TQRBandType type) const;

    TQRPrinter *m_printer;
};
