// The updater's address helpers on any text: each piece is taken from its
// own stretch of the address, so what the pieces say of each other holds
// whatever the address is.
#include "FuzzCheck.h"
#include "renova/RenovaCommU.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString url = QString::fromUtf8(Bytes(data, size));

    const QString slashed = AddUrlSlash(url);
    FUZZ_CHECK(url.isEmpty() ? slashed.isEmpty() : slashed.endsWith(u'/'));
    FUZZ_CHECK(slashed.startsWith(url) && slashed.size() - url.size() <= 1);
    FUZZ_CHECK(AddUrlSlash(slashed) == slashed);

    FUZZ_CHECK(IsHttpUrl(url) == !url.startsWith(QStringLiteral("ftp"), Qt::CaseInsensitive));

    const QString last = UrlLastSegment(url);
    FUZZ_CHECK(!last.contains(u'/') && url.endsWith(last));

    const QString user = UrlUserName(url);
    const QString password = UrlPassword(url);
    FUZZ_CHECK(!user.contains(u':') && !user.contains(u'@') && !password.contains(u'@'));
    if (!password.isEmpty())
        FUZZ_CHECK(url.mid(6).startsWith(user + u':' + password + u'@'));

    const QString port = UrlPort(url);
    const QString directory = UrlDirectory(url);
    const QString fileName = UrlFileName(url);
    FUZZ_CHECK(directory.isEmpty() || directory.endsWith(u'/'));
    FUZZ_CHECK(!directory.contains(u':') && !fileName.contains(u':') && !fileName.contains(u'/'));
    FUZZ_CHECK(url.contains(directory + fileName));
    FUZZ_CHECK(port == QLatin1String("21") || url.endsWith(u':' + port));
    return 0;
}
