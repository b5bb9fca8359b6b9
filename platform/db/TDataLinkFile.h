#pragma once

#include <QString>
#include <QtGlobal>

// Data-link files (.udl): UTF-16LE with byte-order mark, an "[oledb]" line,
// a comment line, then the connection string.
class TDataLinkFile
{
public:
    // Larger files are no data links; they are not read.
    static constexpr qint64 MaxSize = 64 * 1024;

    // The connection string inside the file. Throws AppError when the file
    // is missing, unreadable, not a regular file (a device, a FIFO), larger
    // than MaxSize, empty or malformed.
    static QString Read(const QString &path);
    static void Write(const QString &path, const QString &connectionString);
};
