#include "platform/report/PdfToUnicode.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <QTextLayout>

namespace {

// The characters Qt may look a glyph up by: the basic plane without the
// surrogates, which stand for no character alone.
bool Mappable(char16_t code)
{
    return code < 0xD800 || code > 0xDFFF;
}

// The fonts that show text in font: the font itself and those Qt falls
// back to for characters it lacks.
QList<QRawFont> FontsOf(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<QRawFont> fonts;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        if (!fonts.contains(run.rawFont()))
            fonts.append(run.rawFont());
    }
    return fonts;
}

void AddFixes(const QRawFont &font, const QSet<char16_t> &drawn, QHash<char16_t, char16_t> &fixes)
{
    // The glyph of every character, as Qt's PDF writer looks them up.
    QList<QChar> all(0x10000);
    for (int code = 0; code < 0x10000; ++code)
        all[code] = QChar(Mappable(char16_t(code)) ? char16_t(code) : 0);
    QList<quint32> glyphs(0x10000);
    int count = int(glyphs.size());
    if (!font.glyphIndexesForChars(all.constData(), int(all.size()), glyphs.data(), &count) || count != 0x10000)
        return;
    QHash<quint32, char16_t> lowest;
    for (int code = 0x10000 - 1; code >= 0; --code) {
        if (glyphs[code] != 0 && Mappable(char16_t(code)))
            lowest.insert(glyphs[code], char16_t(code));
    }
    for (const char16_t code : drawn) {
        const quint32 glyph = glyphs[code];
        if (glyph == 0)
            continue;
        const char16_t shown = lowest.value(glyph, code);
        if (shown != code && !drawn.contains(shown))
            fixes.insert(shown, code);
    }
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Rewrites the four-digit hex code at pos (just after its "<") in place.
void MendCode(QByteArray &pdf, qsizetype pos, const QHash<char16_t, char16_t> &fixes)
{
    if (pos + 4 >= pdf.size() || pdf.at(pos + 4) != '>')
        return;
    int code = 0;
    for (qsizetype i = pos; i < pos + 4; ++i) {
        const int digit = HexValue(pdf.at(i));
        if (digit < 0)
            return;
        code = code * 16 + digit;
    }
    const auto fix = fixes.constFind(char16_t(code));
    if (fix == fixes.constEnd())
        return;
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 4; ++i)
        pdf[pos + i] = digits[(*fix >> (4 * (3 - i))) & 0xF];
}

// One line of a bfrange block, from start to end: "<first> <last> <code>"
// or "<first> <last> [<code> ...]". A single code stands for a run of
// consecutive characters unless first and last are one glyph; only then
// can it be mended on its own.
void MendRangeLine(QByteArray &pdf, qsizetype start, qsizetype end, const QHash<char16_t, char16_t> &fixes)
{
    QList<qsizetype> codes;
    bool array = false;
    for (qsizetype i = start; i < end; ++i) {
        if (pdf.at(i) == '[')
            array = true;
        else if (pdf.at(i) == '<')
            codes.append(i + 1);
    }
    if (codes.size() < 3)
        return;
    if (array) {
        for (qsizetype i = 2; i < codes.size(); ++i)
            MendCode(pdf, codes[i], fixes);
    } else if (pdf.mid(codes[0], 4) == pdf.mid(codes[1], 4)) {
        MendCode(pdf, codes[2], fixes);
    }
}

} // namespace

QHash<char16_t, char16_t> SharedGlyphFixes(const QFont &font, const QString &text)
{
    // Control characters (a tab) are laid out, not drawn.
    QSet<char16_t> drawn;
    QString distinct;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && Mappable(c.unicode()) && !drawn.contains(c.unicode())) {
            drawn.insert(c.unicode());
            distinct.append(c);
        }
    }
    QHash<char16_t, char16_t> fixes;
    if (distinct.isEmpty())
        return fixes;
    for (const QRawFont &raw : FontsOf(font, distinct))
        AddFixes(raw, drawn, fixes);
    return fixes;
}

void RepairPdfToUnicode(QByteArray &pdf, const QHash<char16_t, char16_t> &fixes)
{
    if (fixes.isEmpty())
        return;
    static const QByteArray cmapStart = QByteArrayLiteral("/CIDInit /ProcSet findresource begin");
    static const QByteArray blockStart = QByteArrayLiteral("beginbfrange\n");
    static const QByteArray blockEnd = QByteArrayLiteral("endbfrange");
    static const QByteArray cmapEnd = QByteArrayLiteral("endcmap");
    for (qsizetype at = pdf.indexOf(cmapStart); at >= 0; at = pdf.indexOf(cmapStart, at)) {
        const qsizetype end = pdf.indexOf(cmapEnd, at);
        if (end < 0)
            return;
        for (qsizetype block = pdf.indexOf(blockStart, at); block >= 0 && block < end;
             block = pdf.indexOf(blockStart, block)) {
            qsizetype line = block + blockStart.size();
            const qsizetype blockStop = pdf.indexOf(blockEnd, line);
            if (blockStop < 0 || blockStop > end)
                break;
            while (line < blockStop) {
                qsizetype lineEnd = pdf.indexOf('\n', line);
                if (lineEnd < 0 || lineEnd > blockStop)
                    lineEnd = blockStop;
                MendRangeLine(pdf, line, lineEnd, fixes);
                line = lineEnd + 1;
            }
            block = blockStop;
        }
        at = end;
    }
}
