#include "platform/db/TDataLinkFile.h"

#include "platform/error/AppError.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const QString kHeader = QStringLiteral("[oledb]");
const QString kComment = QStringLiteral("; Everything after this line is an OLE DB initstring");

AppError Malformed(const QString &path)
{
    return AppError(QStringLiteral("Not a valid data link file: %1").arg(path));
}

} // namespace

QString TDataLinkFile::Read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read the data link file %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read the data link file %1: %2").arg(path, file.errorString()));

    // The format is always UTF-16LE, marked by its byte-order mark.
    if (bytes.size() < 2 || static_cast<uchar>(bytes[0]) != 0xFF || static_cast<uchar>(bytes[1]) != 0xFE
        || bytes.size() % 2 != 0)
        throw Malformed(path);
    QStringDecoder decode(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    const QString text = decode(bytes.mid(2));
    if (decode.hasError())
        throw Malformed(path);

    const QStringList lines = text.split(u'\n');
    bool headerSeen = false;
    for (QString line : lines) {
        line = line.trimmed(); // also drops the CR of CRLF line ends
        if (line.isEmpty())
            continue;
        if (!headerSeen) {
            if (line.compare(kHeader, Qt::CaseInsensitive) != 0)
                throw Malformed(path);
            headerSeen = true;
            continue;
        }
        if (line.startsWith(u';'))
            continue; // comment
        return line;
    }
    throw Malformed(path);
}

void TDataLinkFile::Write(const QString &path, const QString &connectionString)
{
    const QString text = kHeader + QStringLiteral("\r\n") + kComment + QStringLiteral("\r\n")
        + connectionString + QStringLiteral("\r\n");
    QStringEncoder encode(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = encode(text);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Cannot write the data link file %1: %2").arg(path, file.errorString()));
}
