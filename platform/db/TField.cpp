/*
 * A TField is a handle made of a dataset pointer and a column index. It reads and writes the
 * current record's value through that dataset and converts between the stored form and the
 * caller's form through the static TextOf, ValueOf and StoredFrom. Date columns are stored as ISO
 * text: reads parse it, and writes normalise it to "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss". The
 * statics and Plain work on loaded values without a TField, so other code such as the dataset
 * filter uses them directly.
 */
#include "platform/db/TField.h"

#include "platform/db/TADODataSet.h"
#include "platform/error/AppError.h"

#include <QDateTime>

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Dates are kept as ISO text; besides the two forms written here, the
// variants with "T" between date and time or with milliseconds are read.
QDateTime ParseDateText(QString text)
{
    text = text.trimmed();
    // Exactly ten characters are read as a date alone at midnight. A bad date gives an invalid
    // QDateTime.
    if (text.size() == 10)
        return QDateTime(QDate::fromString(text, kDateFormat), QTime(0, 0));
    // Replacing "T" with a blank lets the ISO "T" form parse with the blank-separated formats
    // below.
    if (text.size() > 10 && text[10] == u'T')
        text[10] = u' ';
    // The formats are tried in order: seconds, then milliseconds, then minutes only. If none fits,
    // an invalid QDateTime is returned, which each caller handles.
    for (const QString &format :
         {kDateTimeFormat, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm")}) {
        const QDateTime value = QDateTime::fromString(text, format);
        if (value.isValid())
            return value;
    }
    return QDateTime();
}

QString DateText(const QDateTime &value)
{
    // A time of exactly midnight is written as the date alone, so it reads back as a date without
    // a time.
    return value.time() == QTime(0, 0) ? value.date().toString(kDateFormat) : value.toString(kDateTimeFormat);
}

bool IsNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    // Bool counts as a number, so true stored in an integer column becomes 1.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool IsText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
}

AppError NotConvertible(const QVariant &value, const QString &what)
{
    return AppError(QStringLiteral("“%1”不是有效的%2。").arg(value.toString(), what));
}

} // namespace

QString TField::FieldName() const
{
    return m_dataSet->FieldNameAt(m_index);
}

TFieldType TField::DataType() const
{
    return m_dataSet->FieldType(m_index);
}

int TField::Size() const
{
    return m_dataSet->FieldSize(m_index);
}

QString TField::AsString() const
{
    return TextOf(DataType(), m_dataSet->CurrentValue(m_index));
}

void TField::SetAsString(const QString &value)
{
    m_dataSet->SetCurrentValue(m_index, StoredFrom(DataType(), value));
}

QVariant TField::Value() const
{
    return ValueOf(DataType(), m_dataSet->CurrentValue(m_index));
}

void TField::SetValue(const QVariant &value)
{
    m_dataSet->SetCurrentValue(m_index, StoredFrom(DataType(), value));
}

bool TField::IsNull() const
{
    return m_dataSet->CurrentValue(m_index).isNull();
}

QDate TField::AsDate() const
{
    const QVariant stored = m_dataSet->CurrentValue(m_index);
    // A null gives an invalid QDate, and so does stored text that does not parse.
    if (stored.isNull())
        return QDate();
    return ParseDateText(stored.toString()).date();
}

void TField::SetAsDate(const QDate &value)
{
    // An invalid date stores null.
    SetValue(value.isValid() ? QVariant(value) : QVariant());
}

QVariant TField::Plain(const QVariant &stored)
{
    if (stored.metaType() == QMetaType::fromType<TUtf8Text>())
        return QString::fromUtf8(stored.value<TUtf8Text>().bytes);
    return stored;
}

QString TField::TextOf(TFieldType type, const QVariant &loaded)
{
    const QVariant stored = Plain(loaded);
    if (stored.isNull())
        return QString();
    // Date text is normalised: the "T" and millisecond forms come out in the blank-separated form,
    // and midnight comes out as the date alone. Text that does not parse is returned as stored.
    if (type == TFieldType::ftDate) {
        const QDateTime value = ParseDateText(stored.toString());
        if (value.isValid())
            return DateText(value);
    }
    return stored.toString();
}

QVariant TField::ValueOf(TFieldType type, const QVariant &loaded)
{
    const QVariant stored = Plain(loaded);
    // Non-date columns and nulls pass through. A date column gives a QDate at midnight and a
    // QDateTime otherwise, or the stored value when it does not parse.
    if (type != TFieldType::ftDate || stored.isNull())
        return stored;
    const QDateTime value = ParseDateText(stored.toString());
    if (!value.isValid())
        return stored;
    if (value.time() == QTime(0, 0))
        return value.date();
    return value;
}

QVariant TField::StoredFrom(TFieldType type, const QVariant &value)
{
    // A null clears the value for every column type.
    if (value.isNull())
        return QVariant();
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftFloat: {
        bool ok = false;
        if (IsText(value)) {
            const QString text = value.toString().trimmed();
            // Blank text stores null instead of throwing.
            if (text.isEmpty())
                return QVariant();
            if (type == TFieldType::ftInteger) {
                // Text for an integer column must be a whole decimal number: "1.5" fails
                // toLongLong and throws.
                const qlonglong number = text.toLongLong(&ok);
                if (ok)
                    return number;
            } else {
                const double number = text.toDouble(&ok);
                if (ok)
                    return number;
            }
        } else if (IsNumber(value)) {
            if (type == TFieldType::ftFloat)
                return value.toDouble();
            // A number goes into an integer column only when it is whole: 3.0 stores 3, and 3.5
            // throws.
            const double number = value.toDouble();
            if (number == static_cast<double>(static_cast<qlonglong>(number)))
                return value.toLongLong();
        }
        // Reached for text that does not parse, for fractional numbers in integer columns and for
        // other types, such as a QDate.
        throw NotConvertible(value, type == TFieldType::ftInteger ? QStringLiteral("整数") : QStringLiteral("数字"));
    }
    case TFieldType::ftDate: {
        if (value.typeId() == QMetaType::QDate) {
            const QDate date = value.toDate();
            return date.isValid() ? QVariant(date.toString(kDateFormat)) : QVariant();
        }
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dateTime = value.toDateTime();
            return dateTime.isValid() ? QVariant(DateText(dateTime)) : QVariant();
        }
        if (IsText(value)) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant();
            const QDateTime dateTime = ParseDateText(text);
            // Parsed text is stored in the canonical form, so milliseconds are dropped and "T"
            // becomes a blank.
            if (dateTime.isValid())
                return DateText(dateTime);
        }
        throw NotConvertible(value, QStringLiteral("日期"));
    }
    case TFieldType::ftString:
        // A string column stores any value as its toString text.
        return value.toString();
    case TFieldType::ftBlob:
    case TFieldType::ftUnknown:
        // Blob and unknown columns store the value as given.
        break;
    }
    return value;
}
