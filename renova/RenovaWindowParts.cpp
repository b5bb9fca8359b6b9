#include "renova/RenovaWindowParts.h"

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
    if (shape == QFrame::HLine)
        bevel->setFixedHeight(2);
    else
        bevel->setFixedWidth(2);
    return bevel;
}

QWidget *MakeHeaderPanel(const QString &name, int height, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setFixedHeight(height);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    return panel;
}
