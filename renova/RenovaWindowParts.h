#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QWidget;

// Small parts the updater's two windows are built of, each with its object name.

QLabel *MakeNamedLabel(const QString &name, const QString &text, QWidget *parent);
// A 2-pixel sunken line, across (HLine) or upright (VLine).
QFrame *MakeBevel(const QString &name, QFrame::Shape shape, QWidget *parent);
// The white header band of the given height.
QWidget *MakeHeaderPanel(const QString &name, int height, QWidget *parent);
