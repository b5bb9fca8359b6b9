#pragma once

#include <QString>

// Makes a new article database: the tables TMYGROUP and TMYBOOK, optionally
// with a small sample collection. An existing file is never touched.
class TDatabaseMaker
{
public:
    // Throws AppError when the file exists or cannot be written.
    static void Create(const QString &path, bool withSample);
};
