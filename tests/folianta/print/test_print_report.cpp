// The article report laid out into pages: what every page carries and how
// the text runs from page to page.
#include "folianta/print/TfrmFoliantaPrint.h"
#include "platform/report/TQRLabel.h"
#include "platform/report/TQRPage.h"
#include "platform/report/TQRPrinter.h"
#include "platform/report/TQRRichText.h"
#include "platform/report/TQuickRep.h"
#include "platform/ui/FontSubstitutes.h"

#include <QSignalSpy>
#include <QtTest>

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
    for (const TQRPageItem &item : page.Items()) {
        if (item.source == QLatin1String("QRShape1"))
            return item.rect.top();
    }
    return -1;
}

qreal HeaderBottom(const TQRPage &page)
{
    for (const TQRPageItem &item : page.Items()) {
        if (item.source == QLatin1String("QRShape2"))
            return item.rect.bottom();
    }
    return -1;
}

} // namespace

class TestPrintReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { RegisterFontSubstitutes(); }

    void Pagination_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("wraps");
        QTest::addColumn<int>("minPages");

        QTest::newRow("one line") << QStringLiteral("短文") << QStringList{QStringLiteral("只有一行。")} << false << 1;
        QTest::newRow("many pages") << QStringLiteral("长文")
                                    << Lines(400, QStringLiteral("第%1行:春眠不觉晓,处处闻啼鸟 Spring sleep")) << false << 5;
        QTest::newRow("blank lines kept") << QStringLiteral("空行")
                                          << QStringList{QStringLiteral("a"), QString(), QString(), QStringLiteral("b")}
                                          << false << 1;
        QTest::newRow("empty title") << QString() << Lines(120, QStringLiteral("line %1")) << false << 2;
        QTest::newRow("long unbroken line") << QStringLiteral("Long") << QStringList{QString(30000, QLatin1Char('x'))}
                                            << true << 3;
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
        form.qrlTitle->Caption = title;
        form.qrtMemo->Lines = lines;
        QSignalSpy pages(form.qrMain->QRPrinter(), &TQRPrinter::PageAvailable);
        form.qrMain->Prepare();
        const TQRPrinter &printer = *form.qrMain->QRPrinter();
        QVERIFY(printer.PageCount() >= minPages);
        QCOMPARE(pages.size(), printer.PageCount());
        QCOMPARE(printer.Title, QStringLiteral("墨川文章管理"));

        QStringList printed;
        for (int n = 1; n <= printer.PageCount(); ++n) {
            const TQRPage &page = printer.Page(n);
            QCOMPARE(page.Texts(QStringLiteral("qrlTitle")), title.isEmpty() ? QStringList() : QStringList{title});
            QCOMPARE(page.Texts(QStringLiteral("QRSysData2")).size(), 1);
            QVERIFY(!page.Texts(QStringLiteral("QRSysData2")).first().isEmpty());
            QCOMPARE(page.Texts(QStringLiteral("QRLabel1")), QStringList{QStringLiteral("第")});
            QCOMPARE(page.Texts(QStringLiteral("QRSysData1")), QStringList{QString::number(n)});
            QCOMPARE(page.Texts(QStringLiteral("QRLabel2")), QStringList{QStringLiteral("页")});
            QCOMPARE(page.Texts(QStringLiteral("QRLabel3")).size(), 1);
            const qreal top = HeaderBottom(page);
            const qreal bottom = FooterTop(page);
            QVERIFY(top > 0 && bottom > top);
            const QStringList memo = page.Texts(QStringLiteral("qrtMemo"));
            QVERIFY2(!memo.isEmpty(), "a page without text");
            for (const TQRPageItem &item : page.Items()) {
                if (item.source == QLatin1String("qrtMemo") && item.kind == TQRPageItem::Kind::Text) {
                    QVERIFY(item.rect.top() >= top);
                    QVERIFY2(item.rect.bottom() <= bottom, "text runs into the footer");
                    QVERIFY(item.rect.right() <= page.Paper().width() - 10 * 1200 / 25.4 + 1);
                }
            }
            printed += memo;
        }
        if (wraps) {
            QVERIFY(printed.size() > lines.size());
            QCOMPARE(printed.join(QString()), lines.join(QString()));
        } else {
            QCOMPARE(printed, lines);
        }
        // A full page is full: the next line would not have fitted.
        if (printer.PageCount() > 1) {
            const TQRPage &first = printer.Page(1);
            qreal last = 0;
            for (const TQRPageItem &item : first.Items())
                if (item.source == QLatin1String("qrtMemo") && item.kind == TQRPageItem::Kind::Text)
                    last = item.rect.bottom();
            QVERIFY(last + form.qrtMemo->LineHeight() > FooterTop(first));
        }
    }

    // Preparing again starts from nothing; the report's printer settings
    // reach the printer object.
    void PrepareAgain()
    {
        TfrmFoliantaPrint form(nullptr);
        form.qrtMemo->Lines = Lines(200, QStringLiteral("%1"));
        form.qrMain->Prepare();
        const int pages = form.qrMain->QRPrinter()->PageCount();
        form.qrMain->Prepare();
        QCOMPARE(form.qrMain->QRPrinter()->PageCount(), pages);
        const TQRPrinter &printer = *form.qrMain->QRPrinter();
        QCOMPARE(printer.Copies, 1);
        QCOMPARE(printer.FirstPage, 0);
        QCOMPARE(printer.LastPage, 0);
        QCOMPARE(printer.Orientation, QPageLayout::Portrait);
        QCOMPARE(printer.Status(), TQRPrinterStatus::mpReady);
    }
};

QTEST_MAIN(TestPrintReport)
#include "test_print_report.moc"
