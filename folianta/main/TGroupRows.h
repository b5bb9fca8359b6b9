#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <limits>
#include <variant>
#include <vector>

// One category row as the tree reads it. Ids travel as the decimal text of
// their integer columns; a parent of "-1" marks a top-level category and an
// empty parent (a missing value) names no category at all.
struct TGroupRow {
    QString id;
    QString name;
    QString parent;
};

// The category rows a tree is built from, held without a string per row:
// ids and parents that are the decimal form of a whole number as that
// number, other ones as text, and the names side by side in two blocks: one
// of the UTF-8 they were read in, one of the UTF-16 they were given in. A
// row's texts are made when they are asked for, so a tree of 100,000
// categories decodes and makes strings only for the nodes that are shown.
class TGroupRows
{
public:
    // An id or a parent: a whole number, or a text (made a number when it
    // is one's decimal form; empty for a missing parent).
    using Key = std::variant<qlonglong, QString>;
    // What a key compares as: its number, or one of these.
    static constexpr qint64 NotANumber = std::numeric_limits<qint64>::min();
    static constexpr qint64 NoText = NotANumber + 1;

    static TGroupRows From(const QList<TGroupRow> &rows);

    void reserve(int rows);
    void Append(const Key &id, QStringView name, const Key &parent);
    // The name as UTF-8 text, decoded as QString::fromUtf8 does.
    void Append(const Key &id, QByteArrayView utf8Name, const Key &parent);
    // Appends a copy of a row with another name; returns its index.
    int AppendRenamed(int row, QStringView name);

    int size() const { return int(m_rows.size()); }
    QString Id(int row) const;
    QString Name(int row) const;
    QString Parent(int row) const;
    TGroupRow Row(int row) const { return {Id(row), Name(row), Parent(row)}; }

    // The id's number, or NotANumber when it is a text (IdText).
    qint64 IdValue(int row) const { return m_rows[row].id; }
    const QString &IdText(int row) const { return m_texts[m_rows[row].idText]; }
    // The parent's number, NotANumber when it is a text (ParentText), or
    // NoText when it is missing.
    qint64 ParentValue(int row) const { return m_rows[row].parent; }
    const QString &ParentText(int row) const { return m_texts[m_rows[row].parentText]; }

private:
    struct Stored {
        qint64 id;
        qint64 parent;
        int idText;
        int parentText;
        qsizetype nameAt;
        int nameSize;
        bool utf8Name; // in m_utf8Names, else in m_names
    };
    // Stores a key: its number, or NotANumber with the index of its text in
    // text (NoText for an empty one when empty is allowed).
    qint64 Store(const Key &key, int &text, bool emptyIsMissing);
    // A row with its id and parent stored, its name not yet.
    Stored WithKeys(const Key &id, const Key &parent);
    QString KeyText(qint64 value, int text) const;

    std::vector<Stored> m_rows;
    std::vector<char16_t> m_names;
    std::vector<char> m_utf8Names;
    QStringList m_texts;
};
