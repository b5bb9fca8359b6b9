#include "platform/text/AnsiText.h"

#include "platform/error/AppError.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {

// The bytes after the mark: a second U+FEFF there is a character of the
// text (Qt's decoder would drop it as another mark).
QString decodeUnicode(QStringConverter::Encoding encoding, QByteArrayView bytes, bool &valid)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // A UTF-16 text cut in the middle of a unit is no error to the decoder.
    const bool whole = encoding == QStringConverter::Utf8 || bytes.size() % 2 == 0;
    valid = whole && !decoder.hasError();
    return text;
}

// GB18030 through iconv. A byte that starts no valid sequence becomes
// U+FFFD and decoding goes on with the next byte, so one damaged character
// never costs the rest of the text.
QString decodeGb18030(const QByteArray &bytes, bool &valid)
{
    valid = true;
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
            valid = false;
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
    return DecodeAnsiText(bytes, nullptr);
}

QString DecodeAnsiText(const QByteArray &bytes, bool *valid)
{
    bool clean = true;
    const QByteArrayView view(bytes);
    QString text;
    if (view.startsWith("\xEF\xBB\xBF")) {
        text = decodeUnicode(QStringConverter::Utf8, view.sliced(3), clean);
    } else if (view.startsWith("\xFF\xFE")) {
        text = decodeUnicode(QStringConverter::Utf16LE, view.sliced(2), clean);
    } else if (view.startsWith("\xFE\xFF")) {
        text = decodeUnicode(QStringConverter::Utf16BE, view.sliced(2), clean);
    } else {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8.decode(view);
        if (utf8.hasError())
            text = decodeGb18030(bytes, clean);
    }
    if (valid)
        *valid = clean;
    return text;
}
