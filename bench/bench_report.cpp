// bench_report: prepares the article report of a 2 MB article (about 1,000
// pages) and of its half and quarter, and shows pages of it at zooms from
// 2 % to 2000 %. Prints pages prepared per second, memory per page, and
// the slowest page shown. Targets: at least 1,000 pages a second, memory
// growing no faster than the page count, every page shown within 50 ms.
#include "BenchPlatform.h"
#include "folianta/print/TfrmFoliantaPrint.h"
#include "platform/report/TQRLabel.h"
#include "platform/report/TQRPreview.h"
#include "platform/report/TQRPrinter.h"
#include "platform/report/TQRRichText.h"
#include "platform/report/TQuickRep.h"
#include "platform/ui/TApplication.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

// Resident memory in KiB.
long ResidentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

// Lines as a reading pane shows them: about 40 bytes of mixed Chinese and
// Latin text each, up to bytes in all.
QStringList Article(qsizetype bytes)
{
    const QString words =
        QStringLiteral("春江潮水连海平海上明月共潮生滟滟随波千万里何处春江无月明江流宛转绕芳甸月照花林皆似霰");
    QStringList lines;
    qsizetype total = 0;
    for (int i = 0; total < bytes; ++i) {
        const QString line = words.mid((i * 7) % 30, 11) + QStringLiteral(" line %1").arg(i);
        total += line.toUtf8().size() + 2;
        lines.append(line);
    }
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    drawOffscreenUnlessTold();
    TApplication app(argc, argv);
    const qsizetype full = 2 * 1024 * 1024;

    std::printf("%-10s %8s %8s %10s %12s %12s\n", "article", "lines", "pages", "seconds", "pages/s", "KiB/page");
    for (const qsizetype bytes : {full / 4, full / 2, full}) {
        const QStringList lines = Article(bytes);
        TfrmFoliantaPrint form(nullptr);
        form.SetArticle(QStringLiteral("基准"), lines);
        const long before = ResidentKiB();
        QElapsedTimer timer;
        timer.start();
        form.Report()->Prepare();
        const double seconds = timer.nsecsElapsed() / 1e9;
        const long grown = ResidentKiB() - before;
        const int pages = form.Report()->QRPrinter()->PageCount();
        std::printf("%-10s %8lld %8d %10.3f %12.0f %12.1f\n", qPrintable(QStringLiteral("%1 KiB").arg(bytes / 1024)),
                    qlonglong(lines.size()), pages, seconds, pages / seconds, double(grown) / pages);
    }

    // Showing pages of the 2 MB report at every zoom, scrolled to the
    // middle of the page: the time to paint the view once.
    TfrmFoliantaPrint form(nullptr);
    form.SetArticle(QStringLiteral("基准"), Article(full));
    form.Report()->Prepare();
    TQRPrinter *printer = form.Report()->QRPrinter();
    TQRPreview view(QStringLiteral("qvMain"));
    view.resize(1280, 900);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return 1;
    view.SetQRPrinter(printer);
    const long before = ResidentKiB();
    double slowest = 0;
    std::printf("\n%-8s %8s %10s\n", "zoom", "page", "ms");
    for (const int zoom : {2, 10, 50, 100, 200, 400, 1000, 2000}) {
        for (const int page : {1, printer->PageCount() / 2, printer->PageCount()}) {
            double worst = 0;
            for (int round = 0; round < 3; ++round) {
                QElapsedTimer timer;
                timer.start();
                view.SetPageNumber(page);
                view.SetZoom(zoom);
                view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 2);
                view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
                view.viewport()->repaint();
                worst = std::max(worst, timer.nsecsElapsed() / 1e6);
                view.SetZoom(zoom == 100 ? 90 : 100);
            }
            std::printf("%-8d %8d %10.2f\n", zoom, page, worst);
            slowest = std::max(slowest, worst);
        }
    }
    std::printf("\nslowest page shown: %.2f ms (target 50 ms); memory grown while showing: %ld KiB\n", slowest,
                ResidentKiB() - before);
    return 0;
}
