/*
 * Holds a report's generated pages and prints a chosen range of them. Generation calls BeginDoc,
 * then AddPage once per page, then EndDoc, and each AddPage signals the preview. Print resolves
 * the range, lets a QPrinter produce the page layout, renders the pages into an in-memory PDF,
 * repairs that PDF's character maps from the pages' text, and then either saves it atomically as a
 * file or spools it to a temporary file and submits it to CUPS. PrinterSetup runs the system
 * dialog and writes the choices back into the report's settings and the shared TPrinter.
 */
#include "platform/report/TQRPrinter.h"

#include "platform/error/AppError.h"
#include "platform/error/LogCategories.h"
#include "platform/report/PdfToUnicode.h"
#include "platform/report/TPrinter.h"
#include "platform/report/TQuickRep.h"
#include "platform/ui/TPrompt.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QTemporaryFile>
#include <algorithm>

#include <cups/cups.h>

namespace {

void ConfigurePrinter(QPrinter &printer, const QString &outputFile, const QString &printerName,
                      QPageLayout::Orientation orientation, int copies)
{
    // A non-empty file name selects PDF output and the printer name is then not set.
    if (!outputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(outputFile);
    } else {
        printer.setPrinterName(printerName);
    }
    // The paper is always A4, in whatever orientation was asked for.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(orientation);
    // A copy count below 1 is treated as 1.
    printer.setCopyCount(std::max(1, copies));
}

// The job's options, as Qt's own CUPS printing sends them: the paper, the
// copies (collated), one-sided, the orientation.
struct JobOptions {
    int count = 0;
    cups_option_t *options = nullptr;

    // The media value is the page size's key; copies and collation are sent only for more than one
    // copy, and landscape is a flag with an empty value.
    JobOptions(const QPageLayout &layout, int copies)
    {
        Add("media", layout.pageSize().key().toUtf8());
        if (copies > 1) {
            Add("copies", QByteArray::number(copies));
            Add("Collate", "True");
        }
        Add("sides", "one-sided");
        if (layout.orientation() == QPageLayout::Landscape)
            Add("landscape", "");
    }
    // The option array is owned here and freed once, which is why copying is deleted.
    ~JobOptions() { cupsFreeOptions(count, options); }
    JobOptions(const JobOptions &) = delete;
    JobOptions &operator=(const JobOptions &) = delete;

    void Add(const char *name, const QByteArray &value)
    {
        // cupsAddOption can reallocate the array and returns the new count, so both must be stored
        // back each time.
        count = cupsAddOption(name, value.constData(), count, &options);
    }
};

// Three IPP refusals get their own user message, and any other status gets a general one.
QString RefusalMessage(const QString &printer, ipp_status_t status)
{
    switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return QStringLiteral("打印机“%1”目前不接受打印任务，没有打印。").arg(printer);
    case IPP_STATUS_ERROR_NOT_FOUND:
        return QStringLiteral("打印机“%1”不存在，没有打印。").arg(printer);
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return QStringLiteral("无法连接打印服务，没有打印。");
    default:
        return QStringLiteral("打印机“%1”没有接受打印任务，没有打印。").arg(printer);
    }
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
    // The signal carries the new count, which is also the number of the page just added.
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
    SelectPrinter(settings.PrinterIndex);
    OutputFileName = settings.OutputFileName;
}

void TQRPrinter::SelectPrinter(int index)
{
    PrinterIndex = index;
    PrinterName = TPrinter::Instance().PrinterName(index);
}

