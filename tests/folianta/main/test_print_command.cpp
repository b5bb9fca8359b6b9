// The print-preview command of the main window: it previews the current
// article's title and the reading pane's lines as the pane shows them.
#include "ArticleWindowTest.h"
#include "Find.h"
#include "ModalDialogAnswerer.h"
#include "PrintedPdf.h"

#include "folianta/main/TfrmFoliantaMain.h"
#include "folianta/print/TfrmFoliantaPrint.h"
#include "folianta/print/TfrmXoPreview.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"
#include "platform/dbui/TDBMemo.h"
#include "platform/report/TQRLabel.h"
#include "platform/report/TQRPreview.h"
#include "platform/report/TQRRichText.h"
#include "platform/report/TQuickRep.h"
#include "platform/ui/TAction.h"

#include <QtTest>
#include <memory>

namespace {

// Tests the main window's print-preview command, which needs a CUPS PDF printer, so init skips
// without one. Each case seeds a database through OpenMainWindow, sets the reading pane up, then
// calls RunPreview. RunPreview executes the acFilePreview action while a ModalDialogAnswerer holds
// at most one step. That step reads the report form's title label, rich-text lines and page count
// into a Preview record, then closes the dialog. The cases compare those lines with the text and
// the layout of the dmPaperDetail pane.
struct Preview {
    bool shown = false;
    QString title;
    QStringList lines;
    int pages = 0;
};

// Runs the command and reads what its preview window shows; with window
// false, checks that none opens.
Preview RunPreview(TfrmFoliantaMain &w, bool window = true)
{
    Preview seen;
    QList<ModalDialogAnswerer<TfrmXoPreview>::Step> steps;
    // With window false no step is queued, so seen.shown stays false; BlankPaneAndNextArticle
    // relies on that.
    if (window) {
        steps.append([&seen](TfrmXoPreview *preview) {
            seen.shown = true;
            const TQRPreview *pages = Find<TQRPreview>(preview, "qvMain");
            const TQuickRep *report = pages->QRPrinter()->Master();
            // The title and lines come from the print form that owns the report, not from the
            // rendered pages; the page count comes from the report's printer.
            const auto *form = qobject_cast<const TfrmFoliantaPrint *>(report->parent());
            seen.title = Find<TQRLabel>(form, "qrlTitle")->Caption;
            seen.lines = Find<TQRRichText>(form, "qrtMemo")->Lines;
            seen.pages = pages->QRPrinter()->PageCount();
            // Closing the preview ends its modal run, so the command's Execute call can return.
            preview->close();
        });
    }
    ModalDialogAnswerer<TfrmXoPreview> answer(steps);
    Find<TAction>(&w, "acFilePreview")->Execute();
    answer.Finish();
    return seen;
}

// Each repeat carries its index, so Paragraph(2) is two numbered sentences with a trailing space;
// sixty repeats are long enough to wrap in the pane.
QString Paragraph(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("春江潮水连海平 river %1 ").arg(i);
    return text;
}

} // namespace

