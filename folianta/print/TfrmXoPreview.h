#pragma once

#include <QDialog>

class QToolBar;
class QToolButton;
class TQRPreview;
class TQRPrinter;
class TStatusBar;

// The print preview window: paging, zoom, printer setup and the three ways
// of printing over the page view, with orientation, zoom, page and page
// count in the status bar. Every handler reads and writes the printer
// object of the report shown; the window keeps no copy of its settings.
class TfrmXoPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmXoPreview(QWidget *parent = nullptr);

    // Status panel 0: the notice text.
    void SetCopyRight(const QString &text);
    // The page view shows the prepared report's printer object at zoom 100.
    void ShowReport(TQRPrinter *printer);

    // Panels 8, 6, 4 and 2: page count, page shown, zoom, orientation.
    void ShowStatus();

    void FormShow();
    void tbFirstClick();
    void tbPrivClick();
    void tbNextClick();
    void tbLastClick();
    void tbWidthClick();
    void TbAllClick();
    void tbZoomClick();
    void tbSetupClick();
    void tbPrintClick();
    void tbCurrentClick();
    void tbSelClick();
    void tbCloseClick();
    void qvMainMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void qvMainPageAvailable(int pageNum);
    void qvMainProgressUpdate(int progress);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *CoolBar1;
    QToolBar *ToolBar1;
    QToolButton *tbFirst;
    QToolButton *tbPriv;
    QToolButton *tbNext;
    QToolButton *tbLast;
    QToolButton *tbWidth;
    QToolButton *TbAll;
    QToolButton *tbZoom;
    QToolButton *tbSetup;
    QToolButton *tbPrint;
    QToolButton *tbCurrent;
    QToolButton *tbSel;
    QToolButton *tbClose;
    TStatusBar *sbText;
    QWidget *Panel1;
    TQRPreview *qvMain;

    void BuildToolBar();
    void BuildStatusBar();
    // True to print: the printer object's printer is still installed, its
    // output is a file, or the user agrees to the default printer instead.
    bool ConfirmPrinter();
    // Prints the printer object's range; a failure is shown to the user.
    void PrintPages();
};
