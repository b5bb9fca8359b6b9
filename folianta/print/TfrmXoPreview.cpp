/*
 * Builds the preview window in code: a toolbar row, the TQRPreview page view and a nine-panel
 * status bar in one vertical layout. The caller hands in a prepared printer object through
 * ShowReport and runs the dialog. The view's signals and every toolbar click reach a member
 * handler inside TApplicationEvents::Guard. Handlers act on the printer object the view shows, and
 * most end in ShowStatus so the panels follow the view. The three print buttons set the printer
 * object's range and share PrintPages, which calls ConfirmPrinter first.
 */
#include "folianta/print/TfrmXoPreview.h"

#include "folianta/print/TfrmSelPage.h"
#include "platform/error/AppError.h"
#include "platform/error/LogCategories.h"
#include "platform/error/SoftAssert.h"
#include "platform/report/TPrinter.h"
#include "platform/report/TQRPreview.h"
#include "platform/report/TQRPrinter.h"
#include "platform/report/TQuickRep.h"
#include "platform/ui/DesignFont.h"
#include "platform/ui/TApplicationEvents.h"
#include "platform/ui/TPrompt.h"
#include "platform/ui/TStatusBar.h"

#include <QIcon>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

TfrmXoPreview::TfrmXoPreview(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmXoPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    BuildToolBar();
    layout->addWidget(CoolBar1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    qvMain = new TQRPreview(QStringLiteral("qvMain"), Panel1);
    qvMain->setFont(DesignFont(QStringLiteral("宋体"), 16));
    qvMain->setAccessibleName(QStringLiteral("预览页面"));
    panelLayout->addWidget(qvMain);
    layout->addWidget(Panel1, 1);

    BuildStatusBar();
    layout->addWidget(sbText);

    // guarded turns a callable into a slot that runs it inside TApplicationEvents::Guard. The
    // toolbar connections use it, while the view's signals wrap their own lambdas so they can pass
    // the signal's arguments on.
    const auto guarded = [](auto work) { return [work] { TApplicationEvents::Guard(work); }; };
    connect(qvMain, &TQRPreview::MouseUp, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
                TApplicationEvents::Guard([=, this] { qvMainMouseUp(button, shift, x, y); });
            });
    connect(qvMain, &TQRPreview::PageAvailable, this,
            [this](int page) { TApplicationEvents::Guard([=, this] { qvMainPageAvailable(page); }); });
    connect(qvMain, &TQRPreview::ProgressUpdate, this,
            [this](int progress) { TApplicationEvents::Guard([=, this] { qvMainProgressUpdate(progress); }); });
    // Each button is paired with its member handler and connected in the loop below, so a new
    // button needs an entry here as well as in BuildToolBar.
    const QList<std::pair<QToolButton *, void (TfrmXoPreview::*)()>> handlers = {
        {tbFirst, &TfrmXoPreview::tbFirstClick}, {tbPriv, &TfrmXoPreview::tbPrivClick},
        {tbNext, &TfrmXoPreview::tbNextClick},   {tbLast, &TfrmXoPreview::tbLastClick},
        {tbWidth, &TfrmXoPreview::tbWidthClick}, {TbAll, &TfrmXoPreview::TbAllClick},
        {tbZoom, &TfrmXoPreview::tbZoomClick},   {tbSetup, &TfrmXoPreview::tbSetupClick},
        {tbPrint, &TfrmXoPreview::tbPrintClick}, {tbCurrent, &TfrmXoPreview::tbCurrentClick},
        {tbSel, &TfrmXoPreview::tbSelClick},     {tbClose, &TfrmXoPreview::tbCloseClick}};
    for (const auto &[button, handler] : handlers)
        connect(button, &QToolButton::clicked, this, guarded([this, handler] { (this->*handler)(); }));
}

