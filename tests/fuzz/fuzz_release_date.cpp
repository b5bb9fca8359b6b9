// The dates of the updater: the 8-byte installed-version record (a little-
// endian double of days from 30 December 1899) and the release date text
// of the version list. Any 8 bytes read as a number of days; a whole number
// of days in QDate's range writes back to the same bytes; written dates
// keep their order; and any text either is a date or is refused.
#include "FuzzCheck.h"
#include "platform/error/AppError.h"
#include "renova/RenovaCommU.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

const QDate kOrigin(1899, 12, 30);

void CheckRecord(const QByteArray &bytes)
{
    const std::optional<double> days = RecordedDays(bytes);
    FUZZ_CHECK(days.has_value() == (bytes.size() == 8));
    if (!days || !std::isfinite(*days) || std::trunc(*days) != *days || std::abs(*days) > 1e9)
        return;
    const QDate date = kOrigin.addDays(static_cast<qint64>(*days));
    if (!date.isValid())
        return;
    // -0.0 is the same day as 0.0 but not the same bytes.
    if (*days == 0)
        FUZZ_CHECK(RecordedDays(RecordValue(date)) == 0.0);
    else
        FUZZ_CHECK(RecordValue(date) == bytes);
    FUZZ_CHECK(*RecordedDays(RecordValue(date.addDays(1))) > *days);
}

void CheckText(const QString &text)
{
    for (const QLocale &locale :
         {QLocale::c(), QLocale(QLocale::Chinese, QLocale::China), QLocale(QLocale::German, QLocale::Germany)}) {
        try {
            const QDate date = ParseReleaseDate(text, locale);
            FUZZ_CHECK(date.isValid());
            FUZZ_CHECK(*RecordedDays(RecordValue(date)) == double(kOrigin.daysTo(date)));
        } catch (const AppError &) {}
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Bytes(data, size);
    CheckRecord(bytes);
    if (size >= 4) {
        // The first four bytes as a day number: the date written the way
        // the lists write it reads back as itself.
        const qint32 day = qFromLittleEndian<qint32>(data);
        const QDate date = kOrigin.addDays(day % 3000000);
        if (date.isValid() && date.year() >= 1000 && date.year() <= 9999) {
            FUZZ_CHECK(ParseReleaseDate(date.toString(QStringLiteral("yyyy-M-d")), QLocale::c()) == date);
            FUZZ_CHECK(
                ParseReleaseDate(date.toString(QStringLiteral("yyyy/M/d")), QLocale(QLocale::Chinese, QLocale::China))
                == date);
        }
    }
    CheckText(QString::fromUtf8(bytes));
    return 0;
}
