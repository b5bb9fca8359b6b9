#pragma once

#include <QStyle>

class QLabel;
class QWidget;

// The white band at the top of the dialogs, named "Panel2", with its
// 32 x 32 picture "Image1"; each dialog lays out its texts on it.
struct THeaderBand {
    QWidget *panel;
    QLabel *image;
};

THeaderBand MakeHeaderBand(QWidget *dialog, int height, QStyle::StandardPixmap picture);
