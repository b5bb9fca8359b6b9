#include "platform/text/AnsiText.h"

#include "platform/error/AppError.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {

// The bytes after the mark: a second U+FEFF there is a character of the
// text (Qt's decoder would drop it as another mark).
QString decodeUnicode(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// GB18030 through iconv. A byte that starts no valid sequence becomes
// U+FFFD and decoding goes on with the next byte, so one damaged character
// never costs the rest of the text.
QString decodeGb18030(const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw AppError(QStringLiteral("The GB18030 code page is not available (iconv)."));

    static const char replacement[] = "\xEF\xBF\xBD";
    QByteArray out;
    char chunk[4096];
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char *outPtr = chunk;
        size_t outLeft = sizeof chunk;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const int err = errno;
        out.append(chunk, static_cast<qsizetype>(outPtr - chunk));
        if (rc != static_cast<size_t>(-1))
            break;
        if (err == EILSEQ || err == EINVAL) {
            // EINVAL: a sequence cut off by the end of the input.
            out.append(replacement);
            ++in;
            --inLeft;
        } else if (err != E2BIG) {
            break;
        }
    }
    iconv_close(cd);
    // fromUtf8 drops U+FEFF at the start: GB18030's own mark.
    return QString::fromUtf8(out);
}

} // namespace

QString DecodeAnsiText(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        return decodeUnicode(QStringConverter::Utf8, view.sliced(3));
    if (view.startsWith("\xFF\xFE"))
        return decodeUnicode(QStringConverter::Utf16LE, view.sliced(2));
    if (view.startsWith("\xFE\xFF"))
        return decodeUnicode(QStringConverter::Utf16BE, view.sliced(2));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(view);
    return utf8.hasError() ? decodeGb18030(bytes) : text;
}
