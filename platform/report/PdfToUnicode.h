#pragma once

#include <QByteArray>
#include <QHash>

class QFont;
class QString;

// Mending the character maps (ToUnicode) of a PDF that Qt's PDF writer
// made, so that its text can be searched and copied as it was printed.
//
// Qt writes each font's map by looking every glyph up in the font's own
// character map and taking the lowest character that shows it. Where a
// font shows several characters with one glyph, the lowest one wins even
// when another was printed: in the Noto CJK fonts 行 (U+884C) shares its
// glyph with the Kangxi radical ⾏ (U+2F8F), 用 with ⽤, 页 with ⻚, 户 with
// 戶, and the space with the tab.

// For text drawn in font (and the fonts Qt falls back to for it): each
// lower character that shares its glyph with a character of text, mapped
// to that character. A lower character that text holds too is left out:
// its glyph stands for both, and the map cannot tell them apart.
QHash<char16_t, char16_t> SharedGlyphFixes(const QFont &font, const QString &text);

// Replaces, in the maps of pdf, each character that fixes holds by its
// value. The entries keep their length, so the file's offsets stay as they
// are. Maps that Qt did not write uncompressed, as version 6.4 does, are
// left as they are; so are runs of consecutive characters, which Qt writes
// only for ten glyphs or more in a row.
void RepairPdfToUnicode(QByteArray &pdf, const QHash<char16_t, char16_t> &fixes);
