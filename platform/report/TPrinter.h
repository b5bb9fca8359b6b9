#pragma once

#include <QPageLayout>
#include <QString>
#include <QStringList>

// The system's printer object: the installed printers (CUPS, through Qt
// PrintSupport) and the current choice of printer and orientation, which
// the print dialog leaves behind for the next print.
class TPrinter
{
public:
    static TPrinter &Instance();

    // The installed printers' names, asked of the print system each time.
    QStringList Printers() const;
    // The current printer: an index into Printers(), -1 for the default.
    int PrinterIndex = -1;
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    // Set when the current choice is a PDF file instead of a printer.
    QString OutputFileName;

    // The name of the printer at index (-1: the default printer, or the
    // first one when none is marked default); empty when there is none.
    QString PrinterName(int index) const;
    // The index of name in Printers(), -1 when it is not there.
    int IndexOf(const QString &name) const;
};