void TQRPrinter::Print()
{
    // Example with 5 pages: 0..0 prints 1..5, 2..9 prints 2..5, and 7..0 gives 7 > 5 and returns
    // quietly, as does any range with no pages at all.
    const int first = FirstPage <= 0 ? 1 : FirstPage;
    const int last = LastPage <= 0 ? PageCount() : std::min(LastPage, PageCount());
    if (first > last)
        return;
    const bool toFile = !OutputFileName.isEmpty();
    // A file needs no printer; only printing to a printer fails when no name is set.
    if (!toFile && PrinterName.isEmpty()) {
        qCWarning(lcReport) << "Not printed: no printer is installed";
        throw AppError(QStringLiteral("没有安装默认的打印机!"));
    }

    // The printer gives the paper and its printable margins.
    QPrinter printer(QPrinter::HighResolution);
    ConfigurePrinter(printer, OutputFileName, PrinterName, Orientation, Copies);
    printer.setFullPage(false);
    // Zero margins are asked for so that the layout keeps only the margins the printer itself
    // imposes.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    const QPageLayout layout = printer.pageLayout();
    // The print server makes a job's copies; a file gets each page that
    // many times.
    const int repeats = toFile ? std::max(1, Copies) : 1;

    // Busy until Print returns or throws, then the previous status comes back.
    QScopedValueRollback busy(m_status, TQRPrinterStatus::mpBusy);
    QByteArray pdf = Render(layout, printer.resolution(), first, last, repeats);
    // The fixes are gathered from the same page range that was rendered.
    RepairPdfToUnicode(pdf, TextFixes(first, last));
    if (toFile)
        WriteFile(pdf);
    else
        Submit(pdf, layout);
}

QByteArray TQRPrinter::Render(const QPageLayout &layout, int resolution, int first, int last, int repeats) const
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    // QBuffer writes straight into pdf, so the whole document stays in memory.
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // The writer gets the QPrinter's resolution and layout, so the pages are laid out the same as
    // on the chosen printer.
    writer.setResolution(resolution);
    writer.setPageLayout(layout);
    writer.setTitle(Title);
    writer.setCreator(QCoreApplication::applicationName());
    QPainter painter;
    if (!painter.begin(&writer)) {
        qCWarning(lcReport) << "Not printed: the PDF writer cannot be opened";
        throw AppError(QStringLiteral("打印页面无法生成，没有打印。"));
    }
    // The painter's origin is the printable area's corner, so the target starts at (0, 0) with
    // that area's size.
    const QRectF target(QPointF(0, 0), layout.paintRectPixels(resolution).size());
    bool firstSheet = true;
    for (int number = first; number <= last; ++number) {
        for (int copy = 0; copy < repeats; ++copy) {
            // The writer starts with one page open, so a new page is added before every sheet
            // except the first; pages 2..3 with repeats 2 give sheets 2, 2, 3, 3 and three newPage
            // calls.
            if (!firstSheet)
                writer.newPage();
            firstSheet = false;
            Page(number).Render(painter, target);
        }
        // Window events are let through once per page number, but not user input.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // end() finishes the PDF, so a failure here means the document is incomplete.
    if (!painter.end()) {
        qCWarning(lcReport) << "Not printed: the PDF writer failed";
        throw AppError(QStringLiteral("打印页面无法生成，没有打印。"));
    }
    return pdf;
}

QHash<char16_t, char16_t> TQRPrinter::TextFixes(int first, int last) const
{
    // All text is grouped by font, so each font's glyph sharing is judged over every character
    // printed in it.
    QHash<QFont, QString> texts;
    for (int number = first; number <= last; ++number) {
        for (const TQRPageItem &item : Page(number).Items()) {
            if (item.kind == TQRPageItem::Kind::Text)
                texts[item.font] += item.text;
        }
    }
    QHash<char16_t, char16_t> fixes;
    for (auto text = texts.cbegin(); text != texts.cend(); ++text)
        fixes.insert(SharedGlyphFixes(text.key(), text.value()));
    return fixes;
}