void TfrmXoPreview::BuildToolBar()
{
    CoolBar1 = new QWidget(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    auto *band = new QVBoxLayout(CoolBar1);
    band->setContentsMargins(2, 2, 2, 2);
    ToolBar1 = new QToolBar(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    band->addWidget(ToolBar1);

    // SP_CustomBase marks a button with no standard icon; tbPrint uses it and sets its own icon
    // afterwards.
    const auto button = [this](const char *name, const char *caption, const char *hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(caption));
        b->setToolTip(QString::fromUtf8(hint));
        if (icon != QStyle::SP_CustomBase)
            b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(24, 24));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setMinimumHeight(44);
        ToolBar1->addWidget(b);
        return b;
    };
    const auto separator = [this](const char *name) {
        ToolBar1->addSeparator()->setObjectName(QString::fromLatin1(name));
    };
    tbFirst = button("tbFirst", "首页", "第一页", QStyle::SP_MediaSkipBackward);
    tbPriv = button("tbPriv", "上页", "上一页", QStyle::SP_MediaSeekBackward);
    tbNext = button("tbNext", "下页", "下一页", QStyle::SP_MediaSeekForward);
    tbLast = button("tbLast", "末页", "最后一页", QStyle::SP_MediaSkipForward);
    separator("ToolButton5");
    tbWidth = button("tbWidth", "页宽", "按页宽显示", QStyle::SP_ToolBarHorizontalExtensionButton);
    TbAll = button("TbAll", "整页", "显示整页", QStyle::SP_TitleBarNormalButton);
    tbZoom = button("tbZoom", "100%", "缩放到实际大小", QStyle::SP_FileDialogContentsView);
    separator("ToolButton9");
    tbSetup = button("tbSetup", "设置", "打印设置", QStyle::SP_FileDialogDetailedView);
    tbPrint = button("tbPrint", "打印", "打印全部", QStyle::SP_CustomBase);
    tbPrint->setIcon(QIcon(QStringLiteral(":/folianta/print/icons/printer.svg")));
    tbCurrent = button("tbCurrent", "本页", "打印当前页", QStyle::SP_FileIcon);
    tbSel = button("tbSel", "选页", "打印选定页", QStyle::SP_FileDialogListView);
    separator("ToolButton12");
    tbClose = button("tbClose", "关闭", "关闭", QStyle::SP_DialogCloseButton);
    // The toolbar's own button for what does not fit, first in its tree.
    if (auto *more = ToolBar1->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("更多按钮"));
}

void TfrmXoPreview::BuildStatusBar()
{
    sbText = new TStatusBar(QStringLiteral("sbText"), this);
    sbText->setSizeGripEnabled(false);
    // Panel 0 holds the notice. After it come caption and value pairs for paper, zoom, current
    // page and page count, so the values sit at the indices 2, 4, 6 and 8 that ShowStatus writes.
    sbText->AddPanel(80, Qt::AlignHCenter, QStringLiteral("墨川软件"));
    sbText->AddPanel(30, Qt::AlignLeft, QStringLiteral("纸张"));
    sbText->AddPanel(50, Qt::AlignLeft);
    sbText->AddPanel(30, Qt::AlignHCenter, QStringLiteral("缩放"));
    sbText->AddPanel(50, Qt::AlignHCenter);
    sbText->AddPanel(40, Qt::AlignLeft, QStringLiteral("当前页"));
    sbText->AddPanel(50, Qt::AlignLeft);
    sbText->AddPanel(40, Qt::AlignLeft, QStringLiteral("总页数"));
    sbText->AddPanel(50, Qt::AlignLeft);
}

void TfrmXoPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only show events sent by the program run FormShow, so restoring the window through the
    // window system does not jump back to page 1.
    if (!event->spontaneous())
        TApplicationEvents::Guard([this] { FormShow(); });
}

void TfrmXoPreview::SetCopyRight(const QString &text)
{
    sbText->SetPanelText(0, text);
}

void TfrmXoPreview::ShowReport(TQRPrinter *printer)
{
    qvMain->SetQRPrinter(printer);
    qvMain->SetZoom(100);
}

