/*
 * Splits the text into sections of raw lines once, at construction. ReadString then scans those
 * lines on every call, without any index.
 */
#include "renova/TIniText.h"

#include "renova/RenovaCommU.h"

TIniText::TIniText(const QString &text)
{
    QStringList lines;
    SplitLines(text, lines);
    for (const QString &line : lines) {
        if (line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']'))
            m_sections.append({line.mid(1, line.size() - 2), {}});
        else if (!m_sections.isEmpty())
            m_sections.last().lines.append(line);
    }
}

QString TIniText::ReadString(const QString &section, const QString &key) const
{
    for (const Section &s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &line : s.lines) {
            const qsizetype equals = line.indexOf(u'=');
            // A line without "=" never matches any key.
            if (equals >= 0 && QStringView(line).left(equals).compare(key, Qt::CaseInsensitive) == 0)
                return line.mid(equals + 1);
        }
        // The search stops at the first section of that name, so a later section with the same
        // name is never read.
        return QString();
    }
    return QString();
}
