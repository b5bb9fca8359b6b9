// The preview window over a prepared report: paging, zoom, fitting, the
// status bar, printer setup, the page-range dialog, and printing for real
// to the CUPS PDF printer.
#include "Find.h"
#include "FullDisk.h"
#include "ModalDialogAnswerer.h"
#include "PrintedPdf.h"
#include "TScriptedPrompt.h"

#include "folianta/print/TXoPreview.h"
#include "folianta/print/TfrmFoliantaPrint.h"
#include "folianta/print/TfrmSelPage.h"
#include "folianta/print/TfrmXoPreview.h"
#include "platform/report/TPrinter.h"
#include "platform/report/TQRLabel.h"
#include "platform/report/TQRPreview.h"
#include "platform/report/TQRPrinter.h"
#include "platform/report/TQRRichText.h"
#include "platform/report/TQuickRep.h"
#include "platform/ui/FontSubstitutes.h"
#include "platform/ui/TSpinEdit.h"
#include "platform/ui/TStatusBar.h"

#include "platform/error/LogCategories.h"

#include <QDir>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>

namespace {

// A report of exactly pages pages, each page's lines of a width of their
// own, so that pages tell apart at a glance.
void FillPages(TfrmFoliantaPrint &form, int pages)
{
    QStringList probe;
    for (int i = 0; i < 200; ++i)
        probe.append(QStringLiteral("探测 %1").arg(i));
    Find<TQRRichText>(&form, "qrtMemo")->Lines = probe;
    form.Report()->Prepare();
    const auto perPage = form.Report()->QRPrinter()->Page(1).Texts(QStringLiteral("qrtMemo")).size();
    QStringList lines;
    for (qsizetype i = 0; i < perPage * (pages - 1) + 1; ++i)
        lines.append(QStringLiteral("第%1行 中文 Latin ").arg(i)
                     + QString(int(i / perPage % 3) * 20, QLatin1Char(u'M')));
    Find<TQRRichText>(&form, "qrtMemo")->Lines = lines;
}

// A preview window over form's report, as ShowPreview sets it up, but shown
// without a modal loop of its own.
std::unique_ptr<TfrmXoPreview> OpenWindow(TfrmFoliantaPrint &form)
{
    auto w = std::make_unique<TfrmXoPreview>();
    form.Report()->Prepare();
    w->ShowReport(form.Report()->QRPrinter());
    w->resize(900, 700);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qFatal("preview window not shown");
    return w;
}

QString Panel(TfrmXoPreview &w, int index)
{
    return Find<TStatusBar>(&w, "sbText")->PanelText(index);
}

void Click(QToolButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// An answer to the page-range dialog: the from-page typed (emptied when
// from is 0), the to-page, the copies when given, then "打印".
std::function<void(TfrmSelPage *)> PrintRange(int from, int to, int copies = 0)
{
    return [=](TfrmSelPage *d) {
        auto *seBegin = Find<TSpinEdit>(d, "seBegin");
        if (from == 0)
            seBegin->findChild<QLineEdit *>()->clear();
        else
            seBegin->SetValue(from);
        Find<TSpinEdit>(d, "seEnd")->SetValue(to);
        if (copies != 0)
            Find<TSpinEdit>(d, "seCopy")->SetValue(copies);
        QTest::mouseClick(Find<QPushButton>(d, "Button1"), Qt::LeftButton);
    };
}

// The lines logged while it lives, each as "category: text".
class LogLines
{
public:
    LogLines() : m_previous(qInstallMessageHandler(&LogLines::Collect)) { Lines().clear(); }
    ~LogLines() { qInstallMessageHandler(m_previous); }
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    static QStringList &Lines()
    {
        static QStringList lines;
        return lines;
    }

private:
    static void Collect(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        Lines().append(QString::fromLatin1(context.category) + QStringLiteral(": ") + text);
    }

    QtMessageHandler m_previous;
};

QStringList Leftovers(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden);
}

bool NeedPrinter()
{
    if (PrintedPdf::Available())
        return true;
    if (!qEnvironmentVariableIsEmpty("FOLIANTA_REQUIRE_CUPS"))
        qFatal("the CUPS PDF printer is not installed");
    return false;
}

} // namespace

class TestPreview : public QObject
{
    Q_OBJECT

