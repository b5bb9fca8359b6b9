// The report's pagination of any text: the input, as UTF-8 text, is the
// article text of a report with a header and a footer band on A4. There is
// always a page; every page carries text, between header and footer;
// all of the text is printed, in order, each line starting a printed line.
#include "FuzzCheck.h"
#include "platform/report/ReportUnits.h"
#include "platform/report/TQRBand.h"
#include "platform/report/TQRPage.h"
#include "platform/report/TQRPrinter.h"
#include "platform/report/TQRRichText.h"
#include "platform/report/TQRShape.h"
#include "platform/report/TQuickRep.h"
#include "platform/ui/FontSubstitutes.h"

#include <QGuiApplication>

#include <cstdlib>

namespace {

// Builds a report once: a header band with a rule, a detail band holding the memo, and a footer
// band with a rule. The two rules are the markers the test looks for on each page to find the
// space where text may go.
struct Report {
    TQuickRep report{QStringLiteral("qrFuzz"), nullptr};
    TQRRichText *memo;

    Report()
    {
        const QFont font = ReportUnits::ReportFont(QStringLiteral("Arial"), 10);
        report.Font = font;
        // With both flags set, the first and last pages also carry the header and footer, so the
        // per-page check that finds both rules holds on every page.
        report.FirstPageHeader = true;
        report.LastPageFooter = true;
        auto *header = new TQRBand(QStringLiteral("qrbHeader"), TQRBandType::rbPageHeader, 9.5, &report);
        auto *rule = new TQRShape(QStringLiteral("qrsHeader"), header);
        rule->Width = 190;
        rule->Height = 0.5;
        auto *detail = new TQRBand(QStringLiteral("qrbDetail"), TQRBandType::rbDetail, 27.25, &report);
        memo = new TQRRichText(QStringLiteral("qrtMemo"), detail);
        memo->Width = 190;
        memo->Height = 27.25;
        memo->Font = font;
        auto *footer = new TQRBand(QStringLiteral("qrbFooter"), TQRBandType::rbPageFooter, 8.2, &report);
        auto *footerRule = new TQRShape(QStringLiteral("qrsFooter"), footer);
        footerRule->Width = 190;
        footerRule->Height = 0.5;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Set before the application object is built, so rendering and font lookup work without a
    // display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(*argc, *argv);
    RegisterFontSubstitutes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static: built on the first input and reused. Each input only replaces the memo's lines and
    // prepares the report again.
    static Report fuzzed;
    // An empty input still yields one empty line, and "a\nb" yields two.
    const QStringList lines = QString::fromUtf8(Bytes(data, size)).split(u'\n');
    fuzzed.memo->Lines = lines;
    fuzzed.report.Prepare();
    const TQRPrinter &printer = *fuzzed.report.QRPrinter();
    FUZZ_CHECK(printer.PageCount() >= 1);

    QStringList printed;
    for (int n = 1; n <= printer.PageCount(); ++n) {
        const TQRPage &page = printer.Page(n);
        // The value -1 stays when a rule is missing from the page, and the check below then fails.
        qreal top = -1;
        qreal bottom = -1;
        for (const TQRPageItem &item : page.Items()) {
            if (item.source == QLatin1String("qrsHeader"))
                top = item.rect.bottom();
            if (item.source == QLatin1String("qrsFooter"))
                bottom = item.rect.top();
        }
        FUZZ_CHECK(top > 0 && bottom > top);
        const QStringList texts = page.Texts(QStringLiteral("qrtMemo"));
        FUZZ_CHECK(!texts.isEmpty());
        for (const TQRPageItem &item : page.Items()) {
            if (item.source == QLatin1String("qrtMemo") && item.kind == TQRPageItem::Kind::Text)
                FUZZ_CHECK(item.rect.top() >= top && item.rect.bottom() <= bottom);
        }
        printed += texts;
    }
    // There can be more printed lines than input lines, because a long line wraps into several.
    // Joining both lists without separators compares the whole text in order, wherever the breaks
    // fell.
    FUZZ_CHECK(printed.size() >= lines.size());
    FUZZ_CHECK(printed.join(QString()) == lines.join(QString()));
    return 0;
}
