/*
 * Writes an article as three escaped header lines, an empty line and its text, and parses such
 * text back. Read walks the three labelled lines and unescapes each value. It then requires the
 * empty line and a date in a form the date column gives, and takes everything after as the text.
 */
#include "folianta/store/TArticleFile.h"

#include <QDate>
#include <QDateTime>

namespace {

const QString kTitle = QStringLiteral("标题: ");
const QString kAuthor = QStringLiteral("作者: ");
const QString kDate = QStringLiteral("日期: ");
const QString kBreak = QStringLiteral("\r\n");

// Exactly the forms the date column gives, so a date reads back as written.
bool IsDateText(const QString &text)
{
    // An empty date is accepted, since the header may show nothing after its label.
    if (text.isEmpty())
        return true;
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    const QString dateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QDate date = QDate::fromString(text, dateFormat);
    if (date.isValid())
        return date.toString(dateFormat) == text;
    const QDateTime dateTime = QDateTime::fromString(text, dateTimeFormat);
    return dateTime.isValid() && dateTime.toString(dateTimeFormat) == text;
}

} // namespace

QString TArticleFile::Escaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    // A backslash is doubled, so a stored backslash followed by n is written as three characters
    // and reads back as two, not as a line feed.
    for (const QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

std::optional<QString> TArticleFile::Unescaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A raw CR or LF cannot occur in an escaped value, so finding one means the text is not
        // such a file.
        if (c == u'\r' || c == u'\n')
            return std::nullopt;
        // A backslash at the very end, or one before any character other than backslash, r or n,
        // is kept as itself.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[i + 1];
        if (next == u'\\')
            out += u'\\';
        else if (next == u'r')
            out += u'\r';
        else if (next == u'n')
            out += u'\n';
        else {
            out += c;
            continue;
        }
        // Skips the escape's second character, which is already taken.
        ++i;
    }
    return out;
}

QByteArray TArticleFile::Write(const TBookRecord &book)
{
    const QString head = kTitle + Escaped(book.name) + kBreak + kAuthor + Escaped(book.author) + kBreak + kDate
                         + Escaped(book.date) + kBreak + kBreak;
    // The text is appended unescaped, since it comes last and ends only at the end of the file.
    return head.toUtf8() + book.memo.toUtf8();
}

std::optional<TBookRecord> TArticleFile::Read(const QString &text)
{
    QStringView rest(text);
    QStringList values;
    // Each label must start the current line. Its value is what lies between the label and the
    // next CR LF, and rest then moves past that break.
    for (const QString &label : {kTitle, kAuthor, kDate}) {
        const qsizetype end = rest.indexOf(kBreak);
        if (end < 0 || !rest.startsWith(label))
            return std::nullopt;
        const std::optional<QString> value = Unescaped(rest.sliced(label.size(), end - label.size()));
        if (!value)
            return std::nullopt;
        values.append(*value);
        rest = rest.sliced(end + kBreak.size());
    }
    // After the three lines, rest must begin with the empty line's own CR LF.
    if (!rest.startsWith(kBreak) || !IsDateText(values[2]))
        return std::nullopt;
    TBookRecord book;
    book.name = values[0];
    book.author = values[1];
    book.date = values[2];
    book.memo = rest.sliced(kBreak.size()).toString();
    return book;
}
