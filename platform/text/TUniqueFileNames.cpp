#include "platform/text/TUniqueFileNames.h"

QString TUniqueFileNames::Key(const QString &name)
{
    return name.toCaseFolded();
}

void TUniqueFileNames::Reserve(const QString &name)
{
    m_taken.insert(Key(name));
}

bool TUniqueFileNames::IsTaken(const QString &name) const
{
    return m_taken.contains(Key(name));
}

QString TUniqueFileNames::Take(const QString &text, const QString &suffix)
{
    QString name = SafeFileName(text, suffix);
    for (int number = 2; IsTaken(name); ++number) {
        // The number goes before the suffix and within the length limit: a
        // long name gives up its end for it.
        const QString mark = QStringLiteral(" (%1)").arg(number) + suffix;
        const QString base = SafeFileName(text, QString(), MaxFileNameBytes - int(mark.toUtf8().size()));
        name = base + mark;
    }
    Reserve(name);
    return name;
}
