/*
 * Helpers for tests that print for real, built on the private CUPS server and Poppler's
 * command-line tools. Job lists come from the CUPS API sorted by id, so "after an id" means newer.
 * WaitForJobs polls until the completed jobs have their PDF files in FOLIANTA_CUPS_OUT, then asks
 * each job's copy count. Printer administration runs lpadmin and cupsreject as child processes.
 * Printed pages are checked by rendering the PDF page and the report's own pages to grayscale,
 * cutting each to its ink and scaling to one size in Difference, which PageMismatch then judges.
 */
#include "PrintedPdf.h"

#include "platform/report/TPrinter.h"
#include "platform/report/TQRPage.h"
#include "platform/report/TQRPrinter.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include <cups/cups.h>

namespace PrintedPdf {

namespace {

QString Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start, runs past 60 s or exits nonzero yields an empty string, so
    // PageCount and PageSize fall back to -1 and an empty size.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The jobs of every queue, asked of the server through the CUPS API
// (which CUPS_SERVER points at the private server).
QList<Job> Jobs(int whichJobs)
{
    cups_job_t *list = nullptr;
    // Copies starts at 0 here and is filled in only by WaitForJobs.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, nullptr, 0, whichJobs);
    QList<Job> jobs;
    for (int i = 0; i < count; ++i)
        jobs.append({list[i].id, QString::fromUtf8(list[i].title), 0});
    cupsFreeJobs(count, list);
    // Sorting by id lets LastJobId take the last entry as the largest id.
    std::sort(jobs.begin(), jobs.end(), [](const Job &a, const Job &b) { return a.id < b.id; });
    return jobs;
}

// The copy count a job was sent with: a job sent without one has the
// printer's default, one.
int CopiesOf(int id)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    ipp_attribute_t *copies = ippFindAttribute(response, "copies", IPP_TAG_INTEGER);
    // A response without an integer copies attribute counts as one copy.
    const int count = copies ? ippGetInteger(copies, 0) : 1;
    ippDelete(response);
    return count;
}

// Runs a CUPS administration command; what it says is shown only when it
// fails (lpadmin warns about printer drivers on every -P).
bool Admin(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Success needs all three: finished within 30 s, a normal exit and exit code 0; the merged
    // channels put stdout and stderr into one warning.
    const bool done =
        process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!done)
        qWarning("%s failed: %s", qPrintable(program), process.readAll().constData());
    return done;
}

} // namespace

QString QueueName()
{
    return QStringLiteral("PDF");
}

bool Available()
{
    return TPrinter::Instance().Printers().contains(QueueName());
}

int LastJobId()
{
    const QList<Job> jobs = Jobs(CUPS_WHICHJOBS_ALL);
    // A server that lists no jobs gives 0, so every later job counts as after it.
    return jobs.isEmpty() ? 0 : jobs.last().id;
}

QList<int> JobsAfter(int afterId)
{
    QList<int> ids;
    for (const Job &job : Jobs(CUPS_WHICHJOBS_ALL)) {
        if (job.id > afterId)
            ids.append(job.id);
    }
    return ids;
}

QList<Job> WaitForJobs(int afterId, int count)
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QList<Job> jobs;
        // Only completed jobs count, so pending or processing ones are waited for on the next
        // round.
        for (const Job &job : Jobs(CUPS_WHICHJOBS_COMPLETED)) {
            if (job.id > afterId)
                jobs.append(job);
        }
        // More than count jobs may come back when extra jobs have completed.
        if (jobs.size() >= count) {
            bool written = true;
            for (Job &job : jobs) {
                // Once one file is missing, the && skips the remaining file checks, but each job's
                // copies are still asked; a failed round simply polls again.
                written = written && !PdfOfJob(job.id).isEmpty();
                job.copies = CopiesOf(job.id);
            }
            if (written)
                return jobs;
        }
        // qWait keeps the event loop running between rounds of 100 ms, until the 60 s deadline
        // gives an empty list.
        QTest::qWait(100);
    }
    return {};
}

