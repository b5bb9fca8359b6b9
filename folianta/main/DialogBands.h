#pragma once

#include <QStyle>

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// The bands the dialogs share.

// The white band at the top, named "Panel2", with its 32 x 32 picture
// "Image1"; each dialog lays out its texts on it.
struct THeaderBand {
    QWidget *panel;
    QLabel *image;
};

THeaderBand MakeHeaderBand(QWidget *dialog, int height, QStyle::StandardPixmap picture);

// The line "Bevel1" and below it the band "Panel3" with "btnOk" (the
// default button) and "btnCancel" at the right, both added to layout.
struct TButtonBand {
    QFrame *bevel;
    QWidget *panel;
    QPushButton *ok;
    QPushButton *cancel;
};

TButtonBand AddButtonBand(QWidget *dialog, QBoxLayout *layout, int height, bool withPictures);
