/*
 * Builds the fixed-size page-range dialog in code: a heading strip, a sunken panel with three spin
 * fields set inside sentence labels, and two buttons wired to accept and reject. The caller runs
 * SetPageRange before exec and reads FirstPage, LastPage and Copies after an accepted result.
 * Enter and Esc are swallowed, so only the buttons or the title bar's close button end the dialog.
 */
#include "folianta/print/TfrmSelPage.h"

#include "platform/ui/DesignFont.h"
#include "platform/ui/TSpinEdit.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel *MakeLabel(const char *name, const char *caption, QWidget *parent, int x, int y)
{
    auto *label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->adjustSize();
    label->move(x, y);
    return label;
}

// Every field starts at 1 with bounds of 1 to 99999999. SetPageRange later narrows the two page
// fields, while the copies field keeps these bounds.
TSpinEdit *MakeSpin(const char *name, QWidget *parent, const QRect &geometry)
{
    auto *spin = new TSpinEdit(QString::fromLatin1(name), parent);
    spin->SetMinValue(1);
    spin->SetMaxValue(99999999);
    spin->SetValue(1);
    spin->setGeometry(geometry);
    return spin;
}

QPushButton *MakeButton(const char *name, const char *caption, QWidget *parent, const QRect &geometry)
{
    auto *button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // No button is default or auto-default, so Enter never presses one; keyPressEvent also
    // swallows Enter itself.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setGeometry(geometry);
    return button;
}

} // namespace

TfrmSelPage::TfrmSelPage(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelPage"));
    setWindowTitle(QStringLiteral("选页打印"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(DesignFont(QStringLiteral("宋体"), 12));
    // The heading strip's 27 plus the panel's 121 below it give the height of 148. The buttons sit
    // to the right of the panel's 226 width.
    setFixedSize(327, 148);

    Panel2 = new QLabel(QStringLiteral("选择打印"), this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFont(DesignFont(QStringLiteral("宋体"), 15));
    Panel2->setStyleSheet(QStringLiteral("color: black"));
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setGeometry(0, 0, 327, 27);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setGeometry(0, 27, 226, 121);

    Label1 = MakeLabel("Label1", "从第", Panel1, 10, 36);
    seBegin = MakeSpin("seBegin", Panel1, QRect(36, 32, 58, 22));
    Label2 = MakeLabel("Label2", "页,到第", Panel1, 98, 36);
    seEnd = MakeSpin("seEnd", Panel1, QRect(140, 32, 58, 22));
    Label3 = MakeLabel("Label3", "页", Panel1, 202, 36);
    Label4 = MakeLabel("Label4", "每页打印", Panel1, 10, 78);
    seCopy = MakeSpin("seCopy", Panel1, QRect(62, 74, 80, 22));
    Label5 = MakeLabel("Label5", "份", Panel1, 146, 78);
    // The labels around the fields make sentences; the fields' names say
    // what each number is.
    seBegin->setAccessibleName(QStringLiteral("起始页"));
    seEnd->setAccessibleName(QStringLiteral("结束页"));
    seCopy->setAccessibleName(QStringLiteral("每页打印份数"));

    Button1 = MakeButton("Button1", "打印", this, QRect(240, 50, 75, 25));
    Button2 = MakeButton("Button2", "取消", this, QRect(240, 94, 75, 25));
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(seBegin, seEnd);
    setTabOrder(seEnd, seCopy);
    setTabOrder(seCopy, Button1);
    setTabOrder(Button1, Button2);
    seBegin->setFocus();
}

void TfrmSelPage::SetPageRange(int pageCount, int shown)
{
    seBegin->SetMaxValue(pageCount);
    seEnd->SetMaxValue(pageCount);
    seBegin->SetValue(shown);
    seEnd->SetValue(pageCount);
    // The decimal digit count of pageCount limits what can be typed: 123 pages give a maximum
    // length of 3.
    const int digits = int(QString::number(pageCount).size());
    seBegin->SetMaxLength(digits);
    seEnd->SetMaxLength(digits);
}

int TfrmSelPage::FirstPage() const
{
    return seBegin->Value();
}

int TfrmSelPage::LastPage() const
{
    return seEnd->Value();
}

int TfrmSelPage::Copies() const
{
    return seCopy->Value();
}

void TfrmSelPage::keyPressEvent(QKeyEvent *event)
{
    // QDialog rejects on Esc and presses the default button on Enter; accepting the event here
    // stops both.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
