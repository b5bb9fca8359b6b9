#pragma once

#include <QFont>
#include <QList>
#include <QString>

// One line of text as the report prints it, with its natural width in dots.
struct TQRTextLine {
    QString text;
    qreal width = 0;
};

// The lines of text in font, broken by Qt's text layout to fit width dots
// (at word boundaries where it can, anywhere else where it must). A width
// of 0 or less keeps the text on one line. An empty text is one empty line.
// A tab moves on to the next multiple of tabStop dots (Qt's default stops
// when tabStop is 0 or less).
QList<TQRTextLine> BreakText(const QString &text, const QFont &font, qreal width, qreal tabStop = 0);
