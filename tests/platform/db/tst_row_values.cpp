/*
 * Tests TRowValues, a row of QVariant values filled either in one pass through its Builder or slot
 * by slot with Set. Each value must read back with the same type and content it was stored with.
 * The value set covers null, integer extremes, a double, TUtf8Text from empty to 100000 bytes,
 * byte arrays, and types kept as they are. The tests also check that a finished row is independent
 * of a reused builder, and that a copy is independent of Set on another copy.
 */
#include "platform/db/TField.h"
#include "platform/db/TRowValues.h"

#include <QDate>
#include <QtTest>
#include <limits>

// A row's values read back exactly as they were stored, whichever way they
// were packed.
class TestRowValues : public QObject
{
    Q_OBJECT

    static QVariantList Values()
    {
        // QVariant() is the invalid null value. Index 10 holds QVariant(5), a plain int rather
        // than a qlonglong, which later tests use to check a type that is kept as it is.
        return {QVariant(), QVariant(qlonglong(0)), QVariant(std::numeric_limits<qlonglong>::min()),
                QVariant(std::numeric_limits<qlonglong>::max()), QVariant(-1.5),
                QVariant::fromValue(TUtf8Text{QByteArray("")}),
                QVariant::fromValue(TUtf8Text{QStringLiteral("文章 text").toUtf8()}),
                QVariant::fromValue(TUtf8Text{QByteArray(100000, 'x')}), QVariant(QByteArray("\0\1\xff", 3)),
                QVariant(QByteArray()),
                // Kept as they are: another number type, texts as QString.
                QVariant(5), QVariant(QStringLiteral("kept")), QVariant(QString()), QVariant(QDate(2024, 2, 29))};
    }

    static void CompareExactly(const QVariant &actual, const QVariant &expected, int index)
    {
        // The type is compared on its own, so a value that reads back as another type fails even
        // where the values alone might compare equal.
        QVERIFY2(actual.metaType() == expected.metaType(), qPrintable(QString::number(index)));
        QVERIFY2(actual.isValid() == expected.isValid(), qPrintable(QString::number(index)));
        // TUtf8Text is compared through its bytes field; every other type goes through QVariant
        // equality.
        if (expected.metaType() == QMetaType::fromType<TUtf8Text>())
            QCOMPARE(actual.value<TUtf8Text>().bytes, expected.value<TUtf8Text>().bytes);
        else
            QCOMPARE(actual, expected);
    }

private slots:
    void valuesReadBackAsStored()
    {
        const QVariantList values = Values();
        TRowValues::Builder builder;
        builder.Start(int(values.size()));
        for (const QVariant &value : values)
            builder.Add(value);
        const TRowValues row = builder.Finish();
        QCOMPARE(row.size(), values.size());
        for (int i = 0; i < values.size(); ++i) {
            CompareExactly(row[i], values[i], i);
            // Texts and whole numbers read directly as a QVariant's text.
            const std::optional<QString> text = row.TextOrNumber(i);
            const bool textOrNumber =
                values[i].typeId() == QMetaType::LongLong || values[i].metaType() == QMetaType::fromType<TUtf8Text>();
            QCOMPARE(text.has_value(), textOrNumber);
            if (text)
                QCOMPARE(*text, TField::Plain(values[i]).toString());
        }
        // Indices past either end read as an invalid QVariant rather than failing.
        QVERIFY(!row[int(values.size())].isValid());
        QVERIFY(!row[-1].isValid());

        // The builder starts afresh for the next row.
        builder.Start(1);
        builder.AddInteger(7);
        const TRowValues next = builder.Finish();
        QCOMPARE(next.size(), 1);
        QCOMPARE(next[0], QVariant(qlonglong(7)));
        CompareExactly(row[10], values[10], 10);
    }

    // Setting one value leaves the others, and any copy, as they were.
    void setChangesOneValueOfOneRow()
    {
        const QVariantList values = Values();
        // A row built with a count starts with that many invalid values.
        TRowValues row(int(values.size()));
        for (int i = 0; i < values.size(); ++i)
            QVERIFY(!row[i].isValid());
        for (int i = 0; i < values.size(); ++i)
            row.Set(i, values[i]);
        const TRowValues copy = row;
        for (int i = 0; i < values.size(); ++i) {
            QVariantList expected = values;
            expected[i] = QVariant::fromValue(TUtf8Text{QByteArray("changed")});
            // Set on this copy must leave row and copy unchanged, checked for every slot in turn.
            TRowValues changed = row;
            changed.Set(i, expected[i]);
            for (int j = 0; j < values.size(); ++j) {
                CompareExactly(changed[j], expected[j], j);
                CompareExactly(copy[j], values[j], j);
            }
        }
        row.Set(int(values.size()), QVariant(1.0)); // out of range: nothing
        QCOMPARE(row.size(), values.size());
    }
};

QTEST_GUILESS_MAIN(TestRowValues)
#include "tst_row_values.moc"
