#pragma once

#include <QString>

// A connection string may carry a password. In the stored form every
// password value is protected (TDataProtection) and marked; a stored string
// without a protected part is used unchanged.
QString ProtectConnectionSecrets(const QString &connectionString);
// Throws AppError when a protected part cannot be restored.
QString UnprotectConnectionSecrets(const QString &stored);
// The connection string as a log line may show it: every password value
// masked; text that does not parse and may hold a password is left out.
QString MaskConnectionSecrets(const QString &connectionString);
