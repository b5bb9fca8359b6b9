#include "platform/db/TDataLinkFile.h"

#include "platform/error/AppError.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kHeader = QStringLiteral("[oledb]");
const QString kComment = QStringLiteral("; Everything after this line is an OLE DB initstring");

AppError Malformed(const QString &path)
{
    return AppError(QStringLiteral("%1 不是有效的数据连接文件。").arg(path));
}

} // namespace

QString TDataLinkFile::Read(const QString &path)
{
    const auto cannotRead = [&path](const QString &reason) {
        return AppError(QStringLiteral("不能读取数据连接文件 %1：%2").arg(path, reason));
    };
    // Only a regular file of a data link's size is read: a device such as
    // /dev/zero would be read forever, and opening a FIFO would wait for a
    // writer, so the file is opened without waiting and looked at first.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw cannotRead(qt_error_string(errno));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw cannotRead(file.errorString());
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        throw cannotRead(qt_error_string(errno));
    if (!S_ISREG(info.st_mode))
        throw cannotRead(QStringLiteral("不是普通文件"));
    if (info.st_size > MaxSize)
        throw cannotRead(QStringLiteral("大于 %1 字节").arg(MaxSize));
    const QByteArray bytes = file.read(MaxSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw cannotRead(file.errorString());
    if (bytes.size() > MaxSize)
        throw cannotRead(QStringLiteral("大于 %1 字节").arg(MaxSize));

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
    const QString text = kHeader + QStringLiteral("\r\n") + kComment + QStringLiteral("\r\n") + connectionString
                         + QStringLiteral("\r\n");
    QStringEncoder encode(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = encode(text);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("不能写入数据连接文件 %1：%2").arg(path, file.errorString()));
}
