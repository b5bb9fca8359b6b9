#pragma once

#include <QRadioButton>
#include <QTest>

// A radio button takes a click on its circle or its text, not anywhere in
// its (wider) box.
inline void ClickRadio(QRadioButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}
