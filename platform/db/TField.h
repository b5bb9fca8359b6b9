#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

class TADODataSet;

// Text as an SQLite database holds it (UTF-8), kept so in loaded rows and
// turned into a QString only when it is read: a list of long articles is
// loaded without converting texts that nobody looks at.
struct TUtf8Text {
    QByteArray bytes;
    bool operator==(const TUtf8Text &other) const { return bytes == other.bytes; }
};
// Relocatable, so that a QVariant holds it in place instead of on the heap:
// a list of 100,000 rows saves three allocations a row.
Q_DECLARE_TYPEINFO(TUtf8Text, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(TUtf8Text)

// How a column's values are read and written, from its declared type.
enum class TFieldType { ftUnknown, ftString, ftInteger, ftFloat, ftDate, ftBlob };

// A column of the current record of a dataset, as FieldByName gives it.
class TField
{
public:
    TField(TADODataSet *dataSet, int index) : m_dataSet(dataSet), m_index(index) {}

    QString FieldName() const;
    int Index() const { return m_index; }
    TFieldType DataType() const;
    // Declared size of a text column (VARCHAR(n)), 0 when it has none.
    int Size() const;

    // Ids convert between number and decimal text; a null reads as "".
    // A date column reads and takes "yyyy-MM-dd" (a time part is kept
    // after it when not midnight).
    QString AsString() const;
    void SetAsString(const QString &value);
    QVariant Value() const;
    void SetValue(const QVariant &value);
    bool IsNull() const;
    QDate AsDate() const;
    void SetAsDate(const QDate &value);

    // A loaded value as callers see it: TUtf8Text becomes a QString, every
    // other value stays as it is.
    static QVariant Plain(const QVariant &stored);

    // Conversions between the stored form of a value (what the database
    // holds: numbers, texts, dates as ISO text) and what callers see.
    static QString TextOf(TFieldType type, const QVariant &stored);
    static QVariant ValueOf(TFieldType type, const QVariant &stored);
    // Throws AppError when the value does not fit the type.
    static QVariant StoredFrom(TFieldType type, const QVariant &value);

private:
    TADODataSet *m_dataSet;
    int m_index;
};