bool AddPrinter(const QString &name)
{
    const QString out = qEnvironmentVariable("FOLIANTA_CUPS_OUT");
    const QString ppd = qEnvironmentVariable("FOLIANTA_CUPS_PPD");
    // Without both variables set, no lpadmin runs and the result is false; -E enables the queue
    // and accepts jobs, and the device URI names the output folder.
    return !out.isEmpty() && !ppd.isEmpty()
           && Admin(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                                QStringLiteral("pdfout:") + out, QStringLiteral("-P"), ppd});
}

bool RemovePrinter(const QString &name)
{
    return Admin(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
}

bool RejectJobs(const QString &name)
{
    return Admin(QStringLiteral("cupsreject"), {name});
}

bool SetDefaultPrinter(const QString &name)
{
    return Admin(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name});
}

QString PdfOfJob(int id)
{
    // Job 17, for example, is looked for as job_17.pdf in that folder.
    const QString pdf = QDir(qEnvironmentVariable("FOLIANTA_CUPS_OUT")).filePath(QStringLiteral("job_%1.pdf").arg(id));
    return QFile::exists(pdf) ? pdf : QString();
}

QString Text(const QString &pdf)
{
    // The "-" output makes pdftotext write to stdout, which Run returns.
    return Run(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
}

int PageCount(const QString &pdf)
{
    // MultilineOption lets ^ match at the start of pdfinfo's Pages line, not only at the start of
    // its output.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(Run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF PageSize(const QString &pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+)"), QRegularExpression::MultilineOption)
            .match(Run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

QImage Render(const QString &pdf, int number, int dpi)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    // With -f and -l equal only that page is rendered, and -singlefile writes base.png with no
    // page suffix; a failed run leaves a null image.
    Run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-f"), QString::number(number), QStringLiteral("-l"),
                                     QString::number(number), QStringLiteral("-singlefile"), pdf, base});
    return QImage(base + QStringLiteral(".png"));
}

QImage Render(const TQRPage &page, int dpi)
{
    // Dividing by 1200 and multiplying by dpi gives pixels, e.g. a width of 12000 at 50 dpi is 500
    // pixels.
    const QSizeF size = page.Paper() * dpi / 1200.0;
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    page.Render(painter, QRectF(QPointF(0, 0), size));
    return image;
}

double Difference(const QImage &a, const QImage &b)
{
    const auto normalised = [](const QImage &image) {
        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        int left = gray.width(), top = gray.height(), right = -1, bottom = -1;
        for (int y = 0; y < gray.height(); ++y) {
            const uchar *row = gray.constScanLine(y);
            for (int x = 0; x < gray.width(); ++x) {
                // A pixel darker than 160 counts as ink and widens the bounding box.
                if (row[x] < 160) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // A picture with no ink becomes null, which makes Difference return 255.
        if (right < 0)
            return QImage();
        // Scaling both crops to 100 by 140, aspect ignored, makes them equal in size, so the pixel
        // loop below can walk both by the same rows and columns.
        return gray.copy(QRect(QPoint(left, top), QPoint(right, bottom)))
            .scaled(100, 140, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage x = normalised(a);
    const QImage y = normalised(b);
    if (x.isNull() || y.isNull())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(int(p[col]) - int(q[col]));
    }
    // The mean absolute gray difference over the 14000 pixels, from 0 to 255.
    return sum / (x.width() * x.height());
}

QString PageMismatch(const QImage &printed, const TQRPrinter &printer, int number)
{
    const double same = Difference(printed, Render(printer.Page(number), 50));
    // The other page is page 2 when checking page 1, else page 1.
    const double other = Difference(printed, Render(printer.Page(number == 1 ? 2 : 1), 50));
    // Same 6 and other 12 passes, since 9 is below 12; same 6 and other 8 fails, and so does any
    // same of 10 or more.
    if (same < 10 && same * 1.5 < other)
        return QString();
    return QStringLiteral("page %1: %2 off, another page %3").arg(number).arg(same).arg(other);
}

} // namespace PrintedPdf