    std::unique_ptr<TScriptedPrompt> m_prompt;

private Q_SLOTS:
    void initTestCase() { RegisterFontSubstitutes(); }
    void init()
    {
        m_prompt = std::make_unique<TScriptedPrompt>();
        TPrinter::Instance() = TPrinter();
    }
    void cleanup() { m_prompt.reset(); }

    void Paging()
    {
        TfrmFoliantaPrint form(nullptr);
        FillPages(form, 3);
        auto w = OpenWindow(form);
        QCOMPARE(Panel(*w, 6), QStringLiteral("1"));
        QCOMPARE(Panel(*w, 8), QStringLiteral("3"));
        QCOMPARE(Panel(*w, 4), QStringLiteral("100 %"));
        QCOMPARE(Panel(*w, 2), QStringLiteral("纵放"));
        auto *tbPriv = Find<QToolButton>(w.get(), "tbPriv");
        auto *tbNext = Find<QToolButton>(w.get(), "tbNext");
        auto *qvMain = Find<TQRPreview>(w.get(), "qvMain");
        const struct {
            QToolButton *button;
            int page;
        } steps[] = {{tbPriv, 1},
                     {tbNext, 2},
                     {tbNext, 3},
                     {tbNext, 3},
                     {tbPriv, 2},
                     {Find<QToolButton>(w.get(), "tbFirst"), 1},
                     {Find<QToolButton>(w.get(), "tbLast"), 3}};
        for (const auto &step : steps) {
            Find<TStatusBar>(w.get(), "sbText")->SetPanelText(6, QString());
            Click(step.button);
            QCOMPARE(qvMain->PageNumber(), step.page);
            // Refreshed even where the page stays.
            QCOMPARE(Panel(*w, 6), QString::number(step.page));
        }
        qvMain->SetPageNumber(0);
        qvMain->SetPageNumber(4);
        QCOMPARE(qvMain->PageNumber(), 3);
    }

