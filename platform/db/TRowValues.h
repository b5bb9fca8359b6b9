#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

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

    private:
        std::vector<std::unique_ptr<char[]>> m_pieces;
        std::size_t m_used = 0;
        std::size_t m_room = 0;
    };

    // Packs a row value by value, in order, reusing its buffer from row to
    // row.
    class Builder
    {
    public:
        void Start(int count);
        void AddNull();
        void AddInteger(qlonglong value);
        void AddDouble(double value);
        void AddText(QByteArrayView utf8);
        void AddBlob(QByteArrayView bytes);
        void Add(const QVariant &value);
        TRowValues Finish();
        TRowValues Finish(Arena &arena);

    private:
        void Put(const void *bytes, std::size_t size)
        {
            if (size > 0) // an empty blob comes as a null pointer
                m_buffer.append(static_cast<const char *>(bytes), size);
        }

        std::string m_buffer;
        QVector<QVariant> m_kept;
    };

private:
    enum class Tag : char { Null, Integer, Double, Text, Blob, Kept };
    // The tag of value index, with offset set to its payload; Null when
    // index is out of range.
    Tag TagAt(int index, qsizetype &offset) const;

    QByteArray m_packed; // count (2 bytes), then tag and payload of each value
    QVector<QVariant> m_kept;
};
