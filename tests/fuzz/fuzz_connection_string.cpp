// The connection-string parser: any text either is refused with AppError
// or parses to pairs that its own text form gives back unchanged.
#include "FuzzCheck.h"
#include "platform/db/TConnectionString.h"
#include "platform/error/AppError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(Bytes(data, size));
    TConnectionString parsed;
    try {
        parsed = TConnectionString::Parse(text);
    } catch (const AppError &) {
        return 0;
    }
    for (const auto &[key, value] : parsed.Pairs()) {
        FUZZ_CHECK(!key.isEmpty());
        FUZZ_CHECK(parsed.Value(key) == value);
    }
    const QString written = parsed.ToString();
    const TConnectionString again = TConnectionString::Parse(written);
    FUZZ_CHECK(again.Pairs() == parsed.Pairs());
    FUZZ_CHECK(again.ToString() == written);
    return 0;
}
