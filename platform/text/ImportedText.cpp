/*
 * ImportTextFile reads the whole file, decodes it with DecodeAnsiText and converts every line
 * break to CR LF; HoldsBinaryControls scans decoded text for control characters.
 */
#include "platform/text/ImportedText.h"

#include "platform/error/AppError.h"
#include "platform/text/AnsiText.h"

#include <QFile>

QString NormaliseLineBreaks(const QString &text)
{
    QString result;
    // The extra sixteenth is room for LFs that gain a CR.
    result.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // CR LF is copied once and its LF skipped: "a\r\nb" stays, "a\rb" and "a\nb" become
        // "a\r\nb".
        if (c == u'\r') {
            result.append(QLatin1String("\r\n"));
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            result.append(QLatin1String("\r\n"));
        } else {
            result.append(c);
        }
    }
    return result;
}

QString ImportTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open \"%1\": %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // Checked after readAll so that a failed read is not taken for an empty file.
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString()));
    return NormaliseLineBreaks(DecodeAnsiText(bytes));
}

bool HoldsBinaryControls(const QString &text)
{
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20 && code != u'\t' && code != u'\n' && code != 0x0B && code != 0x0C && code != u'\r'
            && code != 0x1A && code != 0x1B)
            return true;
    }
    return false;
}
