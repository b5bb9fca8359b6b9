#pragma once

#include <QString>

// Ids travel as decimal text and go into SQL texts unquoted. The database
// file is outside input (an integer column of SQLite can hold any text), so
// an id is spliced only when it is a decimal integer; anything else throws
// AppError.
QString CheckedIdText(const QString &id);
