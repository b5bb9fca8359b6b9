/*
 * Packs the values of one row into a single byte block and reads them back by walking it. Builder
 * writes a two-byte count, then for each value a one-byte tag and its payload: nothing for null,
 * eight bytes for a whole or floating-point number, a four-byte length and the bytes for a text or
 * blob, and a four-byte index into m_kept for any other value. TagAt steps over every value before
 * the one asked for, so reading value i walks the i values before it. Set rebuilds the whole row
 * through a Builder, and Finish(Arena &) copies the block into an Arena piece that the row then
 * points at without owning it.
 */
#include "platform/db/TRowValues.h"

#include "platform/db/TField.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

template <typename T>
T ReadAt(const QByteArray &block, qsizetype offset)
{
    // memcpy is used because the block gives no alignment; an offset whose value would run past
    // the end of the block gives a value-initialised T (zero) instead of a read out of range.
    T value{};
    if (offset + qsizetype(sizeof value) <= block.size())
        std::memcpy(&value, block.constData() + offset, sizeof value);
    return value;
}

// QString::number(value), several times faster: a tree of 100,000
// categories reads two ids a row.
QString DecimalText(qlonglong value)
{
    // Twenty-four units hold the 19 digits of the largest magnitude and a sign, with room to
    // spare.
    char16_t digits[24];
    qsizetype at = std::size(digits);
    // The magnitude is taken in unsigned arithmetic, so the lowest qlonglong, whose negation
    // overflows as a signed value, comes out as 9223372036854775808.
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    // Digits fill the array from its end backwards, and do-while writes "0" for zero: -407 puts 7,
    // 0 and 4, then '-', leaving "-407" in the last four units.
    do {
        digits[--at] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[--at] = u'-';
    return QString(reinterpret_cast<const QChar *>(digits + at), qsizetype(std::size(digits)) - at);
}

} // namespace

// A row of zero values still gets a block holding its two-byte count.
TRowValues::TRowValues(int count)
{
    Builder builder;
    builder.Start(count);
    for (int i = 0; i < count; ++i)
        builder.AddNull();
    *this = builder.Finish();
}

int TRowValues::size() const
{
    // Start truncates the count to quint16, so a row holds at most 65,535 values.
    return m_packed.isEmpty() ? 0 : ReadAt<quint16>(m_packed, 0);
}

TRowValues::Tag TRowValues::TagAt(int index, qsizetype &offset) const
{
    if (index < 0 || index >= size())
        return Tag::Null;
    qsizetype at = sizeof(quint16);
    // Starts just after the count; each case moves at past the payload of a tag it does not want,
    // so the loop always lands on the next tag.
    for (int i = 0;; ++i) {
        const auto tag = Tag(m_packed[at]);
        ++at;
        if (i == index) {
            offset = at;
            return tag;
        }
        switch (tag) {
        case Tag::Null:
            break;
        case Tag::Integer:
        case Tag::Double:
            at += 8;
            break;
        case Tag::Text:
        case Tag::Blob:
            // A text or blob is its four-byte length, then that many bytes.
            at += sizeof(quint32) + ReadAt<quint32>(m_packed, at);
            break;
        case Tag::Kept:
            at += sizeof(quint32);
            break;
        }
    }
}

const QVariant TRowValues::operator[](int index) const
{
    qsizetype at = 0;
    switch (TagAt(index, at)) {
    case Tag::Null:
        return QVariant();
    case Tag::Integer:
        return ReadAt<qlonglong>(m_packed, at);
    case Tag::Double:
        return ReadAt<double>(m_packed, at);
    case Tag::Text:
        // A text comes back wrapped in TUtf8Text, not as a QString, so that Builder::Add packs it
        // inline again when Set rebuilds the row.
        return QVariant::fromValue(
            TUtf8Text{QByteArray(m_packed.constData() + at + sizeof(quint32), ReadAt<quint32>(m_packed, at))});
    case Tag::Blob:
        return QByteArray(m_packed.constData() + at + sizeof(quint32), ReadAt<quint32>(m_packed, at));
    case Tag::Kept:
        // m_kept.value gives a null QVariant for an index outside the list.
        return m_kept.value(ReadAt<quint32>(m_packed, at));
    }
    return QVariant();
}

// A text gives a view into the block itself, valid only while the block lives; a value of any
// other tag gives Kind::Other.
TRowValues::StoredText TRowValues::TextOrNumberAt(int index) const
{
    qsizetype at = 0;
    switch (TagAt(index, at)) {
    case Tag::Text:
        return {StoredText::Kind::Text,
                QByteArrayView(m_packed.constData() + at + sizeof(quint32), ReadAt<quint32>(m_packed, at)), 0};
    case Tag::Integer:
        return {StoredText::Kind::Integer, {}, ReadAt<qlonglong>(m_packed, at)};
    default:
        return {};
    }
}

