#pragma once

#include <QString>

// The blank-text rule: a text is blank when nothing is left after removing
// leading and trailing characters with codes up to 32 (spaces and control
// characters).
QString TrimBlank(const QString &text);
bool IsBlankText(const QString &text);
