/*
 * Parses and prints OLE DB style connection strings, kept as an ordered list of key/value pairs.
 * Parse walks the text once, splits it into segments at ";", and cuts each segment into a key and
 * a value, unquoting quoted values. It stores each pair through SetValue, so a key repeated in any
 * letter case overwrites the earlier value in the earlier place. Lookups, SetValue and Remove all
 * compare keys without regard to case, and ToString quotes just the values that would otherwise
 * read back differently.
 */
#include "platform/db/TConnectionString.h"

#include "platform/error/AppError.h"

namespace {

bool IsBlank(QChar c)
{
    return c.isSpace();
}

// The text itself stays out of the message: it may hold a password.
AppError BadString(const QString &why)
{
    return AppError(QStringLiteral("连接字符串无效：%1。").arg(why));
}

} // namespace

TConnectionString TConnectionString::Parse(const QString &text)
{
    TConnectionString result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Key: up to "=", or the end of an empty segment.
        const qsizetype keyStart = i;
        while (i < n && text[i] != u'=' && text[i] != u';')
            ++i;
        const QString key = text.mid(keyStart, i - keyStart).trimmed();
        // Reaching ";" or the end before any "=" is allowed only for an empty or blank segment, as
        // in ";;" or a trailing ";". So "a;b=1" throws because "a" has no value.
        if (i >= n || text[i] == u';') {
            if (!key.isEmpty())
                throw BadString(QStringLiteral("有一个键没有值"));
            ++i; // an empty segment
            continue;
        }
        if (key.isEmpty())
            throw BadString(QStringLiteral("有一个值没有键"));
        ++i; // past "="

        // Blanks after "=" are skipped first, so a value written as " 'x'" is still seen as
        // quoted.
        while (i < n && IsBlank(text[i]))
            ++i;
        QString value;
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    // A doubled quote stands for one quote character: 'it''s' reads as it's.
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                throw BadString(QStringLiteral("引号没有结束"));
            // Only blanks may follow the closing quote before ";" or the end. "a='x'y" throws.
            while (i < n && IsBlank(text[i]))
                ++i;
            if (i < n && text[i] != u';')
                throw BadString(QStringLiteral("带引号的值后面还有文字"));
        } else {
            // An unquoted value runs to the next ";" and is trimmed, so it cannot hold ";" or
            // outer blanks. Quotes inside it are kept, so a=x"y gives x"y.
            const qsizetype valueStart = i;
            while (i < n && text[i] != u';')
                ++i;
            value = text.mid(valueStart, i - valueStart).trimmed();
        }
        // At the end of the text this moves i past n, which ends the loop.
        ++i; // past ";" (or the end)
        result.SetValue(key, value);
    }
    return result;
}

bool TConnectionString::Contains(const QString &key) const
{
    for (const auto &pair : m_pairs) {
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString TConnectionString::Value(const QString &key) const
{
    for (const auto &pair : m_pairs) {
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QString();
}

void TConnectionString::SetValue(const QString &key, const QString &value)
{
    for (auto &pair : m_pairs) {
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return;
        }
    }
    m_pairs.append({key, value});
}

void TConnectionString::Remove(const QString &key)
{
    m_pairs.removeIf(
        [&key](const QPair<QString, QString> &pair) { return pair.first.compare(key, Qt::CaseInsensitive) == 0; });
}

QString TConnectionString::ToString() const
{
    QStringList parts;
    for (const auto &[key, value] : m_pairs) {
        // Without quotes, a value holding ";", starting with a quote or having outer blanks would
        // be cut short, unquoted or trimmed by Parse. An empty value needs no quotes, because
        // "key=" reads back as empty.
        const bool needsQuotes =
            value.contains(u';') || value.startsWith(u'"') || value.startsWith(u'\'') || value != value.trimmed();
        if (!needsQuotes) {
            parts.append(key + u'=' + value);
        } else if (!value.contains(u'"')) {
            parts.append(key + QStringLiteral("=\"") + value + u'"');
        } else if (!value.contains(u'\'')) {
            parts.append(key + QStringLiteral("='") + value + u'\'');
        } else {
            QString doubled = value;
            doubled.replace(u'"', QStringLiteral("\"\""));
            parts.append(key + QStringLiteral("=\"") + doubled + u'"');
        }
    }
    return parts.join(u';');
}
