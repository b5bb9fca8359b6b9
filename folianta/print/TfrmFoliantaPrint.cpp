/*
 * Builds the article report in code: a page header band, a detail band with the article's text and
 * a page footer band, each filled with printables that Place puts in position, and a TXoPreview
 * bound to the report. SetArticle and SetTabStopColumns change only the printables they name. The
 * report is laid out again when the preview's ShowPreview calls Prepare.
 */
#include "folianta/print/TfrmFoliantaPrint.h"

#include "folianta/print/TXoPreview.h"
#include "platform/report/ReportUnits.h"
#include "platform/report/TQRBand.h"
#include "platform/report/TQRLabel.h"
#include "platform/report/TQRRichText.h"
#include "platform/report/TQRShape.h"
#include "platform/report/TQRSysData.h"
#include "platform/report/TQuickRep.h"

#include <QWidget>

namespace {

// Every text of the report prints in Arial at 10 pt; Chinese glyphs come
// from the font that Arial is substituted with.
QFont ReportTextFont()
{
    return ReportUnits::ReportFont(QStringLiteral("Arial"), 10);
}

// Creates a printable of type T as a child of band, sets its position and size in the report's
// units and gives it the report font; the callers set everything else afterwards.
template <typename T>
T *Place(const char *name, TQRBand *band, double left, double top, double width, double height)
{
    auto *printable = new T(QString::fromLatin1(name), band);
    printable->Left = left;
    printable->Top = top;
    printable->Width = width;
    printable->Height = height;
    printable->Font = ReportTextFont();
    return printable;
}

} // namespace

TfrmFoliantaPrint::TfrmFoliantaPrint(QWidget *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("frmFoliantaPrint"));

    qrMain = new TQuickRep(QStringLiteral("qrMain"), this);
    // The 210 wide paper less the 10 margin on each side leaves 190, which is the bandWidth used
    // below for the full-width rules and the text.
    qrMain->Page.Paper = QSizeF(210, 297);
    qrMain->Page.Orientation = QPageLayout::Portrait;
    qrMain->Page.TopMargin = qrMain->Page.BottomMargin = 10;
    qrMain->Page.LeftMargin = qrMain->Page.RightMargin = 10;
    qrMain->FirstPageHeader = true;
    qrMain->LastPageFooter = true;
    qrMain->PrintIfEmpty = true;
    qrMain->ReportTitle = QStringLiteral("墨川文章管理");
    qrMain->Font = ReportTextFont();
    qrMain->PrinterSettings = TQRPrinterSettings{};

    const double bandWidth = 190;
    qrbTitle = new TQRBand(QStringLiteral("qrbTitle"), TQRBandType::rbPageHeader, 9.5, qrMain);
    qrlTitle = Place<TQRLabel>("qrlTitle", qrbTitle, 0, 2.65, 20, 4.5);
    qrlTitle->Caption = QStringLiteral("qrlTitle");
    qrlTitle->Alignment = TQRAlignment::taCenter;
    qrlTitle->AlignToBand = true;
    qrlTitle->AutoSize = true;
    qrlTitle->WordWrap = true;
    qrlTitle->Color = Qt::white;
    // The title is centred and the date and time are right-justified, both aligned to the band.
    // The rule below them starts at 8.47 and is 0.53 tall, so it ends at 9.0, inside the band's
    // 9.5.
    QRSysData2 = Place<TQRSysData>("QRSysData2", qrbTitle, 0, 3.97, 40, 4.5);
    QRSysData2->Data = TQRSysDataType::qrsDateTime;
    QRSysData2->Alignment = TQRAlignment::taRightJustify;
    QRSysData2->AlignToBand = true;
    QRSysData2->AutoSize = true;
    QRSysData2->Transparent = true;
    QRShape2 = Place<TQRShape>("QRShape2", qrbTitle, 0, 8.47, bandWidth, 0.53);

    qrbDetail = new TQRBand(QStringLiteral("qrbDetail"), TQRBandType::rbDetail, 27.25, qrMain);
    qrtMemo = Place<TQRRichText>("qrtMemo", qrbDetail, 0, 0, bandWidth, 27.25);
    qrtMemo->Color = Qt::white;
    qrtMemo->AutoStretch = true;

    qrbFoot = new TQRBand(QStringLiteral("qrbFoot"), TQRBandType::rbPageFooter, 8.2, qrMain);
    QRShape1 = Place<TQRShape>("QRShape1", qrbFoot, 0, 0, bandWidth, 0.53);
    // The footer reads left to right as "第", page number, "页": the labels at 4.5 and 29.37 flank
    // the number field, which runs from 10.58 to 27.78. The notice is right-justified against the
    // band.
    QRLabel1 = Place<TQRLabel>("QRLabel1", qrbFoot, 4.50, 2.38, 4, 4.5);
    QRLabel1->Caption = QStringLiteral("第");
    QRLabel1->AutoSize = true;
    QRLabel1->Transparent = true;
    QRSysData1 = Place<TQRSysData>("QRSysData1", qrbFoot, 10.58, 2.38, 17.20, 4.5);
    QRSysData1->Data = TQRSysDataType::qrsPageNumber;
    QRSysData1->Alignment = TQRAlignment::taCenter;
    QRSysData1->Transparent = true;
    QRLabel2 = Place<TQRLabel>("QRLabel2", qrbFoot, 29.37, 2.38, 4, 4.5);
    QRLabel2->Caption = QStringLiteral("页");
    QRLabel2->AutoSize = true;
    QRLabel2->Transparent = true;
    QRLabel3 = Place<TQRLabel>("QRLabel3", qrbFoot, 0, 2.38, 60, 4.5);
    QRLabel3->Caption = QStringLiteral("版权所有 (C) 墨川软件");
    QRLabel3->Alignment = TQRAlignment::taRightJustify;
    QRLabel3->AlignToBand = true;
    QRLabel3->AutoSize = true;
    QRLabel3->Transparent = true;

    // The preview gets owner for its message boxes and this form as its QObject parent, so it is
    // destroyed with the form.
    XoPreview = new TXoPreview(QStringLiteral("XoPreview"), owner, this);
    XoPreview->SetInQuickRep(qrMain);
    XoPreview->SetInCaption(QStringLiteral("墨川文章管理 II 打印"));
    XoPreview->SetInCopyRight(QStringLiteral("墨川软件"));
}

void TfrmFoliantaPrint::SetArticle(const QString &title, const QStringList &lines)
{
    // Only sets the two printables; nothing is laid out until the report is prepared.
    qrlTitle->Caption = title;
    qrtMemo->Lines = lines;
}

void TfrmFoliantaPrint::SetTabStopColumns(double columns)
{
    qrtMemo->TabStopColumns = columns;
}

void TfrmFoliantaPrint::ShowPreview()
{
    XoPreview->ShowPreview();
}
