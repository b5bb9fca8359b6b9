#pragma once

#include <QFrame>
#include <QString>
#include <QStyle>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QWidget;

// Small parts the updater's two windows are built of, each with its object name.

QLabel *MakeNamedLabel(const QString &name, const QString &text, QWidget *parent);
// A 2-pixel sunken line, across (HLine) or upright (VLine).
QFrame *MakeBevel(const QString &name, QFrame::Shape shape, QWidget *parent);

// The white header band "Panel1" at the top of both windows, 41 pixels
// high, with the 32 x 32 picture "Image1" at the left of its row, and the
// line "Bevel1" under it; both are added to layout. The window puts its own
// texts into the row after the picture.
struct TRenovaHeader {
    QWidget *panel;
    QLabel *image;
    QHBoxLayout *row;
    QFrame *bevel;
};

TRenovaHeader AddHeaderBand(QWidget *window, QBoxLayout *layout, QStyle::StandardPixmap picture);
