#pragma once

#include <QStyle>

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// The bands the dialogs share.

// The white band at the top, named "Panel2", with its 32 x 32 picture
// "Image1". Given a hint, the band shows the picture at the left and the
// hint "Label1" at the right; without one, the dialog lays out its own
// texts on it.
struct THeaderBand {
    QWidget *panel;
    QLabel *image;
    QLabel *hint; // null without a hint
};

THeaderBand MakeHeaderBand(QWidget *dialog, int height, QStyle::StandardPixmap picture,
                           const QString &hint = QString());

// The line "Bevel1" and below it the band "Panel3" with "btnOk" (the
// default button) and "btnCancel" at the right, both added to layout.
struct TButtonBand {
    QFrame *bevel;
    QWidget *panel;
    QPushButton *ok;
    QPushButton *cancel;
};

TButtonBand AddButtonBand(QWidget *dialog, QBoxLayout *layout, int height, bool withPictures);
