#include "platform/report/TQRPrinter.h"

#include "platform/error/AppError.h"
#include "platform/report/TPrinter.h"
#include "platform/report/TQuickRep.h"
#include "platform/ui/TPrompt.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QPrinter>
#include <QScopedValueRollback>
#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcReport, "platform.report")

void ConfigurePrinter(QPrinter &printer, const QString &outputFile, int printerIndex,
                      QPageLayout::Orientation orientation, int copies)
{
    if (!outputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(outputFile);
    } else {
        printer.setPrinterName(TPrinter::Instance().PrinterName(printerIndex));
    }
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(orientation);
    printer.setCopyCount(std::max(1, copies));
}

} // namespace

TQRPrinter::TQRPrinter(TQuickRep *master) : QObject(master), m_master(master)
{
    setObjectName(QStringLiteral("QRPrinter"));
}

void TQRPrinter::BeginDoc()
{
    m_pages.clear();
    m_status = TQRPrinterStatus::mpBusy;
}

void TQRPrinter::AddPage(TQRPage page)
{
    m_pages.append(std::move(page));
    Q_EMIT PageAvailable(PageCount());
}

void TQRPrinter::EndDoc()
{
    m_status = TQRPrinterStatus::mpReady;
}

void TQRPrinter::ApplySettings(const TQRPrinterSettings &settings)
{
    Copies = settings.Copies;
    FirstPage = settings.FirstPage;
    LastPage = settings.LastPage;
    Orientation = settings.Orientation;
    PrinterIndex = settings.PrinterIndex;
    OutputFileName = settings.OutputFileName;
}

void TQRPrinter::Print()
{
    const int first = FirstPage <= 0 ? 1 : FirstPage;
    const int last = LastPage <= 0 ? PageCount() : std::min(LastPage, PageCount());
    if (first > last)
        return;

    QPrinter printer(QPrinter::HighResolution);
    ConfigurePrinter(printer, OutputFileName, PrinterIndex, Orientation, Copies);
    printer.setDocName(Title);
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // A driver that makes copies itself gets the count with the job;
    // otherwise each page is printed that many times.
    const int repeats = printer.supportsMultipleCopies() ? 1 : std::max(1, Copies);
    if (repeats > 1)
        printer.setCopyCount(1);

    QScopedValueRollback busy(m_status, TQRPrinterStatus::mpBusy);
    QPainter painter;
    if (!painter.begin(&printer)) {
        qCWarning(lcReport) << "cannot open printer" << printer.printerName() << printer.outputFileName();
        throw AppError(QStringLiteral("打印机无法打开"));
    }
    const QRectF target(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    bool firstSheet = true;
    for (int number = first; number <= last; ++number) {
        for (int copy = 0; copy < repeats; ++copy) {
            if (!firstSheet)
                printer.newPage();
            firstSheet = false;
            Page(number).Render(painter, target);
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    painter.end();
}

bool TQRPrinter::PrinterSetup(QWidget *owner)
{
    TQRPrinterSettings &report = m_master->PrinterSettings;
    TPrinter &system = TPrinter::Instance();
    system.PrinterIndex = report.PrinterIndex;
    system.Orientation = report.Orientation;
    system.OutputFileName = report.OutputFileName;

    QPrinter printer(QPrinter::HighResolution);
    ConfigurePrinter(printer, report.OutputFileName, report.PrinterIndex, report.Orientation, report.Copies);
    printer.setFromTo(1, PageCount());
    if (!TPrompt::Instance().PrintSetup(owner, printer, 1, std::max(1, PageCount())))
        return false;

    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    report.PrinterIndex = toFile ? report.PrinterIndex : system.IndexOf(printer.printerName());
    report.Orientation = printer.pageLayout().orientation();
    report.Copies = printer.copyCount();
    report.OutputFileName = toFile ? printer.outputFileName() : QString();
    system.PrinterIndex = report.PrinterIndex;
    system.Orientation = report.Orientation;
    system.OutputFileName = report.OutputFileName;
    return true;
}
