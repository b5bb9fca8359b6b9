#pragma once

#include <QString>

// The reading font as the settings keep it: character set number, colour
// (a signed 32-bit 0x00BBGGRR value; system colours are negative), size in
// points and face name.
struct TViewFont {
    int Charset = 1;
    qint32 Color = 0;
    int Size = 0;
    QString Name;
};
