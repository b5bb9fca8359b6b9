#pragma once

#include <QString>

// Data-link files (.udl): UTF-16LE with byte-order mark, an "[oledb]" line,
// a comment line, then the connection string.
class TDataLinkFile
{
public:
    // The connection string inside the file. Throws AppError when the file
    // is missing, unreadable, empty or malformed.
    static QString Read(const QString &path);
    static void Write(const QString &path, const QString &connectionString);
};
