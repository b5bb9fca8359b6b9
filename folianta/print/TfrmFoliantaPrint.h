#pragma once

#include <QObject>
#include <QStringList>

class QWidget;
class TQRBand;
class TQRLabel;
class TQRRichText;
class TQRShape;
class TQRSysData;
class TQuickRep;
class TXoPreview;

// The article print report: an A4 page with the title, the date and time
// and a rule at the top, the article's text, and a rule, the page number
// and the maker's notice at the bottom; and the preview bound to it. It is
// never shown itself: the preview command fills the title and the lines and
// runs XoPreview.
class TfrmFoliantaPrint : public QObject
{
    Q_OBJECT
public:
    explicit TfrmFoliantaPrint(QWidget *owner);

    // The article to print: its title, and its text as the lines the reading
    // pane shows, each printed as a line of its own.
    void SetArticle(const QString &title, const QStringList &lines);
    // The text's tab stops, in widths of the digit 0.
    void SetTabStopColumns(double columns);
    // Prepares the report and shows the preview window modally.
    void ShowPreview();
    // The report, for laying the article out and printing it without the
    // preview window.
    TQuickRep *Report() const { return qrMain; }

private:
    TQuickRep *qrMain;
    TQRBand *qrbTitle;
    TQRLabel *qrlTitle;
    TQRSysData *QRSysData2;
    TQRShape *QRShape2;
    TQRBand *qrbDetail;
    TQRRichText *qrtMemo;
    TQRBand *qrbFoot;
    TQRShape *QRShape1;
    TQRLabel *QRLabel1;
    TQRSysData *QRSysData1;
    TQRLabel *QRLabel2;
    TQRLabel *QRLabel3;
    TXoPreview *XoPreview;
};