class TestPrintCommand : public ArticleWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (!PrintedPdf::Available()) {
            // Setting FOLIANTA_REQUIRE_CUPS turns the skip into a fatal error, so a run that must
            // print cannot pass without the printer.
            if (!qEnvironmentVariableIsEmpty("FOLIANTA_REQUIRE_CUPS"))
                qFatal("the CUPS PDF printer is not installed");
            QSKIP("no CUPS PDF printer");
        }
        SetUpCase();
    }
    void cleanup() { TearDownCase(); }

    // Each displayed line of the pane becomes one report line: a narrower
    // pane or a larger reading font gives more, shorter lines; nothing of
    // the text is lost; an empty last line is not taken.
    void LinesAsDisplayed()
    {
        // A long paragraph, a short line, an empty line, a shorter paragraph and a trailing CRLF;
        // the trailing break must not yield an empty last report line.
        const QString text =
            Paragraph(60) + QStringLiteral("\r\n短行\r\n\r\n") + Paragraph(20) + QStringLiteral("\r\n");
        auto w = OpenMainWindow(
            m_db, {QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)"),
                   QStringLiteral("INSERT INTO TMYBOOK VALUES (5,'江月','甲','2024-02-03','%1',5,1)").arg(text)});
        auto *dmPaperDetail = Find<TDBMemo>(w.get(), "dmPaperDetail");
        w->resize(900, 600);
        // The preview reads the pane, so it waits until the pane shows this article.
        QTRY_COMPARE(dmPaperDetail->Text(), text);
        const Preview wide = RunPreview(*w);
        QVERIFY(wide.shown);
        QCOMPARE(wide.title, QStringLiteral("江月"));
        QVERIFY(wide.lines.size() > 4);
        QVERIFY(wide.lines.contains(QStringLiteral("短行")));
        QVERIFY(!wide.lines.last().isEmpty());
        // Wrapping only splits lines; with the CRLFs removed, the joined lines equal the stored
        // text character for character.
        QCOMPARE(wide.lines.join(QString()), QString(text).remove(QStringLiteral("\r\n")));

        const int paneWidth = dmPaperDetail->viewport()->width();
        w->resize(500, 600);
        // Waits for the narrower layout to reach the viewport; previewing earlier would wrap at
        // the old width.
        QTRY_VERIFY(dmPaperDetail->viewport()->width() < paneWidth);
        const Preview narrow = RunPreview(*w);
        QVERIFY(narrow.lines.size() > wide.lines.size());
        QCOMPARE(narrow.lines.join(QString()), wide.lines.join(QString()));

        QFont font = dmPaperDetail->font();
        // A doubled pixel size fits fewer characters per line at the same width, so more report
        // lines are expected.
        font.setPixelSize(font.pixelSize() * 2);
        dmPaperDetail->setFont(font);
        const Preview large = RunPreview(*w);
        QVERIFY(large.lines.size() > narrow.lines.size());
        QVERIFY(m_prompt->messages.isEmpty());
    }

    // A blank pane builds nothing and says nothing; the next article's
    // preview holds only its own text.
    void BlankPaneAndNextArticle()
    {
        auto w = OpenMainWindow(
            m_db, {QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)"),
                   QStringLiteral("INSERT INTO TMYBOOK VALUES (5,'空白','甲','2024-02-05',' \r\n \t\r\n',5,1)"),
                   QStringLiteral("INSERT INTO TMYBOOK VALUES (6,'第二篇','乙','2024-02-04','第二篇的正文',6,1)"),
                   QStringLiteral("INSERT INTO TMYBOOK VALUES (7,'第三篇','丙','2024-02-03','第三篇的正文',7,1)")});
        TADODataSet *books = Find<TADODataSet>(w.get(), "adsBook");
        QVERIFY(books->Locate(QStringLiteral("BOOK_ID"), 5));
        // Article 5's memo holds only spaces, a tab and CRLFs, which counts as blank: no preview
        // opens and no message is shown.
        QVERIFY(!RunPreview(*w, false).shown);
        QVERIFY(m_prompt->messages.isEmpty());
        QVERIFY(w->findChildren<TfrmFoliantaPrint *>().isEmpty());

        QVERIFY(books->Locate(QStringLiteral("BOOK_ID"), 6));
        const Preview second = RunPreview(*w);
        QCOMPARE(second.title, QStringLiteral("第二篇"));
        QCOMPARE(second.lines, QStringList{QStringLiteral("第二篇的正文")});
        QVERIFY(books->Locate(QStringLiteral("BOOK_ID"), 7));
        const Preview third = RunPreview(*w);
        QCOMPARE(third.title, QStringLiteral("第三篇"));
        QCOMPARE(third.lines, QStringList{QStringLiteral("第三篇的正文")});
        QCOMPARE(third.pages, 1);
        // After two previews no print form is left as a child of the window.
        QVERIFY(w->findChildren<TfrmFoliantaPrint *>().isEmpty());
    }
};

QTEST_MAIN(TestPrintCommand)
#include "test_print_command.moc"
