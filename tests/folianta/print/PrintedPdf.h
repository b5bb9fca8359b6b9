#pragma once

#include <QImage>
#include <QList>
#include <QString>

class TQRPage;

// What the tests see of real printing: the jobs the CUPS server finished
// and the PDF files its PDF printer (cups-pdf) wrote, read with Poppler's
// tools. Ghostscript leaves the files' text unextractable, so pages are
// compared as pictures.
namespace PrintedPdf {

struct Job
{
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
// The largest id of a finished job so far (0 when none).
int LastJobId();
// Waits (at most 60 s) until count jobs after afterId have finished and
// their PDF files are written; the jobs in order, empty on time-out.
QList<Job> WaitForJobs(int afterId, int count);
// The PDF file the PDF printer wrote for job id, empty when none.
QString PdfOfJob(int id);
// The page count of a PDF file (pdfinfo), -1 when it cannot be read.
int PageCount(const QString &pdf);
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

} // namespace PrintedPdf
