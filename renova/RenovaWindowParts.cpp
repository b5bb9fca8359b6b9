/*
 * Builds the shared widgets of the updater's windows, giving each one the object name the caller
 * passes. AddHeaderBand combines a label and a bevel into the header and hands all four parts
 * back, so the caller can add its texts to the row.
 */
#include "renova/RenovaWindowParts.h"

#include <QBoxLayout>
#include <QLabel>

QLabel *MakeNamedLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QFrame *MakeBevel(const QString &name, QFrame::Shape shape, QWidget *parent)
{
    auto *bevel = new QFrame(parent);
    bevel->setObjectName(name);
    bevel->setFrameShape(shape);
    bevel->setFrameShadow(QFrame::Sunken);
    // Only the thin side is fixed, so the line still stretches along its layout.
    if (shape == QFrame::HLine)
        bevel->setFixedHeight(2);
    else
        bevel->setFixedWidth(2);
    return bevel;
}

TRenovaHeader AddHeaderBand(QWidget *window, QBoxLayout *layout, QStyle::StandardPixmap picture)
{
    auto *panel = new QWidget(window);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(41);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    // The palette colour together with autofill paints the band white whatever window colour the
    // style uses.
    panel->setPalette(white);
    QLabel *image = MakeNamedLabel(QStringLiteral("Image1"), QString(), panel);
    image->setFixedSize(32, 32);
    image->setPixmap(window->style()->standardIcon(picture).pixmap(32, 32));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 8, 2);
    row->addWidget(image);
    layout->addWidget(panel);
    QFrame *bevel = MakeBevel(QStringLiteral("Bevel1"), QFrame::HLine, window);
    layout->addWidget(bevel);
    return {panel, image, row, bevel};
}