    void ZoomSteps_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("zoom");
        QTest::newRow("left up to 2000") << 100 << int(Qt::LeftButton) << 190 << 2000;
        QTest::newRow("left stops below 2000") << 1995 << int(Qt::LeftButton) << 3 << 1995;
        QTest::newRow("right steps down") << 100 << int(Qt::RightButton) << 5 << 50;
        QTest::newRow("right at 10 stays") << 10 << int(Qt::RightButton) << 2 << 10;
        QTest::newRow("right from 11 refused") << 11 << int(Qt::RightButton) << 1 << 11;
        QTest::newRow("right from 12 to 2") << 12 << int(Qt::RightButton) << 2 << 2;
        QTest::newRow("middle steps down") << 40 << int(Qt::MiddleButton) << 1 << 30;
    }

    // Clicks on the page zoom in (left) or out (other buttons) by 10.
    void ZoomSteps()
    {
        QFETCH(int, start);
        QFETCH(int, button);
        QFETCH(int, clicks);
        QFETCH(int, zoom);
        TfrmFoliantaPrint form(nullptr);
        Find<TQRRichText>(&form, "qrtMemo")->Lines = QStringList{QStringLiteral("缩放")};
        auto w = OpenWindow(form);
        auto *qvMain = Find<TQRPreview>(w.get(), "qvMain");
        qvMain->SetZoom(start);
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(qvMain->viewport(), Qt::MouseButton(button), {}, QPoint(50, 50));
        QCOMPARE(qvMain->Zoom(), zoom);
        QCOMPARE(Panel(*w, 4), QString::number(zoom) + QStringLiteral(" %"));
    }

    // Fit to width and whole page keep fitting when the view is resized,
    // the status bar keeping its figure until the next refresh; a fixed
    // zoom ends it.
    void FitModes()
    {
        TfrmFoliantaPrint form(nullptr);
        FillPages(form, 2);
        auto w = OpenWindow(form);
        auto *qvMain = Find<TQRPreview>(w.get(), "qvMain");
        Click(Find<QToolButton>(w.get(), "TbAll"));
        const int whole = qvMain->Zoom();
        QCOMPARE(Panel(*w, 4), QString::number(whole) + QStringLiteral(" %"));
        QVERIFY(whole > 2 && whole < 100);
        Click(Find<QToolButton>(w.get(), "tbWidth"));
        const int width = qvMain->Zoom();
        QVERIFY(width > whole);

        w->resize(600, 500);
        QTRY_VERIFY(qvMain->Zoom() < width);
        QCOMPARE(Panel(*w, 4), QString::number(width) + QStringLiteral(" %"));
        Click(Find<QToolButton>(w.get(), "tbFirst"));
        QCOMPARE(Panel(*w, 4), QString::number(qvMain->Zoom()) + QStringLiteral(" %"));

        Click(Find<QToolButton>(w.get(), "TbAll"));
        const int smaller = qvMain->Zoom();
        w->resize(1000, 900);
        QTRY_VERIFY(qvMain->Zoom() > smaller);

        Click(Find<QToolButton>(w.get(), "tbZoom"));
        QCOMPARE(qvMain->Zoom(), 100);
        const QSize before = qvMain->viewport()->size();
        w->resize(700, 600);
        QTRY_VERIFY(qvMain->viewport()->size() != before);
        QCOMPARE(qvMain->Zoom(), 100);
        QCOMPARE(qvMain->ZoomState(), TQRPreview::TQRZoomState::zsFixed);
        qvMain->SetZoom(1);
        qvMain->SetZoom(2001);
        QCOMPARE(qvMain->Zoom(), 100);
    }

    // Each button of the toolbar shows a picture of its own; "打印" shows a
    // printer, not the floppy disk of saving.
    void ToolbarPictures()
    {
        TfrmXoPreview w;
        QHash<QString, QString> owners; // picture's bytes -> button
        const QStringList names = {QStringLiteral("tbFirst"),   QStringLiteral("tbPriv"),  QStringLiteral("tbNext"),
                                   QStringLiteral("tbLast"),    QStringLiteral("tbWidth"), QStringLiteral("TbAll"),
                                   QStringLiteral("tbZoom"),    QStringLiteral("tbSetup"), QStringLiteral("tbPrint"),
                                   QStringLiteral("tbCurrent"), QStringLiteral("tbSel"),   QStringLiteral("tbClose")};
        for (const QString &name : names) {
            const auto *button = w.findChild<QToolButton *>(name);
            QVERIFY2(button && !button->icon().isNull(), qPrintable(name));
            const QImage picture = button->icon().pixmap(24, 24).toImage();
            const QString key = QString::fromLatin1(
                QByteArray(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes()).toBase64());
            QVERIFY2(!owners.contains(key), qPrintable(owners[key] + QStringLiteral(" and ") + name));
            owners.insert(key, name);
        }
        const QImage print = w.findChild<QToolButton *>(QStringLiteral("tbPrint"))->icon().pixmap(24, 24).toImage();
        QVERIFY(print != w.style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(24, 24).toImage());
    }

    void ProgressPanel()
    {
        TfrmFoliantaPrint form(nullptr);
        Find<TQRRichText>(&form, "qrtMemo")->Lines = QStringList{QStringLiteral("x")};
        auto w = OpenWindow(form);
        Find<TStatusBar>(w.get(), "sbText")->SetPanelText(0, QStringLiteral("墨川软件"));
        const struct {
            int progress;
            const char *panel;
        } steps[] = {{3, "墨川软件"}, {5, "5%"}, {42, "42%"}, {4, "42%"}, {100, ""}, {60, "60%"}, {0, ""}};
        for (const auto &step : steps) {
            w->qvMainProgressUpdate(step.progress);
            QCOMPARE(Panel(*w, 0), QString::fromUtf8(step.panel));
        }
    }

    // The page-range dialog opens on the page shown and the page count, one
    // copy, the page fields as wide as the page count; a typed page above
    // the count is pulled in, letters are refused, an empty field reads as
    // 1; cancelling prints nothing and changes nothing.
    void PageRangeDialog()
    {
        TfrmFoliantaPrint form(nullptr);
        FillPages(form, 12);
        auto w = OpenWindow(form);
        TQRPrinter *printer = form.Report()->QRPrinter();
        QCOMPARE(printer->PageCount(), 12);
        Find<TQRPreview>(w.get(), "qvMain")->SetPageNumber(5);
        printer->Copies = 2;
        ModalDialogAnswerer<TfrmSelPage> answer({[&](TfrmSelPage *dialog) {
            TfrmSelPage &d = *dialog;
            auto *seBegin = Find<TSpinEdit>(&d, "seBegin");
            auto *seEnd = Find<TSpinEdit>(&d, "seEnd");
            auto *seCopy = Find<TSpinEdit>(&d, "seCopy");
            d.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QCOMPARE(d.windowTitle(), QStringLiteral("选页打印"));
            QCOMPARE(seBegin->Value(), 5);
            QCOMPARE(seEnd->Value(), 12);
            QCOMPARE(seCopy->Value(), 1);
            QCOMPARE(seBegin->MaxLength(), 2);
            QCOMPARE(seEnd->MaxLength(), 2);
            QCOMPARE(seCopy->MaxLength(), 0);
            QCOMPARE(d.focusWidget(), seBegin);

            // Keys go to the field, which passes what it accepts to its
            // editor.
            seEnd->setFocus();
            seEnd->selectAll();
            QTest::keyClicks(seEnd, QStringLiteral("999"));
            QCOMPARE(seEnd->text(), QStringLiteral("99"));
            QTest::keyClick(seEnd, Qt::Key_Tab);
            QCOMPARE(seEnd->text(), QStringLiteral("12"));

            seBegin->setFocus();
            QTest::keyClick(seBegin, Qt::Key_End);
            QTest::keyClicks(seBegin, QStringLiteral("a#"));
            QCOMPARE(seBegin->text(), QStringLiteral("5"));
            QTest::keyClick(seBegin, Qt::Key_Up);
            QCOMPARE(seBegin->Value(), 6);
            QTest::keyClick(seBegin, Qt::Key_Down);
            QTest::keyClick(seBegin, Qt::Key_Down);
            QCOMPARE(seBegin->Value(), 4);
            seBegin->findChild<QLineEdit *>()->clear();
            QCOMPARE(seBegin->Value(), 1);
            seCopy->SetValue(0);
            QCOMPARE(seCopy->Value(), 1);
            seCopy->SetValue(123456789);
            QCOMPARE(seCopy->Value(), 99999999);
            // Enter and Esc are no buttons' keys.
            QTest::keyClick(&d, Qt::Key_Escape);
            QTest::keyClick(seBegin, Qt::Key_Return);
            QVERIFY(d.isVisible());
            QTest::mouseClick(Find<QPushButton>(&d, "Button2"), Qt::LeftButton);
        }});
        Click(Find<QToolButton>(w.get(), "tbSel"));
        answer.Finish();
        QCOMPARE(printer->FirstPage, 0);
        QCOMPARE(printer->LastPage, 0);
        QCOMPARE(printer->Copies, 2);
    }

    // "打印" in the range dialog prints the range to the chosen output: an
    // emptied from-page reads as 1; a from-page after the to-page prints
    // nothing.
    void PageRangeToFile()
    {
        TfrmFoliantaPrint form(nullptr);
        FillPages(form, 4);
        auto w = OpenWindow(form);
        TQRPrinter *printer = form.Report()->QRPrinter();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("range.pdf"));
        printer->OutputFileName = pdf;
        Find<TQRPreview>(w.get(), "qvMain")->SetPageNumber(3);

        auto *tbSel = Find<QToolButton>(w.get(), "tbSel");
        ModalDialogAnswerer<TfrmSelPage> answer({PrintRange(4, 3), PrintRange(0, 2)});
        Click(tbSel);
        QCOMPARE(printer->FirstPage, 4);
        QCOMPARE(printer->LastPage, 3);
        QVERIFY(!QFile::exists(pdf));

        Click(tbSel);
        answer.Finish();
        QCOMPARE(printer->FirstPage, 1);
        QCOMPARE(printer->LastPage, 2);
        QCOMPARE(PrintedPdf::PageCount(pdf), 2);
        const QString mismatch = PrintedPdf::PageMismatch(PrintedPdf::Render(pdf, 2, 50), *printer, 2);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // Printer setup preset with the report's settings; confirmed with
    // landscape and a PDF file, the window shows "横放" and prints the
    // portrait pages onto landscape paper in that file; cancelled, the
    // printer object goes back to the report's own orientation.
    void SetupLandscapeToFileThenCancel()
    {
        if (!NeedPrinter())
            QSKIP("no CUPS PDF printer");
        TfrmFoliantaPrint form(nullptr);
        FillPages(form, 2);
        auto w = OpenWindow(form);
        TQRPrinter *printer = form.Report()->QRPrinter();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("setup.pdf"));
        m_prompt->printAnswers.enqueue([&](QPrinter &p) {
            p.setPageOrientation(QPageLayout::Landscape);
            p.setOutputFileName(pdf);
            p.setCopyCount(4);
            return true;
        });
        Click(Find<QToolButton>(w.get(), "tbSetup"));
        QCOMPARE(m_prompt->printRequests.size(), 1);
        const auto &preset = m_prompt->printRequests.first();
        QCOMPARE(preset.orientation, int(QPageLayout::Portrait));
        QCOMPARE(preset.copies, 1);
        QCOMPARE(preset.firstPage, 1);
        QCOMPARE(preset.lastPage, 2);
        QCOMPARE(preset.printerName, TPrinter::Instance().PrinterName(-1));
        QCOMPARE(Panel(*w, 2), QStringLiteral("横放"));
        QCOMPARE(printer->Orientation, QPageLayout::Landscape);
        // The dialog's copies do not reach the printer object.
        QCOMPARE(printer->Copies, 1);

        Click(Find<QToolButton>(w.get(), "tbPrint"));
        QCOMPARE(PrintedPdf::PageCount(pdf), 2);
        const QSizeF size = PrintedPdf::PageSize(pdf);
        QVERIFY2(size.width() > size.height(), "not landscape paper");
        const QString mismatch = PrintedPdf::PageMismatch(PrintedPdf::Render(pdf, 1, 50), *printer, 1);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

        // The report's settings now hold the confirmed choice; a cancelled
        // setup leaves the system printer, and so the printer object, there.
        m_prompt->printAnswers.enqueue([](QPrinter &) { return false; });
        Click(Find<QToolButton>(w.get(), "tbSetup"));
        QCOMPARE(m_prompt->printRequests.size(), 2);
        QCOMPARE(m_prompt->printRequests[1].orientation, int(QPageLayout::Landscape));
        QCOMPARE(m_prompt->printRequests[1].copies, 4);
        QCOMPARE(Panel(*w, 2), QStringLiteral("横放"));

        TfrmFoliantaPrint fresh(nullptr);
        FillPages(fresh, 1);
        auto second = OpenWindow(fresh);
        m_prompt->printAnswers.enqueue([](QPrinter &p) {
            p.setPageOrientation(QPageLayout::Landscape);
            return false;
        });
        Click(Find<QToolButton>(second.get(), "tbSetup"));
        QCOMPARE(Panel(*second, 2), QStringLiteral("纵放"));
        QCOMPARE(Find<TQuickRep>(&fresh, "qrMain")->QRPrinter()->Orientation, QPageLayout::Portrait);
        QCOMPARE(Find<TQuickRep>(&fresh, "qrMain")->QRPrinter()->PrinterIndex, -1);
    }

    // ShowPreview: the window opens maximised on page 1 at 100 % with the
    // caption and notice given, and is gone once closed.
    void ShowPreviewOpens()
    {
        if (!NeedPrinter())
            QSKIP("no CUPS PDF printer");
        TfrmFoliantaPrint form(nullptr);
        FillPages(form, 3);
        QPointer<TfrmXoPreview> window;
        ModalDialogAnswerer<TfrmXoPreview> answer({[&](TfrmXoPreview *preview) {
                                                       TfrmXoPreview &w = *preview;
                                                       window = preview;
                                                       QVERIFY(w.isMaximized());
                                                       QCOMPARE(w.windowTitle(),
                                                                QStringLiteral("墨川文章管理 II 打印"));
                                                       QCOMPARE(Panel(w, 0), QStringLiteral("墨川软件"));
                                                       QCOMPARE(Panel(w, 4), QStringLiteral("100 %"));
                                                       QCOMPARE(Panel(w, 6), QStringLiteral("1"));
                                                       QCOMPARE(Panel(w, 8), QStringLiteral("3"));
                                                       QCOMPARE(Find<TQRPreview>(&w, "qvMain")->PageNumber(), 1);
                                                       Click(Find<QToolButton>(&w, "tbClose"));
                                                   },
                                                   [&](TfrmXoPreview *w) {
                                                       QCOMPARE(w->windowTitle(), QStringLiteral("打印预览"));
                                                       QCOMPARE(Panel(*w, 0), QStringLiteral("墨川软件"));
                                                       w->close();
                                                   }});
        auto *XoPreview = Find<TXoPreview>(&form, "XoPreview");
        XoPreview->ShowPreview();
        QCOMPARE(answer.Opened(), 1);
        QVERIFY(window.isNull());

        XoPreview->SetInCaption(QString());
        XoPreview->SetInCopyRight(QString());
        XoPreview->ShowPreview();
        answer.Finish();
        QVERIFY(m_prompt->messages.isEmpty());
    }

    // Printing for real: all pages, the page shown, a range that starts
    // after it ends (no job), and a range in three copies that the next
    // print of the same window keeps; each one job named after the report,
    // its pages those of the preview.
    void PrintToCups()
    {
        if (!NeedPrinter())
            QSKIP("no CUPS PDF printer");
        TfrmFoliantaPrint form(nullptr);
        FillPages(form, 3);
        const int before = PrintedPdf::LastJobId();
        ModalDialogAnswerer<TfrmXoPreview> answer({[&](TfrmXoPreview *w) {
            auto *tbPrint = Find<QToolButton>(w, "tbPrint");
            auto *tbSel = Find<QToolButton>(w, "tbSel");
            Click(tbPrint);
            Click(Find<QToolButton>(w, "tbNext"));
            Click(Find<QToolButton>(w, "tbCurrent"));
            ModalDialogAnswerer<TfrmSelPage> range({PrintRange(3, 1), PrintRange(2, 3, 3)});
            Click(tbSel);
            Click(tbSel);
            range.Finish();
            Click(tbPrint);
            w->close();
        }});
        Find<TXoPreview>(&form, "XoPreview")->ShowPreview();
        answer.Finish();
        const TQRPrinter &printer = *form.Report()->QRPrinter();

        const QList<PrintedPdf::Job> jobs = PrintedPdf::WaitForJobs(before, 4);
        QCOMPARE(jobs.size(), 4);
        // Jobs are made while Print runs: the empty range made none.
        QCOMPARE(PrintedPdf::JobsAfter(before).size(), 4);
        // The driver gets the copy count with the job; CUPS makes the
        // copies (collated) for the PDF printer, which makes none itself.
        const struct {
            int copies;
            QList<int> pages;
        } expected[] = {{1, {1, 2, 3}}, {1, {2}}, {3, {2, 3, 2, 3, 2, 3}}, {3, {1, 2, 3, 1, 2, 3, 1, 2, 3}}};
        for (int i = 0; i < 4; ++i) {
            const PrintedPdf::Job &job = jobs[i];
            QCOMPARE(job.name, QStringLiteral("墨川文章管理"));
            QCOMPARE(job.copies, expected[i].copies);
            const QString pdf = PrintedPdf::PdfOfJob(job.id);
            QCOMPARE(PrintedPdf::PageCount(pdf), int(expected[i].pages.size()));
            for (int p = 0; p < expected[i].pages.size(); ++p) {
                const QString mismatch =
                    PrintedPdf::PageMismatch(PrintedPdf::Render(pdf, p + 1, 50), printer, expected[i].pages[p]);
                QVERIFY2(mismatch.isEmpty(),
                         qPrintable(QStringLiteral("job %1 sheet %2, %3").arg(i).arg(p + 1).arg(mismatch)));
            }
        }
    }

    void PrintFailures_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("file on a full disk")
            << QStringLiteral("file")
            << QStringLiteral("打印文件“%1”无法写入（磁盘可能已满，或没有写入权限），没有保存。");
        QTest::newRow("temporary folder full")
            << QStringLiteral("PDF") << QStringLiteral("打印数据无法写入临时文件夹（磁盘可能已满），没有送往打印机。");
        QTest::newRow("printer refuses jobs")
            << QStringLiteral("Refusing") << QStringLiteral("打印机“Refusing”目前不接受打印任务，没有打印。");
    }

    // A print that cannot be made whole, or that the print server refuses,
    // is shown (in Chinese, as a warning) and logged under the report's
    // category; a partial file is removed and an earlier file kept, and no
    // job is made from pages that were not all written.
    void PrintFailures()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);
        const bool toFile = target == QLatin1String("file");
        if (!toFile && !NeedPrinter())
            QSKIP("no CUPS PDF printer");
        const bool refusing = target == QLatin1String("Refusing");
        if (refusing) {
            QVERIFY(PrintedPdf::AddPrinter(target));
            QVERIFY(PrintedPdf::RejectJobs(target));
        }
        const auto removePrinter = qScopeGuard([&] {
            if (refusing)
                PrintedPdf::RemovePrinter(target);
        });
        TfrmFoliantaPrint form(nullptr);
        FillPages(form, 2);
        auto w = OpenWindow(form);
        TQRPrinter *printer = form.Report()->QRPrinter();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("full.pdf"));
        if (toFile) {
            QFile earlier(pdf);
            QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
            earlier.close();
            printer->OutputFileName = pdf;
        } else {
            printer->SelectPrinter(TPrinter::Instance().IndexOf(target));
            QCOMPARE(printer->PrinterName, target);
        }
        const int before = toFile ? 0 : PrintedPdf::LastJobId();
        {
            const LogLines log;
            std::optional<FullDisk> full;
            if (!refusing)
                full.emplace(1024);
            Click(Find<QToolButton>(w.get(), "tbPrint"));
            const QString category = QString::fromLatin1(lcReport().categoryName()) + QStringLiteral(": ");
            QVERIFY2(std::count_if(
                         log.Lines().cbegin(), log.Lines().cend(),
                         [&](const QString &line) { return line.startsWith(category + QStringLiteral("Not printed")); })
                         == 1,
                     qPrintable(log.Lines().join(u'\n')));
        }
        QCOMPARE(m_prompt->messages.size(), 1);
        QCOMPARE(m_prompt->messages[0].text, toFile ? message.arg(pdf) : message);
        QCOMPARE(m_prompt->messages[0].caption, QStringLiteral("警告"));
        QCOMPARE(m_prompt->messages[0].icon, TMsgIcon::Warning);
        if (toFile) {
            QFile earlier(pdf);
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), QByteArray("earlier"));
            QCOMPARE(Leftovers(dir.path(), QStringLiteral("*")), QStringList{QStringLiteral("full.pdf")});
        } else {
            QCOMPARE(PrintedPdf::JobsAfter(before), QList<int>());
            QCOMPARE(Leftovers(QDir::tempPath(), QStringLiteral("folianta-print-*")), QStringList());
        }
    }

    // The default printer removed while the window is open: printing asks
    // before it uses another printer, and names both; declined, nothing is
    // printed.
    void RemovedPrinterAsks()
    {
        if (!NeedPrinter())
            QSKIP("no CUPS PDF printer");
        const QString gone = QStringLiteral("Vanishing");
        QVERIFY(PrintedPdf::AddPrinter(gone));
        const auto restore = qScopeGuard([&] {
            PrintedPdf::SetDefaultPrinter(PrintedPdf::QueueName());
            PrintedPdf::RemovePrinter(gone);
        });
        QVERIFY(PrintedPdf::SetDefaultPrinter(gone));
        TfrmFoliantaPrint form(nullptr);
        FillPages(form, 2);
        auto w = OpenWindow(form);
        TQRPrinter *printer = form.Report()->QRPrinter();
        QCOMPARE(printer->PrinterName, gone);
        QVERIFY(PrintedPdf::RemovePrinter(gone));
        const int before = PrintedPdf::LastJobId();

        m_prompt->answers.enqueue(TModalResult::mrCancel);
        Click(Find<QToolButton>(w.get(), "tbPrint"));
        QCOMPARE(m_prompt->messages.size(), 1);
        QCOMPARE(m_prompt->messages[0].text, QStringLiteral("打印机“Vanishing”已不存在。要改用打印机“PDF”打印吗?"));
        QCOMPARE(m_prompt->messages[0].buttons, TMsgButtons::OKCancel);
        QCOMPARE(m_prompt->messages[0].icon, TMsgIcon::Question);
        QCOMPARE(PrintedPdf::JobsAfter(before), QList<int>());

        m_prompt->answers.enqueue(TModalResult::mrOk);
        Click(Find<QToolButton>(w.get(), "tbPrint"));
        QCOMPARE(m_prompt->messages.size(), 2);
        const QList<PrintedPdf::Job> jobs = PrintedPdf::WaitForJobs(before, 1);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(PrintedPdf::PageCount(PrintedPdf::PdfOfJob(jobs[0].id)), 2);
        QCOMPARE(printer->PrinterName, PrintedPdf::QueueName());
    }

    void PrintedTextComesBack_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::newRow("to a file") << true;
        QTest::newRow("on the PDF printer") << false;
    }

    // The text of a printed PDF, as pdftotext gives it back, is the
    // article's: digits inside Latin words stay, 行 and 用 stay ideographs
    // (not the Kangxi radicals that share their glyphs), a tab is a space.
    void PrintedTextComesBack()
    {
        QFETCH(bool, toFile);
        if (!toFile && !NeedPrinter())
            QSKIP("no CUPS PDF printer");
        const QString title = QStringLiteral("行用标题 T2");
        const QStringList article = {QStringLiteral("L201 是第201行 line 201"), QStringLiteral("行用 中文 Latin 12345"),
                                     QStringLiteral("用户\t行政 tab"), QStringLiteral("x1y2z3 第二个 line 9")};
        TfrmFoliantaPrint form(nullptr);
        form.SetArticle(title, article);
        auto w = OpenWindow(form);
        QTemporaryDir dir;
        QString pdf = dir.filePath(QStringLiteral("text.pdf"));
        const int before = PrintedPdf::LastJobId();
        if (toFile)
            form.Report()->QRPrinter()->OutputFileName = pdf;
        Click(Find<QToolButton>(w.get(), "tbPrint"));
        QCOMPARE(m_prompt->messages.size(), 0);
        if (!toFile) {
            const QList<PrintedPdf::Job> jobs = PrintedPdf::WaitForJobs(before, 1);
            QCOMPARE(jobs.size(), 1);
            pdf = PrintedPdf::PdfOfJob(jobs[0].id);
        }
        const QString text = PrintedPdf::Text(pdf);
        const auto squeezed = [](QString s) { return s.replace(u'\t', u' ').simplified(); };
        for (const QString &line : QStringList{title} + article)
            QVERIFY2(squeezed(text).contains(squeezed(line)), qPrintable(line + QStringLiteral(" not in:\n") + text));
        for (const QChar c : text)
            QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(text));
    }

    // Without any printer: the message and no window, the report not
    // prepared. Runs where no print server answers (a test of its own).
    void ShowPreviewWithoutPrinter()
    {
        if (qEnvironmentVariableIsEmpty("FOLIANTA_EXPECT_NO_PRINTER"))
            QSKIP("runs only without a print server");
        QVERIFY(TPrinter::Instance().Printers().isEmpty());
        TfrmFoliantaPrint form(nullptr);
        Find<TQRRichText>(&form, "qrtMemo")->Lines = QStringList{QStringLiteral("正文")};
        ModalDialogAnswerer<TfrmXoPreview> noWindow({});
        Find<TXoPreview>(&form, "XoPreview")->ShowPreview();
        noWindow.Finish();
        QCOMPARE(m_prompt->messages.size(), 1);
        QCOMPARE(m_prompt->messages[0].text, QStringLiteral("没有安装默认的打印机!"));
        QCOMPARE(m_prompt->messages[0].buttons, TMsgButtons::OK);
        QCOMPARE(m_prompt->messages[0].icon, TMsgIcon::None);
        QCOMPARE(form.Report()->QRPrinter()->PageCount(), 0);
    }

    // Binding no report keeps the report bound before and says so.
    void NoReportKeepsBinding()
    {
        TfrmFoliantaPrint form(nullptr);
        Find<TXoPreview>(&form, "XoPreview")->SetInQuickRep(nullptr);
        QCOMPARE(Find<TXoPreview>(&form, "XoPreview")->InQuickRep(), form.Report());
        QCOMPARE(m_prompt->messages.size(), 1);
        QCOMPARE(m_prompt->messages[0].text, QStringLiteral("没有设置报表InQuickRep属性!"));
    }
};

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
