#pragma once

#include <QString>

// Shows the connection dialog for current; the new connection string, or
// the empty text when the dialog was cancelled or nothing was changed.
QString SelectConnectionString(const QString &current);
