#pragma once

#include <QString>

// Per-user protection of secrets kept in the settings store. A protected
// text carries a mark, so that a stored value written by hand (without the
// mark) is recognised and used unchanged. The key lives beside the store,
// readable by its owner only.
class TDataProtection
{
public:
    // keyPath empty: the key file beside TRegistry::DefaultStorePath().
    explicit TDataProtection(const QString &keyPath = QString());

    static QString DefaultKeyPath();

    // The marked, protected form of secret. Throws AppError on failure.
    QString Protect(const QString &secret) const;
    // Whether text is a protected form made by Protect.
    static bool IsProtected(const QString &text);
    // The secret back; throws AppError when the text is damaged or was made
    // with another key. Text without the mark is returned unchanged.
    QString Unprotect(const QString &text) const;

private:
    QString m_keyPath;
};
