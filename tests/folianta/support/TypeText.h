#pragma once

#include <QString>

class QWidget;

// Types text into target as key events, one character at a time
// (QTest::keyClicks takes ASCII only).
void TypeText(QWidget *target, const QString &text);
