#pragma once

#include <QFont>
#include <QString>

// A font as the windows' design gives it: a face name and a character
// height in pixels.
QFont DesignFont(const QString &family, int pixels, bool bold = false);
