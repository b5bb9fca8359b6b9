#include "folianta/main/TGroupRows.h"


namespace {

// The value of the text an integer id column gives: an optional minus sign
// and digits without leading zeros ("0" itself, never "-0"), short enough to
// fit. Two such texts are equal exactly when their values are. Any other text
// gives NotANumber and has to be compared as text.
qint64 idValue(QStringView text)
{
    const qsizetype size = text.size();
    const bool negative = size > 0 && text[0] == u'-';
    const qsizetype first = negative ? 1 : 0;
    const qsizetype digits = size - first;
    if (digits < 1 || digits > 18)
        return TGroupRows::NotANumber;
    if (text[first] == u'0' && (digits > 1 || negative))
        return TGroupRows::NotANumber;
    qint64 value = 0;
    for (qsizetype i = first; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return TGroupRows::NotANumber;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

// Numbers of up to 18 digits are kept as numbers; longer ones have a text
// that idValue does not read back, so they are kept as that text.
constexpr qint64 KeptAsNumber = 999'999'999'999'999'999;

} // namespace

TGroupRows TGroupRows::From(const QList<TGroupRow> &rows)
{
    TGroupRows result;
    result.reserve(int(rows.size()));
    for (const TGroupRow &row : rows)
        result.Append(row.id, row.name, row.parent);
    return result;
}

void TGroupRows::reserve(int rows)
{
    m_rows.reserve(rows);
}

qint64 TGroupRows::Store(const Key &key, int &text, bool emptyIsMissing)
{
    text = -1;
    if (const auto *number = std::get_if<qlonglong>(&key)) {
        if (*number >= -KeptAsNumber && *number <= KeptAsNumber)
            return *number;
        text = int(m_texts.size());
        m_texts.append(QString::number(*number));
        return NotANumber;
    }
    const QString &keyText = std::get<QString>(key);
    if (emptyIsMissing && keyText.isEmpty())
        return NoText;
    const qint64 value = idValue(keyText);
    if (value == NotANumber) {
        text = int(m_texts.size());
        m_texts.append(keyText);
    }
    return value;
}

TGroupRows::Stored TGroupRows::WithKeys(const Key &id, const Key &parent)
{
    Stored row{};
    row.id = Store(id, row.idText, false);
    row.parent = Store(parent, row.parentText, true);
    return row;
}

void TGroupRows::Append(const Key &id, QStringView name, const Key &parent)
{
    Stored row = WithKeys(id, parent);
    row.nameAt = qsizetype(m_names.size());
    row.nameSize = int(name.size());
    m_names.insert(m_names.end(), name.utf16(), name.utf16() + name.size());
    m_rows.push_back(row);
}

void TGroupRows::Append(const Key &id, QByteArrayView utf8Name, const Key &parent)
{
    Stored row = WithKeys(id, parent);
    row.nameAt = qsizetype(m_utf8Names.size());
    row.nameSize = int(utf8Name.size());
    row.utf8Name = true;
    m_utf8Names.insert(m_utf8Names.end(), utf8Name.begin(), utf8Name.end());
    m_rows.push_back(row);
}

int TGroupRows::AppendRenamed(int row, QStringView name)
{
    Stored renamed = m_rows[row];
    renamed.nameAt = qsizetype(m_names.size());
    renamed.nameSize = int(name.size());
    renamed.utf8Name = false;
    m_names.insert(m_names.end(), name.utf16(), name.utf16() + name.size());
    m_rows.push_back(renamed);
    return size() - 1;
}

QString TGroupRows::KeyText(qint64 value, int text) const
{
    if (value == NoText)
        return QString();
    return value == NotANumber ? m_texts[text] : QString::number(value);
}

QString TGroupRows::Id(int row) const
{
    return KeyText(m_rows[row].id, m_rows[row].idText);
}

QString TGroupRows::Name(int row) const
{
    const Stored &stored = m_rows[row];
    if (stored.utf8Name)
        return QString::fromUtf8(m_utf8Names.data() + stored.nameAt, stored.nameSize);
    return QString(reinterpret_cast<const QChar *>(m_names.data() + stored.nameAt), stored.nameSize);
}

QString TGroupRows::Parent(int row) const
{
    return KeyText(m_rows[row].parent, m_rows[row].parentText);
}
