#pragma once

#include <QString>

// Every line break in the form Windows programs write: CR LF stays, a lone
// CR or a lone LF becomes CR LF.
QString NormaliseLineBreaks(const QString &text);

// The whole content of a text file as an article's text: decoded like every
// text from Chinese Windows systems (DecodeAnsiText), line breaks
// normalised. Throws AppError when the file cannot be opened or read.
QString ImportTextFile(const QString &path);
