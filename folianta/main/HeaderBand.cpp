/*
 * Makes the white, fixed-height header panel with its 32 x 32 standard picture and sets no layout,
 * so each dialog arranges its own texts on it.
 */
#include "folianta/main/HeaderBand.h"

#include <QLabel>
#include <QWidget>

THeaderBand MakeHeaderBand(QWidget *dialog, int height, QStyle::StandardPixmap picture)
{
    auto *panel = new QWidget(dialog);
    panel->setObjectName(QStringLiteral("Panel2"));
    panel->setFixedHeight(height);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    // The picture is a child of the panel but is not placed; the dialog's own layout positions it.
    auto *image = new QLabel(panel);
    image->setObjectName(QStringLiteral("Image1"));
    image->setFixedSize(32, 32);
    image->setPixmap(dialog->style()->standardIcon(picture).pixmap(32, 32));
    return {panel, image};
}
