/*
 * Builds the two bands the dialogs share and returns their widgets, so each dialog can keep them
 * as its own named members. MakeHeaderBand makes a fixed-height white panel with a 32 x 32
 * standard picture, and lays out the picture and the hint itself only when it is given a hint.
 * AddButtonBand appends a sunken line and then the button panel to the caller's layout, in that
 * order.
 */
#include "folianta/main/DialogBands.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

THeaderBand MakeHeaderBand(QWidget *dialog, int height, QStyle::StandardPixmap picture, const QString &hint)
{
    auto *panel = new QWidget(dialog);
    panel->setObjectName(QStringLiteral("Panel2"));
    panel->setFixedHeight(height);
    // Auto-fill with a white window colour is what makes the band white, whatever the style's
    // background.
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    auto *image = new QLabel(panel);
    image->setObjectName(QStringLiteral("Image1"));
    image->setFixedSize(32, 32);
    image->setPixmap(dialog->style()->standardIcon(picture).pixmap(32, 32));
    // Without a hint the panel gets no layout, so the caller can install its own on it, since a
    // widget holds only one layout.
    if (hint.isEmpty())
        return {panel, image, nullptr};
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 2, 8, 2);
    auto *label = new QLabel(hint, panel);
    label->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(image);
    layout->addStretch();
    layout->addWidget(label);
    return {panel, image, label};
}

TButtonBand AddButtonBand(QWidget *dialog, QBoxLayout *layout, int height, bool withPictures)
{
    auto *bevel = new QFrame(dialog);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    // A fixed height of 2 keeps the line from growing when the vertical layout hands out spare
    // height.
    bevel->setFixedHeight(2);
    layout->addWidget(bevel);

    auto *panel = new QWidget(dialog);
    panel->setObjectName(QStringLiteral("Panel3"));
    panel->setFixedHeight(height);
    auto *buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(8, 4, 8, 5);
    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), panel);
    ok->setObjectName(QStringLiteral("btnOk"));
    // As the default button, OK is what Enter presses anywhere in the dialog.
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), panel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    if (withPictures) {
        ok->setIcon(dialog->style()->standardIcon(QStyle::SP_DialogOkButton));
        cancel->setIcon(dialog->style()->standardIcon(QStyle::SP_DialogCancelButton));
    }
    // The stretch before the buttons pushes OK and Cancel to the right edge.
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(panel);
    return {bevel, panel, ok, cancel};
}