void TfrmXoPreview::ShowStatus()
{
    const TQRPrinter *printer = qvMain->QRPrinter();
    // Until ShowReport has given the view a printer object, nothing is written.
    if (!printer)
        return;
    sbText->SetPanelText(8, QString::number(printer->PageCount()));
    sbText->SetPanelText(6, QString::number(qvMain->PageNumber()));
    sbText->SetPanelText(4, QString::number(qvMain->Zoom()) + QStringLiteral(" %"));
    sbText->SetPanelText(2, printer->Orientation == QPageLayout::Portrait ? QStringLiteral("纵放")
                                                                          : QStringLiteral("横放"));
}

void TfrmXoPreview::FormShow()
{
    qvMain->SetPageNumber(1);
    ShowStatus();
}

void TfrmXoPreview::tbFirstClick()
{
    qvMain->SetPageNumber(1);
    ShowStatus();
}

void TfrmXoPreview::tbPrivClick()
{
    // At page 1 the page stays where it is, but the status is still refreshed.
    if (qvMain->PageNumber() > 1)
        qvMain->SetPageNumber(qvMain->PageNumber() - 1);
    ShowStatus();
}

void TfrmXoPreview::tbNextClick()
{
    // The upper bound is the printer object's page count; with no printer object the page is left
    // as it is.
    if (qvMain->QRPrinter() && qvMain->PageNumber() < qvMain->QRPrinter()->PageCount())
        qvMain->SetPageNumber(qvMain->PageNumber() + 1);
    ShowStatus();
}

void TfrmXoPreview::tbLastClick()
{
    if (qvMain->QRPrinter())
        qvMain->SetPageNumber(qvMain->QRPrinter()->PageCount());
    ShowStatus();
}

void TfrmXoPreview::tbWidthClick()
{
    qvMain->ZoomToWidth();
    ShowStatus();
}

void TfrmXoPreview::TbAllClick()
{
    qvMain->ZoomToFit();
    ShowStatus();
}

void TfrmXoPreview::tbZoomClick()
{
    qvMain->SetZoom(100);
    ShowStatus();
}

void TfrmXoPreview::qvMainMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int, int)
{
    // A left click zooms in by 10. Any other button zooms out by 10, but only while the zoom is
    // above 10: from 100, three right clicks give 70, and a zoom of 10 stays at 10.
    if (button == Qt::LeftButton)
        qvMain->SetZoom(qvMain->Zoom() + 10);
    else if (qvMain->Zoom() > 10)
        qvMain->SetZoom(qvMain->Zoom() - 10);
    ShowStatus();
}

void TfrmXoPreview::tbSetupClick()
{
    TQRPrinter *printer = qvMain->QRPrinter();
    SOFT_ASSERT(lcReport, printer, return );
    printer->PrinterSetup(this);
    // Confirmed or not, the system printer now holds the choice.
    const TPrinter &system = TPrinter::Instance();
    // The printer object takes the orientation, printer index and output file from the system
    // printer. The view's zoom is then updated, and panel 2 shows the orientation again.
    printer->Orientation = system.Orientation;
    printer->SelectPrinter(system.PrinterIndex);
    printer->OutputFileName = system.OutputFileName;
    qvMain->UpdateZoom();
    ShowStatus();
}

void TfrmXoPreview::tbPrintClick()
{
    TQRPrinter *printer = qvMain->QRPrinter();
    SOFT_ASSERT(lcReport, printer, return );
    // The whole range, 1 to PageCount, is set first. When the master report's printer object is
    // busy nothing is printed, but the range stays set.
    printer->FirstPage = 1;
    printer->LastPage = printer->PageCount();
    const TQuickRep *master = printer->Master();
    if (master && master->QRPrinter()->Status() == TQRPrinterStatus::mpBusy)
        return;
    PrintPages();
}