void TQRPrinter::WriteFile(const QByteArray &pdf) const
{
    // Written beside the file and put in its place once complete: a full
    // disk leaves the file as it was, never a piece of the new one. What
    // reached the disk is counted, as a short write is no error to Qt and
    // QSaveFile would commit a file whose last flush failed.
    QSaveFile file(OutputFileName);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.flush() && file.size() == pdf.size();
    // The write error is kept before cancelWriting and commit can replace it.
    const QString why = file.errorString();
    // Cancelling makes commit discard the temporary file, which leaves any existing file
    // unchanged.
    if (!written)
        file.cancelWriting();
    if (!written || !file.commit()) {
        qCWarning(lcReport).noquote() << "Not printed to" << OutputFileName << "-"
                                      << (written ? file.errorString() : why);
        throw AppError(
            QStringLiteral("打印文件“%1”无法写入（磁盘可能已满，或没有写入权限），没有保存。").arg(OutputFileName));
    }
    qCInfo(lcReport).noquote() << "Printed to" << OutputFileName;
}

void TQRPrinter::Submit(const QByteArray &pdf, const QPageLayout &layout) const
{
    // The job's data goes to the print server only once it is complete.
    QTemporaryFile spool(QDir::tempPath() + QStringLiteral("/folianta-print-XXXXXX.pdf"));
    // The same byte-count checks as for a file; the spool file is removed when spool is destroyed,
    // after cupsPrintFile2 has returned.
    if (!spool.open() || spool.write(pdf) != pdf.size() || !spool.flush() || spool.size() != pdf.size()) {
        qCWarning(lcReport).noquote() << "Not printed on" << PrinterName << "- the print data cannot be written to"
                                      << QDir::tempPath() << "-" << spool.errorString();
        throw AppError(QStringLiteral("打印数据无法写入临时文件夹（磁盘可能已满），没有送往打印机。"));
    }
    // The server gets the copy count, so the PDF holds each page only once.
    const JobOptions options(layout, Copies);
    // A printer name may carry an instance ("name/instance"); the server
    // knows the printer by its own name.
    const QByteArray destination = PrinterName.section(u'/', 0, 0).toUtf8();
    const int job =
        cupsPrintFile2(CUPS_HTTP_DEFAULT, destination.constData(), QFile::encodeName(spool.fileName()).constData(),
                       Title.toUtf8().constData(), options.count, options.options);
    // CUPS returns job id 0 when it refuses the job.
    if (job <= 0) {
        // The status is read right after the failed call, before anything else can change it.
        const ipp_status_t status = cupsLastError();
        qCWarning(lcReport).noquote() << "Not printed: the print server did not accept the job for" << PrinterName
                                      << "-" << QString::fromUtf8(cupsLastErrorString());
        throw AppError(RefusalMessage(PrinterName, status));
    }
    qCInfo(lcReport).noquote() << "Printed as job" << job << "on" << PrinterName;
}

bool TQRPrinter::PrinterSetup(QWidget *owner)
{
    TQRPrinterSettings &report = m_master->PrinterSettings;
    TPrinter &system = TPrinter::Instance();
    // The shared system printer takes the report's choices before the dialog is built.
    system.PrinterIndex = report.PrinterIndex;
    system.Orientation = report.Orientation;
    system.OutputFileName = report.OutputFileName;

    QPrinter printer(QPrinter::HighResolution);
    ConfigurePrinter(printer, report.OutputFileName, system.PrinterName(report.PrinterIndex), report.Orientation,
                     report.Copies);
    // The dialog offers the whole range 1..PageCount, and with no pages the bounds passed to it
    // are still at least 1.
    printer.setFromTo(1, PageCount());
    if (!TPrompt::Instance().PrintSetup(owner, printer, 1, std::max(1, PageCount())))
        return false;

    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    // A file keeps the previous printer index; otherwise the index is looked up from the name
    // chosen in the dialog.
    report.PrinterIndex = toFile ? report.PrinterIndex : system.IndexOf(printer.printerName());
    report.Orientation = printer.pageLayout().orientation();
    report.Copies = printer.copyCount();
    // Choosing a printer clears the file name, so a later Print goes to the printer.
    report.OutputFileName = toFile ? printer.outputFileName() : QString();
    system.PrinterIndex = report.PrinterIndex;
    system.Orientation = report.Orientation;
    system.OutputFileName = report.OutputFileName;
    return true;
}
