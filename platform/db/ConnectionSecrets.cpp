/*
 * Converts connection strings among three forms: a stored form where password values are protected
 * by TDataProtection, a usable form, and a masked form for logs. Each function parses the string
 * with TConnectionString and rewrites the matching values through SetValue. Protecting and
 * unprotecting return the input untouched when no value changed.
 */
#include "platform/db/ConnectionSecrets.h"

#include "platform/db/TConnectionString.h"
#include "platform/error/AppError.h"
#include "platform/protect/TDataProtection.h"

namespace {

// Trims and lowers the key, then accepts exactly "pwd" or any key containing "password": " User
// Password " matches, but "PwdHint" does not.
bool isSecretKey(const QString &key)
{
    const QString k = key.trimmed().toLower();
    return k == QLatin1String("pwd") || k.contains(QLatin1String("password"));
}

// Checks the raw unparsed text, so any occurrence in any letter case counts as a possible
// password, even inside a value.
bool mentionsSecret(const QString &text)
{
    return text.contains(QLatin1String("password"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("pwd"), Qt::CaseInsensitive);
}

} // namespace

QString ProtectConnectionSecrets(const QString &connectionString)
{
    TConnectionString parsed;
    try {
        parsed = TConnectionString::Parse(connectionString);
    } catch (const AppError &) {
        // Text that does not parse is kept as it is, unless it may hold a
        // password: then the whole text is protected.
        return mentionsSecret(connectionString) ? TDataProtection().Protect(connectionString) : connectionString;
    }
    bool changed = false;
    const auto pairs = parsed.Pairs();
    for (const auto &[key, value] : pairs) {
        // Already protected values are skipped, so protecting a stored string a second time
        // changes nothing, and empty passwords stay empty.
        if (isSecretKey(key) && !value.isEmpty() && !TDataProtection::IsProtected(value)) {
            parsed.SetValue(key, TDataProtection().Protect(value));
            changed = true;
        }
    }
    return changed ? parsed.ToString() : connectionString;
}

QString UnprotectConnectionSecrets(const QString &stored)
{
    // A whole string protected by ProtectConnectionSecrets' unparseable branch is restored in one
    // piece, before any parsing.
    if (TDataProtection::IsProtected(stored))
        return TDataProtection().Unprotect(stored);
    TConnectionString parsed;
    try {
        parsed = TConnectionString::Parse(stored);
    } catch (const AppError &) {
        return stored;
    }
    bool changed = false;
    const auto pairs = parsed.Pairs();
    for (const auto &[key, value] : pairs) {
        // Restores every protected value whatever its key, not only the values under password
        // keys.
        if (TDataProtection::IsProtected(value)) {
            parsed.SetValue(key, TDataProtection().Unprotect(value));
            changed = true;
        }
    }
    return changed ? parsed.ToString() : stored;
}

QString MaskConnectionSecrets(const QString &connectionString)
{
    TConnectionString parsed;
    try {
        parsed = TConnectionString::Parse(connectionString);
    } catch (const AppError &) {
        return mentionsSecret(connectionString) ? QStringLiteral("(unreadable connection string, left out)")
                                                : connectionString;
    }
    const auto pairs = parsed.Pairs();
    for (const auto &[key, value] : pairs) {
        if (isSecretKey(key) && !value.isEmpty())
            parsed.SetValue(key, QStringLiteral("***"));
    }
    return parsed.ToString();
}
