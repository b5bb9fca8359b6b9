#pragma once

#include <QString>

// A connection string may carry a password. In the stored form every
// password value is protected (TDataProtection) and marked; a stored string
// without a protected part is used unchanged.
QString ProtectConnectionSecrets(const QString &connectionString);
// Throws AppError when a protected part cannot be restored.
QString UnprotectConnectionSecrets(const QString &stored);