void TfrmXoPreview::tbCurrentClick()
{
    TQRPrinter *printer = qvMain->QRPrinter();
    SOFT_ASSERT(lcReport, printer, return );
    // The page shown becomes both ends of the range, so one page prints, with whatever copies the
    // printer object already holds.
    printer->FirstPage = qvMain->PageNumber();
    printer->LastPage = qvMain->PageNumber();
    PrintPages();
}

void TfrmXoPreview::tbSelClick()
{
    TQRPrinter *printer = qvMain->QRPrinter();
    SOFT_ASSERT(lcReport, printer, return );
    // Owned by the application and destroyed on every way out.
    auto dialog = std::make_unique<TfrmSelPage>();
    // The page fields are bounded by the page count and preset to the page shown and the last
    // page.
    dialog->SetPageRange(printer->PageCount(), qvMain->PageNumber());
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The dialog is hidden before printing starts and is destroyed when the function returns.
    // Copies is set only here, so the value stays on the printer object for later prints from the
    // other two buttons.
    dialog->hide();
    printer->FirstPage = dialog->FirstPage();
    printer->LastPage = dialog->LastPage();
    printer->Copies = dialog->Copies();
    PrintPages();
}

bool TfrmXoPreview::ConfirmPrinter()
{
    TQRPrinter *printer = qvMain->QRPrinter();
    const TPrinter &system = TPrinter::Instance();
    // Printing goes ahead without a question when the output is a file, when no printer name is
    // set, or when the named printer is still in the system's list.
    if (!printer->OutputFileName.isEmpty() || printer->PrinterName.isEmpty()
        || system.Printers().contains(printer->PrinterName))
        return true;
    // The chosen printer was removed while the window was open: the job
    // goes to another one only when the user agrees.
    const QString other = system.PrinterName(-1);
    // An empty name from PrinterName(-1) means no printer is left, so the job is dropped with a
    // warning.
    if (other.isEmpty()) {
        qCWarning(lcReport).noquote() << "Not printed: printer" << printer->PrinterName << "was removed, none is left";
        TPrompt::Instance().MessageBox(this, QStringLiteral("没有安装默认的打印机!"), QStringLiteral("警告"),
                                       TMsgIcon::Warning, TMsgButtons::OK);
        return false;
    }
    const QString question =
        QStringLiteral("打印机“%1”已不存在。要改用打印机“%2”打印吗?").arg(printer->PrinterName, other);
    if (TPrompt::Instance().MessageBox(this, question, QStringLiteral("提示"), TMsgIcon::Question,
                                       TMsgButtons::OKCancel)
        != TModalResult::mrOk)
        return false;
    qCInfo(lcReport).noquote() << "Printer" << printer->PrinterName << "was removed: printing on" << other;
    // Once the user agrees, the printer object switches to the offered printer's index before
    // Print runs.
    printer->SelectPrinter(system.IndexOf(other));
    return true;
}

void TfrmXoPreview::PrintPages()
{
    // When the printer is refused or none is left, the range stays set but nothing prints.
    if (!ConfirmPrinter())
        return;
    try {
        // Only AppError is caught here; any other exception propagates to the calling handler.
        qvMain->QRPrinter()->Print();
    } catch (const AppError &e) {
        // Print has logged why.
        TPrompt::Instance().MessageBox(this, e.message(), QStringLiteral("警告"), TMsgIcon::Warning, TMsgButtons::OK);
    }
}

void TfrmXoPreview::tbCloseClick()
{
    close();
}

void TfrmXoPreview::qvMainPageAvailable(int)
{
    // Every page the view reports turns the view back to page 1 and refreshes the status.
    qvMain->SetPageNumber(1);
    ShowStatus();
}

void TfrmXoPreview::qvMainProgressUpdate(int progress)
{
    // Panel 0 shows progress only from 5 up, so values 1 to 4 leave its text as it was. At 0 and
    // 100 the panel is emptied, which also clears the notice that SetCopyRight put there.
    if (progress >= 5)
        sbText->SetPanelText(0, QString::number(progress) + QLatin1Char('%'));
    if (progress == 0 || progress == 100)
        sbText->SetPanelText(0, QString());
}
