#pragma once

#include <QPageLayout>
#include <QString>

// What a report prints with: copies, the page range (0 means from the first
// or to the last page), the paper's orientation and the printer.
struct TQRPrinterSettings {
    int Copies = 1;
    int FirstPage = 0;
    int LastPage = 0;
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    // An index into the system's printer list; -1 is the default printer.
    int PrinterIndex = -1;
    // Set when the user chose to print to a PDF file instead of a printer.
    QString OutputFileName;
};
