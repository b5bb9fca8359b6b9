#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The values of one row of a dataset, in their stored form, packed into one
// block: null, whole numbers (qlonglong), floating-point numbers, texts
// (TUtf8Text) and blobs (QByteArray) as their bytes; any other value, as a
// server's driver gives them, is kept beside the block as it is. A list of
// 100,000 rows then costs one allocation a row instead of one for the row
// and one for each text, and about half the memory. Copies share the block
// until one of them is changed.
class TRowValues
{
    enum class Tag : char { Null, Integer, Double, Text, Blob, Kept };

public:
    TRowValues() = default;
    // count nulls.
    explicit TRowValues(int count);

    int size() const;
    bool isEmpty() const { return size() == 0; }

    // A value as it was stored: a null QVariant for null. A copy, and const
    // so that assigning to it does not compile: values change through Set.
    const QVariant operator[](int index) const;
    void Set(int index, const QVariant &value);

    // A text as its stored UTF-8 bytes (valid while the row is), or a whole
    // number; Other for any other value.
    struct StoredText {
        enum class Kind { Other, Text, Integer } kind = Kind::Other;
        QByteArrayView utf8;
        qlonglong number = 0;
    };
    StoredText TextOrNumberAt(int index) const;

    // A text, or a whole number in decimal, read without a QVariant (for
    // lists that show many rows); none for any other value.
    std::optional<QString> TextOrNumber(int index) const;

    // Room for the blocks of many rows, taken in large pieces: the rows of
    // a list then cost no allocation each and lie side by side. Rows
    // finished into it must go before it is cleared or goes.
    class Arena
    {
    public:
        char *Allocate(std::size_t size);
        void Clear();
        // Takes the pieces of other, with the rows finished into it; this
        // arena goes on filling the piece it was filling.
        void Adopt(Arena &&other);

    private:
        std::vector<std::unique_ptr<char[]>> m_pieces;
        std::size_t m_used = 0;
        std::size_t m_room = 0;
    };

    // Packs a row value by value, in order, reusing its buffer from row to
    // row. The whole numbers and texts of a long list are packed inline.
    class Builder
    {
    public:
        void Start(int count)
        {
            m_size = 0;
            if (!m_kept.isEmpty())
                m_kept.clear();
            const auto size = quint16(count);
            std::memcpy(Room(sizeof size), &size, sizeof size);
        }
        void AddNull() { *Room(1) = char(Tag::Null); }
        void AddInteger(qlonglong value) { AddFixed(Tag::Integer, value); }
        void AddDouble(double value) { AddFixed(Tag::Double, value); }
        void AddText(QByteArrayView utf8) { AddBytes(Tag::Text, utf8); }
        void AddBlob(QByteArrayView bytes) { AddBytes(Tag::Blob, bytes); }
        void Add(const QVariant &value);
        TRowValues Finish();
        TRowValues Finish(Arena &arena);

    private:
        // size bytes at the end of the row, to be written.
        char *Room(std::size_t size)
        {
            if (m_size + size > m_buffer.size())
                Grow(m_size + size);
            char *at = m_buffer.data() + m_size;
            m_size += size;
            return at;
        }
        void Grow(std::size_t size);
        template <typename T>
        void AddFixed(Tag tag, T value)
        {
            char *at = Room(1 + sizeof value);
            *at = char(tag);
            std::memcpy(at + 1, &value, sizeof value);
        }
        void AddBytes(Tag tag, QByteArrayView bytes)
        {
            const auto size = quint32(bytes.size());
            char *at = Room(1 + sizeof size + size);
            *at = char(tag);
            std::memcpy(at + 1, &size, sizeof size);
            if (size > 0) // an empty blob comes as a null pointer
                std::memcpy(at + 1 + sizeof size, bytes.data(), size);
        }

        std::vector<char> m_buffer; // holds m_size bytes of the row, then room
        std::size_t m_size = 0;
        QVector<QVariant> m_kept;
    };

private:
    // The tag of value index, with offset set to its payload; Null when
    // index is out of range.
    Tag TagAt(int index, qsizetype &offset) const;

    QByteArray m_packed; // count (2 bytes), then tag and payload of each value
    QVector<QVariant> m_kept;
};
// Its block and kept values move as bytes, so that a list of many rows
// grows by reallocating in place instead of moving row by row.
Q_DECLARE_TYPEINFO(TRowValues, Q_RELOCATABLE_TYPE);
