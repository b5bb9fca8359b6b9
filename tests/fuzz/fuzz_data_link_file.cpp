// The .udl reader: any file either is refused with AppError or gives a
// connection string that, written to a data link of our own and read back,
// stays the same.
#include "FuzzCheck.h"
#include "platform/db/TDataLinkFile.h"
#include "platform/error/AppError.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    static const QString input = folder.filePath(QStringLiteral("input.udl"));
    static const QString output = folder.filePath(QStringLiteral("output.udl"));
    FUZZ_CHECK(folder.isValid());
    {
        QFile file(input);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(Bytes(data, size)) == qint64(size));
    }
    QString connectionString;
    try {
        connectionString = TDataLinkFile::Read(input);
    } catch (const AppError &) {
        return 0;
    }
    // Only UTF-16LE with its byte-order mark, of a data link's size, is read.
    FUZZ_CHECK(size >= 2 && data[0] == 0xFF && data[1] == 0xFE && size % 2 == 0);
    FUZZ_CHECK(size <= size_t(TDataLinkFile::MaxSize));
    FUZZ_CHECK(!connectionString.isEmpty());
    FUZZ_CHECK(!connectionString.contains(u'\n'));
    FUZZ_CHECK(connectionString == connectionString.trimmed());
    TDataLinkFile::Write(output, connectionString);
    FUZZ_CHECK(TDataLinkFile::Read(output) == connectionString);
    return 0;
}
