#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class TSpinEdit;

// The page-range dialog: from-page, to-page and copies, and two buttons
// that close it with a result. The caller sets the bounds and starting
// values and reads the three values after "打印".
class TfrmSelPage : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSelPage(QWidget *parent = nullptr);

    // Bounds the from-page and to-page fields by pageCount, and their length
    // by its decimal digits, and presets them to shown and pageCount.
    void SetPageRange(int pageCount, int shown);
    // The values confirmed with "打印".
    int FirstPage() const;
    int LastPage() const;
    int Copies() const;

protected:
    // Neither button answers to Enter or Esc.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *Panel2;
    QFrame *Panel1;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    TSpinEdit *seBegin;
    TSpinEdit *seEnd;
    TSpinEdit *seCopy;
    QPushButton *Button1;
    QPushButton *Button2;
};
