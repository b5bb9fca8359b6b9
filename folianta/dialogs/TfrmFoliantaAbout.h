#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The About box: the product's name, version and build, the maker with
// its web page and e-mail address as lines that open through the desktop,
// and its postal address.
class TfrmFoliantaAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFoliantaAbout(QWidget *owner);

    // The build text that follows the version line.
    static const QString BuildText;

    // The link targets: the web page's http URL and "mailto:" with the
    // e-mail address.
    static QString WebUrl();
    static QString MailUrl();

    void FormCreate();
    void Label4Click();
    void Label5Click();
    void sbExitClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *Panel3;
    QLabel *Image2;
    QLabel *Label8;
    QWidget *Panel5;
    QWidget *Panel4;
    QLabel *Image1;
    QLabel *Label1;
    QLabel *lbVer;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QLabel *Label6;
    QFrame *Bevel1;
    QWidget *Panel2;
    QLabel *Label7;
    QPushButton *sbExit;
};
