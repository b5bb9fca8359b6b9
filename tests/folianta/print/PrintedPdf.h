#pragma once

#include <QImage>
#include <QList>
#include <QString>

class TQRPage;
class TQRPrinter;

// What the tests see of real printing: the jobs of the private CUPS server
// that scripts/with-cups.sh starts and the PDF files its PDF printer writes
// (into FOLIANTA_CUPS_OUT), read with Poppler's tools. Pages are compared
// as pictures, texts as pdftotext gives them back.
namespace PrintedPdf {

struct Job {
    int id = 0;
    QString name;
    int copies = 0;
};

// The name of the PDF printer's queue.
QString QueueName();
// True when the PDF printer is installed; a test that needs it skips
// without it, unless FOLIANTA_REQUIRE_CUPS is set (as the test command
// does), where it fails.
bool Available();
// The largest id of any job so far, on any printer (0 when none).
int LastJobId();
// The ids of every job after afterId, on any printer, whatever their state.
QList<int> JobsAfter(int afterId);
// Waits (at most 60 s) until count jobs after afterId have finished and
// their PDF files are written; the jobs in order, empty on time-out.
QList<Job> WaitForJobs(int afterId, int count);
// Adds a printer like the PDF printer (true when the server took it), or
// removes it; makes a printer refuse jobs; makes one the default printer.
bool AddPrinter(const QString &name);
bool RemovePrinter(const QString &name);
bool RejectJobs(const QString &name);
bool SetDefaultPrinter(const QString &name);
// The PDF file the PDF printer wrote for job id, empty when none.
QString PdfOfJob(int id);
// The page count of a PDF file (pdfinfo), -1 when it cannot be read.
int PageCount(const QString &pdf);
// The text of a PDF file as pdftotext gives it back (its layout kept).
QString Text(const QString &pdf);
// The page size of a PDF file's first page in points.
QSizeF PageSize(const QString &pdf);
// Page number of a PDF file rendered at dpi (pdftoppm).
QImage Render(const QString &pdf, int number, int dpi);
// A report page rendered as the printer renders it, at dpi.
QImage Render(const TQRPage &page, int dpi);
// How unlike two pictures of a page are: both are cut to their inked part
// and brought to one size, so that the printer's margins and scale do not
// count; 0 for the same picture, 255 for black against white.
double Difference(const QImage &a, const QImage &b);
// Empty when printed (a page of a PDF at 50 dpi) shows page number of
// printer's pages, else why not: it must be close to that page and
// clearly further from another one (the printer has two pages or more).
// Poppler draws glyphs a little heavier than Qt's raster engine does, so
// even the right page is some way off.
QString PageMismatch(const QImage &printed, const TQRPrinter &printer, int number);

} // namespace PrintedPdf
