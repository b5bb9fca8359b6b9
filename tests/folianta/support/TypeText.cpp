/*
 * Focuses target, then clicks each character as a separate key event.
 */
#include "TypeText.h"

#include <QTest>
#include <QWidget>

void TypeText(QWidget *target, const QString &text)
{
    target->setFocus();
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
