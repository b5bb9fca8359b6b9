// The updater's INI reader: the first line of the input names a section,
// the second a key, the rest is the INI text. A value is what follows the
// key's "=" on one line of that text, so it never holds a line break or a
// NUL, and the text rebuilt from the section, key and value reads it back.
#include "FuzzCheck.h"
#include "renova/TIniText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(Bytes(data, size));
    const qsizetype first = input.indexOf(u'\n');
    const qsizetype second = first < 0 ? -1 : input.indexOf(u'\n', first + 1);
    if (second < 0)
        return 0;
    const QString section = input.left(first);
    const QString key = input.mid(first + 1, second - first - 1);
    const QString text = input.mid(second + 1);

    const TIniText ini(text);
    const QString value = ini.ReadString(section, key);
    FUZZ_CHECK(!value.contains(u'\r') && !value.contains(u'\n') && !value.contains(QChar(0)));
    FUZZ_CHECK(text.contains(u'=') || value.isEmpty());

    // Names and keys that a line can hold, as a list's writer would write them.
    const bool writable = !section.contains(u'\r') && !section.contains(QChar(0)) && !section.contains(u'=')
                          && !key.contains(u'\r') && !key.contains(QChar(0)) && !key.contains(u'=')
                          && !key.startsWith(u';') && !key.startsWith(u'[') && !key.isEmpty();
    if (writable && !value.isEmpty()) {
        const TIniText rebuilt(u'[' + section + QStringLiteral("]\r") + key + u'=' + value + u'\r');
        FUZZ_CHECK(rebuilt.ReadString(section, key) == value);
    }
    return 0;
}
