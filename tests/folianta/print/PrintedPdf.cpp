#include "PrintedPdf.h"

#include "platform/report/TPrinter.h"
#include "platform/report/TQRPage.h"

#include <QDeadlineTimer>
#include <QSizeF>
#include <algorithm>
#include <cstdlib>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <pwd.h>
#include <unistd.h>

namespace PrintedPdf {

namespace {

QString Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The finished jobs of the PDF queue, through IPP (ipptool): their names
// are private to their owner, so the request names the user.
QList<Job> FinishedJobs()
{
    QTemporaryDir dir;
    const QString test = dir.filePath(QStringLiteral("jobs.test"));
    QFile file(test);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
               " ATTR charset attributes-charset utf-8\n"
               " ATTR naturalLanguage attributes-natural-language en\n"
               " ATTR uri printer-uri $uri\n ATTR name requesting-user-name $user\n"
               " ATTR keyword which-jobs completed\n"
               " ATTR keyword requested-attributes job-id,job-name,copies\n"
               " DISPLAY job-id\n DISPLAY job-name\n DISPLAY copies\n}\n");
    file.close();
    const QString out = Run(QStringLiteral("ipptool"),
                            {QStringLiteral("-c"), QStringLiteral("ipp://localhost/printers/") + QueueName(), test});
    QList<Job> jobs;
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char(','));
        if (cells.size() == 3)
            // A job sent without copies has the printer's default, one.
            jobs.append({cells[0].toInt(), cells[1], cells[2].isEmpty() ? 1 : cells[2].toInt()});
    }
    std::sort(jobs.begin(), jobs.end(), [](const Job &a, const Job &b) { return a.id < b.id; });
    return jobs;
}

// Where cups-pdf writes: its "Out" folder, ${HOME} being the home of the
// user the job ran for (this user).
QString OutputFolder()
{
    QString out = QStringLiteral("${HOME}/PDF");
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : conf.readAll().split('\n')) {
            if (line.startsWith("Out "))
                out = QString::fromUtf8(line.mid(4).trimmed());
        }
    }
    const passwd *user = getpwuid(getuid());
    return out.replace(QStringLiteral("${HOME}"), QString::fromLocal8Bit(user ? user->pw_dir : "/root"));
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
    const QList<Job> jobs = FinishedJobs();
    return jobs.isEmpty() ? 0 : jobs.last().id;
}

QList<Job> WaitForJobs(int afterId, int count)
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QList<Job> jobs;
        for (const Job &job : FinishedJobs()) {
            if (job.id > afterId)
                jobs.append(job);
        }
        if (jobs.size() >= count) {
            bool written = true;
            for (const Job &job : jobs)
                written = written && !PdfOfJob(job.id).isEmpty();
            if (written)
                return jobs;
        }
        QTest::qWait(200);
    }
    return {};
}

QString PdfOfJob(int id)
{
    const QDir folder(OutputFolder());
    const QStringList files =
        folder.entryList({QStringLiteral("*-job_%1.pdf").arg(id)}, QDir::Files);
    return files.isEmpty() ? QString() : folder.filePath(files.first());
}

int PageCount(const QString &pdf)
{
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
    Run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-f"), QString::number(number), QStringLiteral("-l"),
                                     QString::number(number), QStringLiteral("-singlefile"), pdf, base});
    return QImage(base + QStringLiteral(".png"));
}

QImage Render(const TQRPage &page, int dpi)
{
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
                if (row[x] < 160) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (right < 0)
            return QImage();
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
    return sum / (x.width() * x.height());
}

} // namespace PrintedPdf
