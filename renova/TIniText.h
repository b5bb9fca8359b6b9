#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The lists' INI text, read the way the lists have always been read:
// lines as SplitLines gives them; ";" first means a comment; "[name]" with
// nothing before "[" or after "]" starts a section; lines before the first
// section are ignored. Names and keys compare without regard to letter case,
// the first match wins, and nothing around "=" is trimmed.
class TIniText
{
public:
    explicit TIniText(const QString &text);

    // The value after the first "=" of the first line of the first section
    // named section whose text before that "=" is key; empty when missing.
    QString ReadString(const QString &section, const QString &key) const;

private:
    struct Section {
        QString name;
        QStringList lines;
    };
    QList<Section> m_sections;
};
