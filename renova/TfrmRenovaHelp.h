#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QStatusBar;
class QToolButton;

// The updater's help window: how to use the wizard, its maker, version
// and web site. Shown modally from the wizard's help link.
class TfrmRenovaHelp : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRenovaHelp(QWidget *owner);

    void SpeedButton1Click();
    void lbUrlClick();

private:
    QWidget *Panel1;
    QLabel *Image1;
    QLabel *Label1;
    QFrame *Bevel1;
    QPlainTextEdit *Memo1;
    QFrame *Bevel2;
    QWidget *Panel2;
    QLabel *Image2;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *lbUrl;
    QToolButton *SpeedButton1;
    QStatusBar *StatusBar1;
};
