// The code-page decoders of imported files and downloaded lists: any bytes
// decode (a byte-order mark, else UTF-8, else GB18030); the text decoded,
// written again as UTF-8 or UTF-16 with its mark or as GB18030, decodes to
// itself; and line breaks come out in the CR LF form only, each break of
// the input kept as one.
#include "FuzzCheck.h"
#include "platform/text/AnsiText.h"
#include "platform/text/ImportedText.h"

#include <QStringEncoder>

#include <cerrno>
#include <iconv.h>
#include <optional>

namespace {

// The text in GB18030; none for the few private-use characters that
// glibc's GB18030 has no bytes for.
std::optional<QByteArray> EncodeGb18030(const QString &text)
{
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1));
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 16, '\0');
    char *inPtr = in.data();
    char *outPtr = out.data();
    size_t inLeft = static_cast<size_t>(in.size());
    size_t outLeft = static_cast<size_t>(out.size());
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        return std::nullopt;
    out.truncate(outPtr - out.data());
    return out;
}

bool StartsWithMark(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

// Every line break as one LF.
QString PlainBreaks(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Bytes(data, size);
    const QString text = DecodeAnsiText(bytes);
    if (!StartsWithMark(bytes)) {
        FUZZ_CHECK(bytes.isEmpty() == text.isEmpty());
        if (IsUtf8(bytes))
            FUZZ_CHECK(text.toUtf8() == bytes);
    }

    if (text.isValidUtf16()) {
        FUZZ_CHECK(DecodeAnsiText("\xEF\xBB\xBF" + text.toUtf8()) == text);
        QStringEncoder utf16le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        FUZZ_CHECK(DecodeAnsiText(utf16le.encode(text)) == text);
        QStringEncoder utf16be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
        FUZZ_CHECK(DecodeAnsiText(utf16be.encode(text)) == text);
        // GB18030 that happens to be valid UTF-8 or to begin like a mark is
        // read as such, as any reader without the code page would.
        const std::optional<QByteArray> gb = EncodeGb18030(text);
        if (gb && !StartsWithMark(*gb) && !IsUtf8(*gb))
            FUZZ_CHECK(DecodeAnsiText(*gb) == (text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text));
    }

    const QString normal = NormaliseLineBreaks(text);
    FUZZ_CHECK(NormaliseLineBreaks(normal) == normal);
    FUZZ_CHECK(PlainBreaks(normal) == PlainBreaks(text));
    FUZZ_CHECK(normal.count(u'\r') == normal.count(u'\n'));
    return 0;
}
