// The article report laid out into pages: what every page carries and how
// the text runs from page to page.
#include "Find.h"

#include "folianta/print/TfrmFoliantaPrint.h"
#include "platform/report/TQRLabel.h"
#include "platform/report/TQRPage.h"
#include "platform/report/TQRPrinter.h"
#include "platform/report/TQRRichText.h"
#include "platform/report/TQuickRep.h"
#include "platform/ui/FontSubstitutes.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

QStringList Lines(int count, const QString &pattern)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(pattern.arg(i));
    return lines;
}

// The top of the footer's rule on a page: no text may reach below it.
qreal FooterTop(const TQRPage &page)
{
    // Takes the first item from QRShape1 of any kind; the -1 for a page without one fails the
    // later check that the footer lies below the header.
    for (const TQRPageItem &item : page.Items()) {
        if (item.source == QLatin1String("QRShape1"))
            return item.rect.top();
    }
    return -1;
}

// The bottom edge of the first item from QRShape2, the header's rule; text on a page must start at
// or below it, and -1 marks a page without the rule.
qreal HeaderBottom(const TQRPage &page)
{
    for (const TQRPageItem &item : page.Items()) {
        if (item.source == QLatin1String("QRShape2"))
            return item.rect.bottom();
    }
    return -1;
}

// The one item of kind that source put on page.
TQRPageItem ItemOf(const TQRPage &page, const QString &source, TQRPageItem::Kind kind = TQRPageItem::Kind::Text)
{
    TQRPageItem found;
    int count = 0;
    for (const TQRPageItem &item : page.Items()) {
        if (item.source == source && item.kind == kind) {
            found = item;
            ++count;
        }
    }
    // No match or several matches both give a default item and a warning with the count, so a test
    // that reads the rect fails instead of quietly using one of several.
    if (count != 1)
        qWarning("%d items of %s", count, qPrintable(source));
    return count == 1 ? found : TQRPageItem();
}

// The leftmost and rightmost inked columns of image between rows top and
// bottom; -1 when nothing is inked there.
QPair<int, int> InkedColumns(const QImage &image, int top, int bottom)
{
    // Left starts past the last column and right at -1, so the first dark pixel sets both; rows
    // are clamped to the image, so top -5 and bottom 20 on a 10-row image scan rows 0 to 9.
    int left = image.width(), right = -1;
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A pixel counts as ink when its gray level is below 128, the middle of the 0 to 255
            // range.
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // Left is reported as -1 too when nothing was inked, so both halves of the pair say so.
    return {right < 0 ? -1 : left, right};
}

} // namespace

class TestPrintReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so every test lays out text with the same substitutes
    // registered.
    void initTestCase() { RegisterFontSubstitutes(); }

    // Each row gives a title, the article's lines, whether those lines are too long for one
    // printed line, and the fewest pages the layout must fill.
    void Pagination_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("wraps");
        QTest::addColumn<int>("minPages");

        QTest::newRow("one line") << QStringLiteral("短文") << QStringList{QStringLiteral("只有一行。")} << false << 1;
        QTest::newRow("many pages") << QStringLiteral("长文")
                                    << Lines(400, QStringLiteral("第%1行:春眠不觉晓,处处闻啼鸟 Spring sleep")) << false
                                    << 5;
        QTest::newRow("blank lines kept")
            << QStringLiteral("空行") << QStringList{QStringLiteral("a"), QString(), QString(), QStringLiteral("b")}
            << false << 1;
        QTest::newRow("empty title") << QString() << Lines(120, QStringLiteral("line %1")) << false << 2;
        // 30000 letters with no break point must be split mid-word, so the printed lines outnumber
        // the single input line.
        QTest::newRow("long unbroken line")
            << QStringLiteral("Long") << QStringList{QString(30000, QLatin1Char('x'))} << true << 3;
        QTest::newRow("long mixed line") << QStringLiteral("混合")
                                         << QStringList{QStringLiteral("汉字与Latin words混排,").repeated(400)} << true
                                         << 2;
    }

    // Every page has the header (title, date and time, rule) and the footer
    // (rule, "第" number "页", notice); the text runs between them and all
    // of it is printed, in order, each input line starting a printed line.
    void Pagination()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        QFETCH(bool, wraps);
        QFETCH(int, minPages);

        TfrmFoliantaPrint form(nullptr);
        form.SetArticle(title, lines);
        // The spy is attached before Prepare so it sees every PageAvailable emitted during layout;
        // one signal per page makes its count equal PageCount.
        QSignalSpy pages(form.Report()->QRPrinter(), &TQRPrinter::PageAvailable);
        form.Report()->Prepare();
        const TQRPrinter &printer = *form.Report()->QRPrinter();
        QVERIFY(printer.PageCount() >= minPages);
        QCOMPARE(pages.size(), printer.PageCount());
        QCOMPARE(printer.Title, QStringLiteral("墨川文章管理"));

        QStringList printed;
        for (int n = 1; n <= printer.PageCount(); ++n) {
            const TQRPage &page = printer.Page(n);
            // An empty title prints no text item at all rather than an empty one.
            QCOMPARE(page.Texts(QStringLiteral("qrlTitle")), title.isEmpty() ? QStringList() : QStringList{title});
            QCOMPARE(page.Texts(QStringLiteral("QRSysData2")).size(), 1);
            QVERIFY(!page.Texts(QStringLiteral("QRSysData2")).first().isEmpty());
            QCOMPARE(page.Texts(QStringLiteral("QRLabel1")), QStringList{QStringLiteral("第")});
            QCOMPARE(page.Texts(QStringLiteral("QRSysData1")), QStringList{QString::number(n)});
            QCOMPARE(page.Texts(QStringLiteral("QRLabel2")), QStringList{QStringLiteral("页")});
            QCOMPARE(page.Texts(QStringLiteral("QRLabel3")).size(), 1);
            // Every memo line on the page is checked against these two edges, so a missing rule
            // fails here before any text check.
            const qreal top = HeaderBottom(page);
            const qreal bottom = FooterTop(page);
            QVERIFY(top > 0 && bottom > top);
            const QStringList memo = page.Texts(QStringLiteral("qrtMemo"));
            QVERIFY2(!memo.isEmpty(), "a page without text");
            for (const TQRPageItem &item : page.Items()) {
                if (item.source == QLatin1String("qrtMemo") && item.kind == TQRPageItem::Kind::Text) {
                    QVERIFY(item.rect.top() >= top);
                    QVERIFY2(item.rect.bottom() <= bottom, "text runs into the footer");
                    // The right margin is 10 mm in units of 1200 per inch, 12000 / 25.4 ≈ 472.4
                    // units in from the paper's edge, with one unit of tolerance.
                    QVERIFY(item.rect.right() <= page.Paper().width() - 10 * 1200 / 25.4 + 1);
                }
            }
            printed += memo;
        }
        // Wrapped lines are broken with nothing added or dropped, so the printed pieces joined
        // with no separator must equal the input joined the same way.
        if (wraps) {
            QVERIFY(printed.size() > lines.size());
            QCOMPARE(printed.join(QString()), lines.join(QString()));
        } else {
            // Unwrapped, each input line is exactly one printed line, the blank ones included.
            QCOMPARE(printed, lines);
        }
        // A full page is full: the next line would not have fitted.
        if (printer.PageCount() > 1) {
            // Last keeps the bottom of the last memo line in item order; one more line height past
            // it must cross the footer's top, or another line would have fitted on page 1.
            const TQRPage &first = printer.Page(1);
            qreal last = 0;
            for (const TQRPageItem &item : first.Items())
                if (item.source == QLatin1String("qrtMemo") && item.kind == TQRPageItem::Kind::Text)
                    last = item.rect.bottom();
            QVERIFY(last + Find<TQRRichText>(&form, "qrtMemo")->LineHeight() > FooterTop(first));
        }
    }

    void Header_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("short") << QStringLiteral("春江花月夜") << false;
        QTest::newRow("empty") << QString() << false;
        // 30 CJK characters are assumed to be too wide for the room beside the date, so the title
        // must come out shortened.
        QTest::newRow("30 CJK characters")
            << QStringLiteral("春江潮水连海平海上明月共潮生").repeated(2) + QStringLiteral("滟滟") << true;
        QTest::newRow("several lines of words")
            << QStringLiteral("A title of many words that would wrap onto a second and a third line of the header band")
                   .repeated(2)
            << true;
        // A single 300-letter word has no break point, so it can only be cut and shortened.
        QTest::newRow("one long word") << QString(300, QLatin1Char('W')) << true;
    }

    // The header stays inside its band: a title too long for the room
    // between the date and the band's left edge keeps one line, shortened
    // with "…", centred, clear of the date; neither reaches the rule.
    void Header()
    {
        QFETCH(QString, title);
        QFETCH(bool, shortened);
        TfrmFoliantaPrint form(nullptr);
        form.SetArticle(title, QStringList{QStringLiteral("正文")});
        form.Report()->Prepare();
        const TQRPage &page = form.Report()->QRPrinter()->Page(1);
        // The rule is the Fill item from QRShape2; the title and the date must both end above its
        // top.
        const QRectF rule = ItemOf(page, QStringLiteral("QRShape2"), TQRPageItem::Kind::Fill).rect;
        const QRectF date = ItemOf(page, QStringLiteral("QRSysData2")).rect;
        // Ten millimetres in units of 1200 per inch, about 472.4; no header text may start above
        // it.
        const qreal bandTop = 10 * 1200 / 25.4;
        QVERIFY(date.top() >= bandTop);
        QVERIFY2(date.bottom() <= rule.top(), "the date's descenders reach the rule");
        if (title.isEmpty()) {
            QCOMPARE(page.Texts(QStringLiteral("qrlTitle")), QStringList());
            return;
        }
        const QStringList shown = page.Texts(QStringLiteral("qrlTitle"));
        QCOMPARE(shown.size(), 1);
        if (shortened) {
            // U+2026 is the horizontal ellipsis "…" that marks the cut.
            QVERIFY(shown[0].endsWith(QChar(0x2026)));
            // Dropping the ellipsis and any space before it must leave a prefix of the full title,
            // so the cut only removes text from the end.
            QVERIFY(title.startsWith(shown[0].chopped(1).trimmed()));
        } else {
            QCOMPARE(shown[0], title);
        }
        const QRectF text = ItemOf(page, QStringLiteral("qrlTitle")).rect;
        QVERIFY(text.top() >= bandTop);
        QVERIFY2(text.bottom() <= rule.top(), "the title reaches the rule");
        QVERIFY2(text.right() < date.left(), "the title runs into the date");
        // The title's centre must lie within one unit of the rule's centre.
        const qreal middle = (rule.left() + rule.right()) / 2;
        QVERIFY(qAbs((text.left() + text.right()) / 2 - middle) < 1);
    }

    // A tab moves the text on to the next tab stop, on the page as the
    // printer and the preview draw it: "\tX" and "ab\tX" end at the same
    // column, one stop to the right of "X".
    void TabStops()
    {
        TfrmFoliantaPrint form(nullptr);
        Find<TQRRichText>(&form, "qrtMemo")->Lines =
            QStringList{QStringLiteral("X"), QStringLiteral("\tX"), QStringLiteral("ab\tX")};
        form.Report()->Prepare();
        const TQRPage &page = form.Report()->QRPrinter()->Page(1);
        // Page units are 1200 per inch, so at 300 dpi each unit is a quarter of a pixel.
        const int dpi = 300;
        const qreal scale = dpi / 1200.0;
        QImage image((page.Paper() * scale).toSize(), QImage::Format_RGB32);
        QPainter painter(&image);
        page.Render(painter, QRectF(QPointF(0, 0), image.size()));
        painter.end();
        QList<QPair<int, int>> ink;
        for (const TQRPageItem &item : page.Items()) {
            if (item.source == QLatin1String("qrtMemo") && item.kind == TQRPageItem::Kind::Text)
                ink.append(InkedColumns(image, int(item.rect.top() * scale), int(item.rect.bottom() * scale)));
        }
        QCOMPARE(ink.size(), 3);
        const qreal stop = Find<TQRRichText>(&form, "qrtMemo")->TabStop() * scale;
        // A stop wider than 20 pixels keeps it well above the 1 and 2 pixel tolerances below, so a
        // missing tab could not pass.
        QVERIFY(stop > 20);
        // "\tX" must end one tab stop right of "X", within 2 pixels; the message prints both
        // columns and the stop when it fails.
        QVERIFY2(qAbs(ink[1].second - ink[0].second - stop) <= 2,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(ink[0].second).arg(ink[1].second).arg(stop)));
        // "ab" is narrower than one stop, so its tab reaches the same stop and "ab\tX" ends where
        // "\tX" does.
        QVERIFY(qAbs(ink[2].second - ink[1].second) <= 1);
    }

    // Preparing again starts from nothing; the report's printer settings
    // reach the printer object.
    void PrepareAgain()
    {
        TfrmFoliantaPrint form(nullptr);
        // 200 lines ensure several pages, so leftover pages from the first run would change the
        // count.
        Find<TQRRichText>(&form, "qrtMemo")->Lines = Lines(200, QStringLiteral("%1"));
        form.Report()->Prepare();
        const int pages = form.Report()->QRPrinter()->PageCount();
        // A second Prepare must lay out from scratch; pages kept from the first run would raise
        // the count.
        form.Report()->Prepare();
        QCOMPARE(form.Report()->QRPrinter()->PageCount(), pages);
        const TQRPrinter &printer = *form.Report()->QRPrinter();
        // Copies 1, page range 0 to 0, portrait and ready are the values these checks expect the
        // printer to hold after the report's settings have been applied.
        QCOMPARE(printer.Copies, 1);
        QCOMPARE(printer.FirstPage, 0);
        QCOMPARE(printer.LastPage, 0);
        QCOMPARE(printer.Orientation, QPageLayout::Portrait);
        QCOMPARE(printer.Status(), TQRPrinterStatus::mpReady);
    }
};

// QTEST_MAIN supplies main, which runs every private slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPrintReport)
#include "test_print_report.moc"
