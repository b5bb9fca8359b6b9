#pragma once

#include <QString>

// Every line break in the form Windows programs write: CR LF stays, a lone
// CR or a lone LF becomes CR LF.
QString NormaliseLineBreaks(const QString &text);

// The whole content of a text file as an article's text: decoded like every
// text from Chinese Windows systems (DecodeAnsiText), line breaks
// normalised. Throws AppError when the file cannot be opened or read.
QString ImportTextFile(const QString &path);

// Whether a text holds a control character that text files do not hold:
// NUL or another C0 control than tab, line feed, vertical tab, form feed,
// carriage return, Ctrl+Z and escape. Bytes that decode (DecodeAnsiText)
// to such a text, or only with sequences replaced, are taken for binary
// data, not for an article's text.
bool HoldsBinaryControls(const QString &text);