std::optional<QString> TRowValues::TextOrNumber(int index) const
{
    const StoredText stored = TextOrNumberAt(index);
    switch (stored.kind) {
    case StoredText::Kind::Text:
        return QString::fromUtf8(stored.utf8);
    case StoredText::Kind::Integer:
        return DecimalText(stored.number);
    case StoredText::Kind::Other:
        break;
    }
    return std::nullopt;
}

// Every value is read back and added again, with value in place of the one at index; kept values
// are renumbered from zero because Start clears the builder's list.
void TRowValues::Set(int index, const QVariant &value)
{
    const int count = size();
    if (index < 0 || index >= count)
        return;
    Builder builder;
    builder.Start(count);
    for (int i = 0; i < count; ++i)
        builder.Add(i == index ? value : (*this)[i]);
    *this = builder.Finish();
}

void TRowValues::Builder::Grow(std::size_t size)
{
    // Grows to the largest of what is needed, double the old size and 256 bytes: a first need of
    // 300 bytes gives 300, and a later need of 310 gives 600.
    m_buffer.resize(std::max({size, 2 * m_buffer.size(), std::size_t(256)}));
}

void TRowValues::Builder::Add(const QVariant &value)
{
    // Only the forms loaded rows hold are packed, each exactly as it is;
    // anything else (another number type, a QString, a null QString) is
    // kept, so that it reads back the same.
    if (!value.isValid()) {
        AddNull();
    } else if (value.typeId() == QMetaType::LongLong) {
        AddInteger(value.toLongLong());
    } else if (value.typeId() == QMetaType::Double) {
        AddDouble(value.toDouble());
    } else if (value.metaType() == QMetaType::fromType<TUtf8Text>()) {
        AddText(value.value<TUtf8Text>().bytes);
    } else if (value.typeId() == QMetaType::QByteArray) {
        AddBlob(value.toByteArray());
    } else {
        // The payload is the index this value takes in m_kept on the next line.
        AddFixed(Tag::Kept, quint32(m_kept.size()));
        m_kept.append(value);
    }
}

TRowValues TRowValues::Builder::Finish()
{
    TRowValues row;
    // An exact copy: the buffer keeps its room for the next row.
    row.m_packed = QByteArray(m_buffer.data(), qsizetype(m_size));
    row.m_kept = m_kept;
    return row;
}

TRowValues TRowValues::Builder::Finish(Arena &arena)
{
    TRowValues row;
    // fromRawData makes the row point at the arena's bytes without copying or owning them, so the
    // row must go before that piece does.
    char *block = arena.Allocate(m_size);
    std::memcpy(block, m_buffer.data(), m_size);
    row.m_packed = QByteArray::fromRawData(block, qsizetype(m_size));
    if (!m_kept.isEmpty())
        row.m_kept = m_kept;
    return row;
}

char *TRowValues::Arena::Allocate(std::size_t size)
{
    // When the current piece lacks room a new one is started and the rest of the old one stays
    // unused; pieces are 1,048,576 bytes, or exactly size for a bigger block.
    if (m_pieces.empty() || m_used + size > m_room) {
        m_room = std::max<std::size_t>(size, 1 << 20);
        // Not zeroed first: every byte handed out is written at once.
        m_pieces.push_back(std::make_unique_for_overwrite<char[]>(m_room));
        m_used = 0;
    }
    char *block = m_pieces.back().get() + m_used;
    m_used += size;
    return block;
}

void TRowValues::Arena::Adopt(Arena &&other)
{
    if (m_pieces.empty()) {
        std::swap(m_pieces, other.m_pieces);
        std::swap(m_used, other.m_used);
        std::swap(m_room, other.m_room);
    } else {
        // The adopted pieces go before the last piece, so the last one is still the piece m_used
        // and m_room describe and Allocate keeps filling it.
        m_pieces.insert(m_pieces.end() - 1, std::make_move_iterator(other.m_pieces.begin()),
                        std::make_move_iterator(other.m_pieces.end()));
    }
    // Only moved-from pointers remain in other; Clear drops them and resets its counts, so other
    // can be filled again.
    other.Clear();
}

void TRowValues::Arena::Clear()
{
    m_pieces.clear();
    m_used = 0;
    m_room = 0;
}
