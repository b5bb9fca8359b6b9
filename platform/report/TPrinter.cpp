/*
 * One shared printer object, made on first use, keeps the current choice; the list of printers is
 * asked of Qt's print system afresh on every call.
 */
#include "platform/report/TPrinter.h"

#include <QPrinterInfo>

TPrinter &TPrinter::Instance()
{
    static TPrinter printer;
    return printer;
}

QStringList TPrinter::Printers() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString TPrinter::PrinterName(int index) const
{
    const QStringList printers = Printers();
    if (index >= 0 && index < printers.size())
        return printers.at(index);
    // An index outside the list, -1 included, falls back to the system's default printer, then to
    // the first one.
    const QString fallback = QPrinterInfo::defaultPrinterName();
    if (!fallback.isEmpty())
        return fallback;
    return printers.isEmpty() ? QString() : printers.first();
}

int TPrinter::IndexOf(const QString &name) const
{
    return int(Printers().indexOf(name));
}
