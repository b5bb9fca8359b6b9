/*
 * Checks TADODataSet, the program's cursor over query rows, against two backends: an SQLite file
 * and a database server. main runs the whole class once per backend through RunOnBothBackends.
 * Before each test, init creates the database from Schema plus kSeed, opens m_connection, and
 * binds m_dataSet to it; cleanup releases them in reverse order. Tests drive the dataset through
 * Open, navigation, field reads, edits and posts. They use ExecDatabase to change rows behind its
 * back, as another program would, and Stored to read what actually reached the database through a
 * connection of its own. OnServer and SKIP_ON_SERVER separate expectations that differ between the
 * two backends.
 */
#include "DataSetRows.h"
#include "TestBackend.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TDataSource.h"
#include "platform/error/AppError.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

namespace {

// With this order, kGroups lists GROUP_ID 0, 1, 2, 5, 12. Row 5 is inserted last but sorts fourth,
// because GROUP_ORDER decides the order, not insertion.
const QString kGroups = QStringLiteral("SELECT * FROM TMYGROUP ORDER BY GROUP_ORDER");

// Tables shaped like the article database's but deliberately unlike its
// schema: a title that may not be null, an author of 40 characters, dates
// with a time. On the server the categories have no key (rows are matched
// by their values) and the articles have one (matched and deferred by it).
QStringList Schema(bool server)
{
    // The file tables have no key, so their rows are known only by rowid or by their values.
    // BOOK_ID is NOT NULL but not a key.
    if (!server) {
        return {
            QStringLiteral("CREATE TABLE TMYGROUP (GROUP_ID INTEGER, GROUP_NAME VARCHAR(50), GROUP_ORDER INTEGER,"
                           " GROUP_PARENT INTEGER)"),
            QStringLiteral(
                "CREATE TABLE TMYBOOK (BOOK_ID INTEGER NOT NULL, BOOK_NAME VARCHAR(100) NOT NULL,"
                " BOOK_AUTOR NVARCHAR(40), BOOK_DATE DATE, BOOK_MEMO TEXT, BOOK_ORDER INTEGER, BOOK_GROUP INTEGER)")};
    }
    // On the server only TMYBOOK has a primary key, and its date column is a timestamp. The tests
    // that depend on key or no key rely on this difference.
    return {QStringLiteral("CREATE TABLE TMYGROUP (GROUP_ID INTEGER, GROUP_NAME VARCHAR(50), GROUP_ORDER INTEGER,"
                           " GROUP_PARENT INTEGER)"),
            QStringLiteral("CREATE TABLE TMYBOOK (BOOK_ID INTEGER PRIMARY KEY, BOOK_NAME VARCHAR(100) NOT NULL,"
                           " BOOK_AUTOR VARCHAR(40), BOOK_DATE TIMESTAMP(0), BOOK_MEMO TEXT, BOOK_ORDER INTEGER, "
                           "BOOK_GROUP INTEGER)")};
}

// Categories in GROUP_ORDER: 0 Alpha, 1 beta, 2 Gamma, 5 (no name), 12 Delta.
const QStringList kSeed = {
    QStringLiteral("INSERT INTO TMYGROUP VALUES (0, 'Alpha', 0, -1), (1, 'beta', 1, 0), (2, 'Gamma', 2, 0),"
                   " (12, 'Delta', 12, -1), (5, NULL, 5, 12)"),
    QStringLiteral("INSERT INTO TMYBOOK VALUES (0, 'First', 'A', '2024-03-05', 'text 0', 0, 0),"
                   " (1, 'Second', 'B', '2023-12-31 10:30:00', 'text 1', 1, 0),"
                   " (2, 'Third', NULL, '2024-03-05', 'text 2', 2, 12)"),
};

// A value as the rows' text shows it on both databases: dates in ISO form
// (without a midnight time), null as "NULL".
QString StoredText(const QVariant &value)
{
    // Null becomes the literal "NULL", so an empty string and a missing value stay distinguishable
    // in the expected rows.
    if (value.isNull())
        return QStringLiteral("NULL");
    // A server timestamp at midnight prints as a bare date, so a date stored as "2024-03-05"
    // compares equal on both backends. Any other time prints with seconds.
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime time = value.toDateTime();
        return time.time() == QTime(0, 0) ? time.date().toString(Qt::ISODate)
                                          : time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // SQLite text values and everything else print through QVariant::toString.
    return value.toString();
}

// The kind of AppError that work throws; nothing when it throws none.
std::optional<TErrorKind> Thrown(const std::function<void()> &work)
{
    // Only AppError is caught; any other exception propagates and fails the test. A normal return
    // yields nullopt, which lets a single column compare both "refused with this kind" and
    // "accepted".
    try {
        work();
    } catch (const AppError &error) {
        return error.kind();
    }
    return std::nullopt;
}

} // namespace

// Registers std::optional<TErrorKind> with Qt's meta-type system so it can serve as a QTest data
// column and pass through QFETCH.
Q_DECLARE_METATYPE(std::optional<TErrorKind>)

class TestDataSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void navigation();
    void readConversions();
    void setField_data();
    void setField();
    void settingNeedsEditState();
    void appendPostCancel();
    void editPostCancel();
    void movingWhileEditingPostsOrCancels();
    void deleteMovesCursor_data();
    void deleteMovesCursor();
    void failedInsertKeepsInput();
    void failedEditKeepsInput_data();
    void failedEditKeepsInput();
    void editConflicts_data();
    void editConflicts();
    void deleteConflicts_data();
    void deleteConflicts();
    void refreshRecord();
    void duplicateIds();
    void writesWithoutRowId();
    void locate_data();
    void locate();
    void parameters();
    void deferredFields();
    void deferredFieldsNeedARowId();
    void loadedRowsOpenAnotherDataSet();
    void loadedPartsAppend();
    void dataSourceSignals();
    void failuresAreToldInChinese();

private:
    TADODataSet &Open(const QString &commandText);
    QStringList Column(const QString &field);
    // The rows of a query through a connection of its own, each row's values
    // joined by "|".
    QStringList Stored(const QString &sql);

    // m_dir is the folder for the file backend; init creates the database under it.
    QTemporaryDir m_dir;
    // TestDatabase owns the per-test database for the current backend. cleanup releases it last,
    // after everything that uses it.
    std::unique_ptr<TestDatabase> m_database;
    QString m_db;
    // Owned through unique_ptr so that cleanup can release the dataset before the connection it
    // points to.
    std::unique_ptr<TADOConnection> m_connection;
    std::unique_ptr<TADODataSet> m_dataSet;
};

void TestDataSet::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestDataSet::init()
{
    // REQUIRE_BACKEND runs first, so no database is created when no backend is selected.
    REQUIRE_BACKEND();
    // A file left over from the previous test is removed before the database is created again.
    QFile::remove(m_dir.filePath(QStringLiteral("Folianta.mdb")));
    m_database = std::make_unique<TestDatabase>(CurrentBackend(), m_dir.path());
    m_db = m_database->Name();
    // The schema depends on the backend, and the same seed rows follow it, so every test starts
    // from five categories and three articles.
    ExecDatabase(m_db, Schema(OnServer()) + kSeed);
    m_connection = std::make_unique<TADOConnection>();
    m_connection->SetConnectionString(m_database->ConnectionString());
    m_connection->SetConnected(true);
    m_dataSet = std::make_unique<TADODataSet>();
    m_dataSet->SetConnection(m_connection.get());
}

void TestDataSet::cleanup()
{
    // Released in reverse order of creation: the dataset refers to the connection, and the
    // connection to the database.
    m_dataSet.reset();
    m_connection.reset();
    m_database.reset();
}

QStringList TestDataSet::Stored(const QString &sql)
{
    QStringList rows;
    // QueryValues reads through its own connection, so the result shows what was committed, not
    // what the dataset holds in memory.
    for (const QVariantList &values : QueryValues(m_db, sql)) {
        QStringList row;
        for (const QVariant &value : values)
            row << StoredText(value);
        rows << row.join(u'|');
    }
    return rows;
}

TADODataSet &TestDataSet::Open(const QString &commandText)
{
    // Closing first lets Open be called on an already open dataset. The same object is returned,
    // so `ds` in a test stays valid across later Open calls.
    m_dataSet->Close();
    m_dataSet->SetCommandText(commandText);
    m_dataSet->Open();
    return *m_dataSet;
}

// The field's text in every visible row, walking the dataset from the top.
QStringList TestDataSet::Column(const QString &field)
{
    QStringList values;
    // Eof becomes true only when Next is called on the last row, so the last row is read before
    // the loop ends. An empty dataset is Eof at once and yields an empty list.
    for (m_dataSet->First(); !m_dataSet->Eof(); m_dataSet->Next())
        values.append(m_dataSet->FieldByName(field).AsString());
    // The cursor is left on the first row, and tests rely on that after calling Column.
    m_dataSet->First();
    return values;
}

void TestDataSet::navigation()
{
    TADODataSet &ds = Open(kGroups);
    QCOMPARE(ds.State(), TDataSetState::dsBrowse);
    // The rowid the dataset loads to find rows again is not counted among the fields: four
    // columns, four fields.
    QCOMPARE(ds.FieldCount(), 4); // the loaded rowid stays hidden
    QCOMPARE(ds.RecordCount(), 5);
    QVERIFY(!ds.Eof());
    // Record numbers start at 0 and run to RecordCount() - 1.
    QCOMPARE(ds.RecNo(), 0);
    QCOMPARE(Column(QStringLiteral("group_id")),
             (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"),
                          QStringLiteral("12")}));

    ds.SetRecNo(4);
    QVERIFY(!ds.Eof());
    QCOMPARE(ds.FieldByName(QStringLiteral("Group_Name")).AsString(), QStringLiteral("Delta"));
    // Next on the last row sets Eof but keeps the last row current; RecNo stays 4.
    ds.Next(); // stays on the last row
    QVERIFY(ds.Eof());
    QCOMPARE(ds.RecNo(), 4);
    ds.SetRecNo(1);
    QVERIFY(!ds.Eof());
    QCOMPARE(ds.FieldByName(QStringLiteral("GROUP_NAME")).AsString(), QStringLiteral("beta"));
    // An out-of-range record number is ignored, and the cursor stays on row 1.
    ds.SetRecNo(7); // no such row: stays
    QCOMPARE(ds.RecNo(), 1);
    // FieldIndex matches names regardless of case and returns -1 for an unknown name, where
    // FieldByName throws instead.
    QCOMPARE(ds.FieldIndex(QStringLiteral("gRoUp_PaReNt")), 3);
    QCOMPARE(ds.FieldIndex(QStringLiteral("GROUP")), -1);
    QVERIFY_THROWS_EXCEPTION(AppError, ds.FieldByName(QStringLiteral("BOOK_ID")));

    Open(QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_GROUP=-1 ORDER BY BOOK_DATE DESC, BOOK_ORDER"));
    // An empty result is Eof with RecNo -1. Reading a field there gives an empty string rather
    // than throwing.
    QVERIFY(ds.IsEmpty());
    QVERIFY(ds.Eof());
    QCOMPARE(ds.RecNo(), -1);
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_NAME")).AsString(), QString());

    ds.Close();
    QVERIFY(!ds.Active());
    // A closed dataset reports Eof and no records.
    QVERIFY(ds.Eof());
    QCOMPARE(ds.RecordCount(), 0);
    ds.SetCommandText(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
    // An Open that fails must leave the dataset closed, not half open.
    QVERIFY_THROWS_EXCEPTION(AppError, ds.Open());
    QVERIFY(!ds.Active());
}

void TestDataSet::readConversions()
{
    TADODataSet &ds = Open(QStringLiteral("SELECT * FROM TMYBOOK ORDER BY BOOK_DATE DESC, BOOK_ORDER"));
    // Sorted by date descending, then by BOOK_ORDER: the two 2024-03-05 articles (0, then 2) come
    // before 1 of 2023. This only holds if dates compare as dates and not by their stored text
    // alone.
    QCOMPARE(Column(QStringLiteral("BOOK_ID")),
             (QStringList{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("1")})); // dates sort as dates
    QCOMPARE(Column(QStringLiteral("BOOK_DATE")),
             (QStringList{QStringLiteral("2024-03-05"), QStringLiteral("2024-03-05"),
                          QStringLiteral("2023-12-31 10:30:00")}));
    ds.SetRecNo(2);
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_DATE")).AsDate(), QDate(2023, 12, 31));
    // A value with a time of day reads as QDateTime, while a midnight date reads as a plain QDate.
    // AsDate drops the time in both cases.
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_DATE")).Value(),
             QVariant(QDateTime(QDate(2023, 12, 31), QTime(10, 30))));
    ds.SetRecNo(1);
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_DATE")).Value(), QVariant(QDate(2024, 3, 5)));
    // TextAt reads a row without moving the cursor and formats the date the same way AsString
    // does.
    QCOMPARE(ds.TextAt(0, ds.FieldIndex(QStringLiteral("BOOK_DATE"))), QStringLiteral("2024-03-05"));
    QVERIFY(ds.FieldByName(QStringLiteral("BOOK_AUTOR")).IsNull());
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_AUTOR")).AsString(), QString());
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_ID")).DataType(), TFieldType::ftInteger);

    // Size reports the declared text length: 100 and 40. It is 0 for unbounded text and for
    // integers.
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_NAME")).Size(), 100);
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_AUTOR")).Size(), 40);
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_MEMO")).Size(), 0);
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_ID")).Size(), 0);

    // The id queries: an expression column, null on an empty table.
    Open(QStringLiteral("SELECT (MAX(GROUP_ID) + 1) AS ID FROM TMYGROUP"));
    // The largest GROUP_ID is 12, so the next free id is 13.
    QCOMPARE(ds.FieldByName(QStringLiteral("ID")).AsString(), QStringLiteral("13"));
    Open(QStringLiteral("SELECT (MAX(BOOK_ID) + 1) AS ID FROM TMYBOOK WHERE BOOK_ID < 0"));
    // An aggregate over no rows still returns one row, whose value is null and reads as an empty
    // string.
    QCOMPARE(ds.RecordCount(), 1);
    QCOMPARE(ds.FieldByName(QStringLiteral("ID")).AsString(), QString());

    // Every storage class of a file's row comes back as it was stored.
    if (OnServer())
        return;
    // One value for each SQLite storage class. Integers come back as qlonglong, reals as double,
    // blobs as QByteArray, and an empty string stays distinct from null.
    Open(QStringLiteral("SELECT 7 AS I, -2.5 AS F, '文章' AS T, X'00FF' AS B, NULL AS N, '' AS E"));
    QCOMPARE(ds.FieldByName(QStringLiteral("I")).Value(), QVariant(qlonglong(7)));
    QCOMPARE(ds.FieldByName(QStringLiteral("F")).Value(), QVariant(-2.5));
    QCOMPARE(ds.FieldByName(QStringLiteral("T")).AsString(), QStringLiteral("文章"));
    QCOMPARE(ds.FieldByName(QStringLiteral("B")).Value(), QVariant(QByteArray("\x00\xff", 2)));
    QVERIFY(ds.FieldByName(QStringLiteral("N")).IsNull());
    QVERIFY(!ds.FieldByName(QStringLiteral("E")).IsNull());
    QCOMPARE(ds.FieldByName(QStringLiteral("E")).AsString(), QString());
}

void TestDataSet::setField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    // SQLite's typeof() and the stored value, joined with "|". An empty string here means the
    // setter must throw and leave the field null.
    QTest::addColumn<QString>("stored"); // typeof|value in the file; empty: setting throws
    QTest::addColumn<QString>("read");   // AsString afterwards

    QTest::newRow("id text") << QStringLiteral("BOOK_GROUP") << QVariant(QStringLiteral("42"))
                             << QStringLiteral("integer|42") << QStringLiteral("42");
    // Blanks around a number are trimmed before it is stored as an integer.
    QTest::newRow("id with blanks") << QStringLiteral("BOOK_GROUP") << QVariant(QStringLiteral(" 7 "))
                                    << QStringLiteral("integer|7") << QStringLiteral("7");
    QTest::newRow("sentinel") << QStringLiteral("BOOK_GROUP") << QVariant(QStringLiteral("-1"))
                              << QStringLiteral("integer|-1") << QStringLiteral("-1");
    QTest::newRow("id number") << "BOOK_GROUP" << QVariant(qlonglong(5)) << "integer|5"
                               << "5";
    // An empty string clears an integer field to null instead of storing 0 or failing.
    QTest::newRow("id empty") << QStringLiteral("BOOK_GROUP") << QVariant(QStringLiteral(""))
                              << QStringLiteral("null|NULL") << QStringLiteral("");
    // Text that is not a whole number, such as "abc" or "1.5", is refused for an integer column.
    QTest::newRow("id not a number") << QStringLiteral("BOOK_GROUP") << QVariant(QStringLiteral("abc"))
                                     << QStringLiteral("") << QStringLiteral("");
    QTest::newRow("id fraction") << QStringLiteral("BOOK_GROUP") << QVariant(QStringLiteral("1.5"))
                                 << QStringLiteral("") << QStringLiteral("");
    // SQLite stores dates as text, so every accepted date form below must normalize to
    // "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss".
    QTest::newRow("date text") << QStringLiteral("BOOK_DATE") << QVariant(QStringLiteral("2024-01-02"))
                               << QStringLiteral("text|2024-01-02") << QStringLiteral("2024-01-02");
    QTest::newRow("date") << "BOOK_DATE" << QVariant(QDate(2024, 1, 2)) << "text|2024-01-02"
                          << "2024-01-02";
    QTest::newRow("date, midnight") << "BOOK_DATE" << QVariant(QDateTime(QDate(2024, 1, 2), QTime(0, 0)))
                                    << "text|2024-01-02"
                                    << "2024-01-02";
    QTest::newRow("date and time") << "BOOK_DATE" << QVariant(QDateTime(QDate(2024, 1, 2), QTime(8, 9, 10)))
                                   << "text|2024-01-02 08:09:10"
                                   << "2024-01-02 08:09:10";
    // The ISO 'T' separator is replaced by a blank, matching how the seed data stores times.
    QTest::newRow("date, ISO T") << QStringLiteral("BOOK_DATE") << QVariant(QStringLiteral("2024-01-02T08:09:10"))
                                 << QStringLiteral("text|2024-01-02 08:09:10") << "2024-01-02 08:09:10";
    // Month 13 is refused instead of being stored as text.
    QTest::newRow("no such date") << QStringLiteral("BOOK_DATE") << QVariant(QStringLiteral("2024-13-01"))
                                  << QStringLiteral("") << QStringLiteral("");
    QTest::newRow("date cleared") << QStringLiteral("BOOK_DATE") << QVariant(QStringLiteral(""))
                                  << QStringLiteral("null|NULL") << QStringLiteral("");
    // Text fields are stored exactly as typed, with blanks and quotes kept and nothing executed.
    QTest::newRow("text kept as typed") << QStringLiteral("BOOK_AUTOR")
                                        << QVariant(QStringLiteral("  x'); DROP TABLE TMYBOOK; -- "))
                                        << "text|  x'); DROP TABLE TMYBOOK; -- "
                                        << "  x'); DROP TABLE TMYBOOK; -- ";
    QTest::newRow("chinese text") << QStringLiteral("BOOK_MEMO") << QVariant(QStringLiteral("墨川\r\n文章"))
                                  << QStringLiteral("text|墨川\r\n文章") << QStringLiteral("墨川\r\n文章");
}

void TestDataSet::setField()
{
    SKIP_ON_SERVER("SQLite's own storage classes");
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, stored);
    QFETCH(QString, read);

    TADODataSet &ds = Open(QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_GROUP=0"));
    ds.Append();
    // BOOK_ID and BOOK_NAME are filled because the file schema declares them NOT NULL. Only the
    // field under test varies.
    ds.FieldByName(QStringLiteral("BOOK_ID")).SetAsString(QStringLiteral("99"));
    ds.FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("n"));
    TField target = ds.FieldByName(field);
    if (stored.isEmpty()) {
        if (value.typeId() == QMetaType::QString)
            QVERIFY_THROWS_EXCEPTION(AppError, target.SetAsString(value.toString()));
        else
            QVERIFY_THROWS_EXCEPTION(AppError, target.SetValue(value));
        // A refused value must leave the new record's field null, not partly set.
        QVERIFY(target.IsNull());
        return;
    }
    if (value.typeId() == QMetaType::QString)
        target.SetAsString(value.toString());
    else
        target.SetValue(value);
    ds.Post();
    // target was taken before Post and still reads the posted record afterwards.
    QCOMPARE(target.AsString(), read);
    QCOMPARE(Stored(QStringLiteral("SELECT typeof(%1), %1 FROM TMYBOOK WHERE BOOK_ID=99").arg(field)),
             QStringList{stored});
    // Three seeded articles plus the one posted make 4, which shows the Post inserted exactly
    // once.
    QCOMPARE(Stored(QStringLiteral("SELECT count(*) FROM TMYBOOK")), QStringList{QStringLiteral("4")});
}

void TestDataSet::settingNeedsEditState()
{
    TADODataSet &ds = Open(kGroups);
    // Setting a field in browse state throws and leaves the value unchanged; Edit or Append has to
    // come first.
    QVERIFY_THROWS_EXCEPTION(AppError, ds.FieldByName(QStringLiteral("GROUP_NAME")).SetAsString(QStringLiteral("x")));
    QCOMPARE(ds.FieldByName(QStringLiteral("GROUP_NAME")).AsString(), QStringLiteral("Alpha"));
    Open(QStringLiteral("SELECT * FROM TMYGROUP WHERE GROUP_ID < 0"));
    // Edit on an empty result throws and leaves the state at dsBrowse.
    QVERIFY_THROWS_EXCEPTION(AppError, ds.Edit()); // nothing to edit
    QCOMPARE(ds.State(), TDataSetState::dsBrowse);
}

void TestDataSet::appendPostCancel()
{
    TADODataSet &ds =
        Open(QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_GROUP=0 ORDER BY BOOK_DATE DESC, BOOK_ORDER"));
    // Group 0 holds First and Second in this order; Next makes "Second" current before the Append.
    ds.Next();
    ds.Append();
    QCOMPARE(ds.State(), TDataSetState::dsInsert);
    QCOMPARE(ds.RecordCount(), 3);
    // The new record goes to the end, at index 2, so RecordCount includes it while it is being
    // inserted.
    QCOMPARE(ds.RecNo(), 2);
    QVERIFY(ds.FieldByName(QStringLiteral("BOOK_ID")).IsNull());
    ds.FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("discarded"));
    // Views read the current record when they hear of the new state: it must
    // be a row that exists by then.
    QString seenOnStateChange;
    // Records what a view would see while handling StateChanged during Cancel. The cursor has to
    // be back on an existing row before the signal fires.
    const auto connection = connect(&ds, &TADODataSet::StateChanged, this, [&] {
        seenOnStateChange = ds.FieldByName(QStringLiteral("BOOK_NAME")).AsString();
    });
    ds.Cancel();
    disconnect(connection);
    QCOMPARE(seenOnStateChange, QStringLiteral("Second"));
    QCOMPARE(ds.State(), TDataSetState::dsBrowse);
    QCOMPARE(ds.RecordCount(), 2);
    // Cancel removes the new record and returns to the row that was current before Append.
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_NAME")).AsString(), QStringLiteral("Second")); // back where it was

    ds.Append();
    ds.FieldByName(QStringLiteral("BOOK_ID")).SetAsString(QStringLiteral("3"));
    ds.FieldByName(QStringLiteral("BOOK_ORDER")).SetAsString(QStringLiteral("3"));
    ds.FieldByName(QStringLiteral("BOOK_GROUP")).SetAsString(QStringLiteral("0"));
    ds.FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("新文章"));
    ds.FieldByName(QStringLiteral("BOOK_DATE")).SetAsDate(QDate(2025, 6, 1));
    ds.Post();
    QCOMPARE(ds.State(), TDataSetState::dsBrowse);
    QCOMPARE(ds.RecordCount(), 3);
    // After Post the new record stays current, so the Edit that follows applies to it.
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_ID")).AsString(), QStringLiteral("3")); // stays current
    QCOMPARE(
        Stored(QStringLiteral("SELECT BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_ORDER, BOOK_GROUP FROM TMYBOOK"
                              " WHERE BOOK_ID=3")),
        QStringList{QStringLiteral("3|新文章|NULL|2025-06-01|3|0")});

    // The stored row can be changed at once: it is known by its new rowid.
    ds.Edit();
    ds.FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("renamed"));
    ds.Post();
    QCOMPARE(Stored(QStringLiteral("SELECT BOOK_NAME FROM TMYBOOK WHERE BOOK_ID=3")),
             QStringList{QStringLiteral("renamed")});
    // Three seeded rows plus the one inserted, which shows the Edit updated the row instead of
    // adding another.
    QCOMPARE(Stored(QStringLiteral("SELECT count(*) FROM TMYBOOK")), QStringList{QStringLiteral("4")});
}

void TestDataSet::editPostCancel()
{
    TADODataSet &ds = Open(QStringLiteral("SELECT * FROM TMYBOOK ORDER BY BOOK_ID"));
    // The table's contents before editing, used to show that Cancel writes nothing and Post
    // changes only one row.
    const QStringList before = Stored(QStringLiteral("SELECT * FROM TMYBOOK ORDER BY BOOK_ID"));
    ds.Next();
    ds.Edit();
    QCOMPARE(ds.State(), TDataSetState::dsEdit);
    ds.FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("changed"));
    ds.FieldByName(QStringLiteral("BOOK_DATE")).SetAsString(QStringLiteral("2020-01-01"));
    ds.Cancel();
    QCOMPARE(ds.State(), TDataSetState::dsBrowse);
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_NAME")).AsString(), QStringLiteral("Second"));
    // Cancel restores both fields to what was read, including the date with its time.
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_DATE")).AsString(), QStringLiteral("2023-12-31 10:30:00"));
    QCOMPARE(Stored(QStringLiteral("SELECT * FROM TMYBOOK ORDER BY BOOK_ID")), before);

    ds.Edit();
    ds.FieldByName(QStringLiteral("BOOK_MEMO")).SetAsString(QStringLiteral("new text"));
    ds.Post();
    QStringList expected = before;
    // Only BOOK_MEMO of article 1, the second row by BOOK_ID, differs from the rows before.
    expected[1] = QStringLiteral("1|Second|B|2023-12-31 10:30:00|new text|1|0");
    QCOMPARE(Stored(QStringLiteral("SELECT * FROM TMYBOOK ORDER BY BOOK_ID")), expected);
}

void TestDataSet::movingWhileEditingPostsOrCancels()
{
    TADODataSet &ds = Open(kGroups);
    ds.Edit();
    ds.FieldByName(QStringLiteral("GROUP_NAME")).SetAsString(QStringLiteral("moved away"));
    // Moving the cursor posts a changed record first, so the rename is in the table once the
    // cursor has left the row.
    ds.Next(); // a changed record is stored before the cursor leaves it
    QCOMPARE(ds.State(), TDataSetState::dsBrowse);
    QCOMPARE(Stored(QStringLiteral("SELECT GROUP_NAME FROM TMYGROUP WHERE GROUP_ID=0")),
             QStringList{QStringLiteral("moved away")});

    // An appended record with no field set is dropped when the cursor moves, instead of being
    // posted as an empty row.
    ds.Append(); // an untouched new record is dropped
    ds.First();
    QCOMPARE(ds.State(), TDataSetState::dsBrowse);
    QCOMPARE(ds.RecordCount(), 5);
    QCOMPARE(Stored(QStringLiteral("SELECT count(*) FROM TMYGROUP")), QStringList{QStringLiteral("5")});
}

void TestDataSet::deleteMovesCursor_data()
{
    QTest::addColumn<int>("position");
    // The cursor moves to the following row, or to the previous one when the last row was deleted.
    // Deleting id 2 (position 2) leaves 5, and deleting id 12 (position 4) leaves 5 as well.
    QTest::addColumn<QString>("current"); // GROUP_ID current after the delete
    QTest::newRow("first") << 0 << "1";
    QTest::newRow("middle") << 2 << "5";
    QTest::newRow("last") << 4 << "5";
}

void TestDataSet::deleteMovesCursor()
{
    QFETCH(int, position);
    QFETCH(QString, current);
    TADODataSet &ds = Open(kGroups);
    ds.SetRecNo(position);
    const QString deleted = ds.FieldByName(QStringLiteral("GROUP_ID")).AsString();
    ds.Delete();
    QCOMPARE(ds.RecordCount(), 4);
    QCOMPARE(ds.FieldByName(QStringLiteral("GROUP_ID")).AsString(), current);
    QVERIFY(!Column(QStringLiteral("GROUP_ID")).contains(deleted));
    QCOMPARE(Stored(QStringLiteral("SELECT count(*) FROM TMYGROUP WHERE GROUP_ID=%1").arg(deleted)),
             QStringList{QStringLiteral("0")});
    QCOMPARE(Stored(QStringLiteral("SELECT count(*) FROM TMYGROUP")), QStringList{QStringLiteral("4")});

    // A result with the single remaining row; deleting it leaves an empty, Eof dataset, and a
    // further Delete must throw.
    Open(QStringLiteral("SELECT * FROM TMYGROUP WHERE GROUP_ID=%1").arg(current));
    ds.Delete();
    QVERIFY(ds.IsEmpty());
    QVERIFY(ds.Eof());
    QVERIFY_THROWS_EXCEPTION(AppError, ds.Delete());
}

void TestDataSet::failedInsertKeepsInput()
{
    TADODataSet &ds = Open(QStringLiteral("SELECT * FROM TMYBOOK"));
    ds.Append();
    ds.FieldByName(QStringLiteral("BOOK_ID")).SetAsString(QStringLiteral("77"));
    ds.FieldByName(QStringLiteral("BOOK_MEMO")).SetAsString(QStringLiteral("typed text"));
    // BOOK_NAME is NOT NULL on both backends, so this Post fails. The record must stay in dsInsert
    // with every typed value kept.
    QVERIFY_THROWS_EXCEPTION(AppError, ds.Post()); // BOOK_NAME may not be null
    QCOMPARE(ds.State(), TDataSetState::dsInsert);
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_ID")).AsString(), QStringLiteral("77"));
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_MEMO")).AsString(), QStringLiteral("typed text"));

    ds.FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("title"));
    // Once the missing title is filled in, the same record posts with the text typed before the
    // failure.
    ds.Post();
    QCOMPARE(Stored(QStringLiteral("SELECT BOOK_NAME, BOOK_MEMO FROM TMYBOOK WHERE BOOK_ID=77")),
             QStringList{QStringLiteral("title|typed text")});
}

void TestDataSet::failedEditKeepsInput_data()
{
    QTest::addColumn<QString>("meanwhile"); // run by another program during the edit
    QTest::newRow("table dropped") << "DROP TABLE TMYGROUP";
    QTest::newRow("row deleted") << "DELETE FROM TMYGROUP WHERE GROUP_ID=1";
}

void TestDataSet::failedEditKeepsInput()
{
    QFETCH(QString, meanwhile);
    TADODataSet &ds = Open(kGroups);
    QVERIFY(ds.Locate(QStringLiteral("GROUP_ID"), QStringLiteral("1")));
    ds.Edit();
    ds.FieldByName(QStringLiteral("GROUP_NAME")).SetAsString(QStringLiteral("typed"));
    // Another connection drops the table or deletes the row while the edit is pending.
    ExecDatabase(m_db, {meanwhile});
    QVERIFY_THROWS_EXCEPTION(AppError, ds.Post());
    // The failed Post keeps the edit state and the typed value, so the user loses nothing.
    QCOMPARE(ds.State(), TDataSetState::dsEdit);
    QCOMPARE(ds.FieldByName(QStringLiteral("GROUP_NAME")).AsString(), QStringLiteral("typed"));
    // Checked only when the table still exists: no row received the typed name.
    if (!meanwhile.startsWith(QLatin1String("DROP")))
        QCOMPARE(Stored(QStringLiteral("SELECT count(*) FROM TMYGROUP WHERE GROUP_NAME='typed'")),
                 QStringList{QStringLiteral("0")});
    ds.Cancel();
    // Cancel still restores the value that was read, even though the row is gone.
    QCOMPARE(ds.FieldByName(QStringLiteral("GROUP_NAME")).AsString(), QStringLiteral("beta"));
}

// Another program changes article 1 (Second, B, text 1) after this one
// read it and began to edit it: a column both changed keeps the other's
// value and the edit is refused; the others' changes to other columns stay.
void TestDataSet::editConflicts_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("field"); // set to "mine"
    QTest::addColumn<std::optional<TErrorKind>>("refused");
    QTest::addColumn<QString>("stored"); // BOOK_NAME|BOOK_AUTOR|BOOK_MEMO of article 1 afterwards
    // An empty optional used as the "accepted" value of the refused column.
    const std::optional<TErrorKind> stored;
    QTest::newRow("the same column") << "UPDATE TMYBOOK SET BOOK_NAME='theirs' WHERE BOOK_ID=1"
                                     << "BOOK_NAME" << std::optional(TErrorKind::RowChanged) << "theirs|B|text 1";
    QTest::newRow("the same long text") << "UPDATE TMYBOOK SET BOOK_MEMO='theirs' WHERE BOOK_ID=1"
                                        << "BOOK_MEMO" << std::optional(TErrorKind::RowChanged) << "Second|B|theirs";
    QTest::newRow("to null") << "UPDATE TMYBOOK SET BOOK_AUTOR=NULL WHERE BOOK_ID=1"
                             << "BOOK_AUTOR" << std::optional(TErrorKind::RowChanged) << "Second|NULL|text 1";
    QTest::newRow("another column") << "UPDATE TMYBOOK SET BOOK_AUTOR='theirs' WHERE BOOK_ID=1"
                                    << "BOOK_NAME" << stored << "mine|theirs|text 1";
    QTest::newRow("the long text, the title written") << "UPDATE TMYBOOK SET BOOK_MEMO='theirs' WHERE BOOK_ID=1"
                                                      << "BOOK_NAME" << stored << "mine|B|theirs";
    QTest::newRow("to the same value") << "UPDATE TMYBOOK SET BOOK_NAME='mine' WHERE BOOK_ID=1"
                                       << "BOOK_NAME" << stored << "mine|B|text 1";
    QTest::newRow("another row") << "UPDATE TMYBOOK SET BOOK_NAME='theirs' WHERE BOOK_ID=0"
                                 << "BOOK_NAME" << stored << "mine|B|text 1";
    QTest::newRow("deleted") << "DELETE FROM TMYBOOK WHERE BOOK_ID=1"
                             << "BOOK_NAME" << std::optional(TErrorKind::RowDeleted) << "";
}

void TestDataSet::editConflicts()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, field);
    QFETCH(std::optional<TErrorKind>, refused);
    QFETCH(QString, stored);
    TADODataSet &ds = *m_dataSet;
    // BOOK_MEMO is deferred, so conflicts on it are checked against the text read when the row
    // became current.
    ds.SetDeferredFields({QStringLiteral("BOOK_MEMO")});
    Open(QStringLiteral("SELECT * FROM TMYBOOK ORDER BY BOOK_ID"));
    // Article 1, the second row by BOOK_ID, is the row edited.
    ds.Next();
    ds.Edit();
    ds.FieldByName(field).SetAsString(QStringLiteral("mine"));
    ExecDatabase(m_db, {meanwhile});
    QCOMPARE(Thrown([&] { ds.Post(); }), refused);
    // A refused Post stays in dsEdit; an accepted one returns to dsBrowse.
    QCOMPARE(ds.State(), refused ? TDataSetState::dsEdit : TDataSetState::dsBrowse);
    QCOMPARE(ds.FieldByName(field).AsString(), QStringLiteral("mine")); // what was typed stays
    const QStringList row =
        Stored(QStringLiteral("SELECT BOOK_NAME, BOOK_AUTOR, BOOK_MEMO FROM TMYBOOK WHERE BOOK_ID=1"));
    // row.value(0) gives an empty string when the row is gone, which is what the "deleted" row
    // expects.
    QCOMPARE(row.value(0), stored);
}

// Deleted only while the row holds everything the list read for it,
// the current record's text included.
void TestDataSet::deleteConflicts_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<std::optional<TErrorKind>>("refused");
    QTest::newRow("nothing") << "UPDATE TMYBOOK SET BOOK_NAME='theirs' WHERE BOOK_ID=0" << std::optional<TErrorKind>();
    QTest::newRow("title") << "UPDATE TMYBOOK SET BOOK_NAME='theirs' WHERE BOOK_ID=1"
                           << std::optional(TErrorKind::RowChanged);
    QTest::newRow("text") << "UPDATE TMYBOOK SET BOOK_MEMO='theirs' WHERE BOOK_ID=1"
                          << std::optional(TErrorKind::RowChanged);
    // Other rows' changes do not matter. Any column of the current row changed meanwhile,
    // including the deferred text, refuses the delete, and a row already gone reports RowDeleted.
    QTest::newRow("deleted") << "DELETE FROM TMYBOOK WHERE BOOK_ID=1" << std::optional(TErrorKind::RowDeleted);
}

void TestDataSet::deleteConflicts()
{
    QFETCH(QString, meanwhile);
    QFETCH(std::optional<TErrorKind>, refused);
    TADODataSet &ds = *m_dataSet;
    ds.SetDeferredFields({QStringLiteral("BOOK_MEMO")});
    Open(QStringLiteral("SELECT * FROM TMYBOOK ORDER BY BOOK_ID"));
    ds.Next();
    ExecDatabase(m_db, {meanwhile});
    QCOMPARE(Thrown([&] { ds.Delete(); }), refused);
    // A refused delete keeps all 3 records in the list; an accepted one leaves 2.
    QCOMPARE(ds.RecordCount(), refused ? 3 : 2);
    // The row remains stored only when the delete was refused because it changed. When it was
    // deleted meanwhile the count is 0 either way.
    QCOMPARE(Stored(QStringLiteral("SELECT count(*) FROM TMYBOOK WHERE BOOK_ID=1")),
             QStringList{refused == TErrorKind::RowChanged ? QStringLiteral("1") : QStringLiteral("0")});
}

// Reading a record again: in browse state it shows the stored values; while
// edited, the changed fields may stay, and a Post then overwrites just
// those; a row gone leaves the list, or, while edited, keeps what was typed.
void TestDataSet::refreshRecord()
{
    TADODataSet &ds = *m_dataSet;
    ds.SetDeferredFields({QStringLiteral("BOOK_MEMO")});
    Open(QStringLiteral("SELECT * FROM TMYBOOK ORDER BY BOOK_ID"));
    ds.Next();
    TField name = ds.FieldByName(QStringLiteral("BOOK_NAME"));
    const TField author = ds.FieldByName(QStringLiteral("BOOK_AUTOR"));
    const TField memo = ds.FieldByName(QStringLiteral("BOOK_MEMO"));
    ExecDatabase(m_db,
                 {QStringLiteral("UPDATE TMYBOOK SET BOOK_NAME='theirs', BOOK_MEMO='their text' WHERE BOOK_ID=1")});
    QSignalSpy changed(&ds, &TADODataSet::FieldChanged);
    // In browse state the refresh takes the stored values. FieldChanged fires once for each of the
    // two changed fields, and not for unchanged ones.
    QVERIFY(ds.RefreshRecord(TRefreshMode::DropChanges));
    QCOMPARE(changed.size(), 2); // the views show the two new values
    QCOMPARE(name.AsString() + u'|' + memo.AsString(), QStringLiteral("theirs|their text"));

    for (TRefreshMode mode : {TRefreshMode::KeepChanges, TRefreshMode::DropChanges}) {
        ds.Edit();
        name.SetAsString(QStringLiteral("mine"));
        ExecDatabase(m_db,
                     {QStringLiteral("UPDATE TMYBOOK SET BOOK_NAME='theirs 2', BOOK_AUTOR='them' WHERE BOOK_ID=1")});
        // The other program changed BOOK_NAME, the field being edited, so Post is refused with
        // RowChanged.
        QCOMPARE(Thrown([&] { ds.Post(); }), std::optional(TErrorKind::RowChanged));
        // Refreshing keeps the edit state. KeepChanges keeps the typed "mine" and still takes the
        // new author; DropChanges takes both stored values.
        QVERIFY(ds.RefreshRecord(mode));
        QCOMPARE(ds.State(), TDataSetState::dsEdit);
        const bool kept = mode == TRefreshMode::KeepChanges;
        QCOMPARE(name.AsString() + u'|' + author.AsString(),
                 (kept ? QStringLiteral("mine") : QStringLiteral("theirs 2")) + QStringLiteral("|them"));
        ds.Post();
        // Post now writes only the field still changed against the refreshed values. The author
        // and the text changed by the other program stay stored.
        QCOMPARE(Stored(QStringLiteral("SELECT BOOK_NAME, BOOK_AUTOR, BOOK_MEMO FROM TMYBOOK WHERE BOOK_ID=1")),
                 QStringList{(kept ? QStringLiteral("mine") : QStringLiteral("theirs 2"))
                             + QStringLiteral("|them|their text")});
        // The title is reset and read again, so the next mode starts from the same stored state.
        ExecDatabase(m_db, {QStringLiteral("UPDATE TMYBOOK SET BOOK_NAME='Second' WHERE BOOK_ID=1")});
        ds.RefreshRecord(TRefreshMode::DropChanges);
    }

    ds.Edit();
    name.SetAsString(QStringLiteral("typed"));
    ExecDatabase(m_db, {QStringLiteral("DELETE FROM TMYBOOK WHERE BOOK_ID=1")});
    // Refreshing a row deleted meanwhile throws RowDeleted during an edit and keeps the typed
    // value.
    QCOMPARE(Thrown([&] { ds.RefreshRecord(TRefreshMode::KeepChanges); }), std::optional(TErrorKind::RowDeleted));
    QCOMPARE(ds.State(), TDataSetState::dsEdit);
    QCOMPARE(name.AsString(), QStringLiteral("typed"));
    ds.Cancel();
    // In browse state the same refresh returns false and drops the row from the list, leaving
    // articles 0 and 2.
    QVERIFY(!ds.RefreshRecord(TRefreshMode::DropChanges));
    QCOMPARE(Column(QStringLiteral("BOOK_ID")), (QStringList{QStringLiteral("0"), QStringLiteral("2")}));
}

void TestDataSet::duplicateIds()
{
    // A second category with id 1. It sorts after Gamma because its GROUP_ORDER is 3.
    ExecDatabase(m_db, {QStringLiteral("INSERT INTO TMYGROUP VALUES (1, 'beta 2', 3, 0)")});
    TADODataSet &ds = Open(kGroups);
    QVERIFY(ds.Locate(QStringLiteral("GROUP_ID"), QStringLiteral("1")));
    QCOMPARE(ds.FieldByName(QStringLiteral("GROUP_NAME")).AsString(), QStringLiteral("beta"));
    ds.Edit();
    ds.FieldByName(QStringLiteral("GROUP_NAME")).SetAsString(QStringLiteral("beta 1"));
    ds.Post();
    // Only the located row changed, even though another row has the same GROUP_ID.
    QCOMPARE(Stored(QStringLiteral("SELECT GROUP_NAME FROM TMYGROUP WHERE GROUP_ID=1 ORDER BY GROUP_ORDER")),
             (QStringList{QStringLiteral("beta 1"), QStringLiteral("beta 2")}));
    ds.Delete();
    QCOMPARE(Stored(QStringLiteral("SELECT GROUP_NAME FROM TMYGROUP WHERE GROUP_ID=1")),
             QStringList{QStringLiteral("beta 2")});
    // After the delete, the cursor moves to the following row in GROUP_ORDER, which is Gamma.
    QCOMPARE(ds.FieldByName(QStringLiteral("GROUP_NAME")).AsString(), QStringLiteral("Gamma"));
}

void TestDataSet::writesWithoutRowId()
{
    // Only some columns: the row is found by its original values.
    TADODataSet &ds = Open(QStringLiteral("SELECT GROUP_ID, GROUP_NAME FROM TMYGROUP WHERE GROUP_ID=12"));
    ds.Edit();
    ds.FieldByName(QStringLiteral("GROUP_NAME")).SetAsString(QStringLiteral("Delta 2"));
    ds.Post();
    // Only two columns were read, but the row is still matched by the original values of those
    // columns, and the other columns stay untouched.
    QCOMPARE(Stored(QStringLiteral("SELECT * FROM TMYGROUP WHERE GROUP_ID=12")),
             QStringList{QStringLiteral("12|Delta 2|12|-1")});

    // Rows that cannot be told apart are neither changed nor deleted.
    ExecDatabase(m_db, {QStringLiteral("INSERT INTO TMYGROUP VALUES (99, 'same', 1, 0), (99, 'same', 2, 0)")});
    Open(QStringLiteral("SELECT GROUP_ID, GROUP_NAME FROM TMYGROUP WHERE GROUP_ID=99"));
    ds.Edit();
    ds.FieldByName(QStringLiteral("GROUP_NAME")).SetAsString(QStringLiteral("one of them"));
    // The two rows are identical in every column read, so neither Post nor Delete can tell which
    // one is meant, and both throw.
    QVERIFY_THROWS_EXCEPTION(AppError, ds.Post());
    ds.Cancel();
    QVERIFY_THROWS_EXCEPTION(AppError, ds.Delete());
    QCOMPARE(Stored(QStringLiteral("SELECT GROUP_NAME FROM TMYGROUP WHERE GROUP_ID=99")),
             (QStringList{QStringLiteral("same"), QStringLiteral("same")}));

    // A table without rowid (on the server: with a primary key).
    ExecDatabase(m_db, {OnServer() ? QStringLiteral("CREATE TABLE KV (K INTEGER PRIMARY KEY, V TEXT)")
                                   : QStringLiteral("CREATE TABLE KV (K INTEGER PRIMARY KEY, V TEXT) WITHOUT ROWID"),
                        QStringLiteral("INSERT INTO KV VALUES (1, 'a'), (2, 'b')")});
    Open(QStringLiteral("SELECT * FROM KV ORDER BY K"));
    QCOMPARE(ds.FieldCount(), 2);
    ds.SetRecNo(ds.RecordCount() - 1);
    ds.Edit();
    ds.FieldByName(QStringLiteral("V")).SetAsString(QStringLiteral("B"));
    ds.Post();
    ds.First();
    ds.Delete();
    // The last row (K=2) was edited to "B", and the first (K=1) deleted.
    QCOMPARE(Stored(QStringLiteral("SELECT * FROM KV")), QStringList{QStringLiteral("2|B")});

    // A query over two tables is read-only.
    Open(
        QStringLiteral("SELECT B.BOOK_NAME, G.GROUP_NAME FROM TMYBOOK B JOIN TMYGROUP G ON G.GROUP_ID = B.BOOK_GROUP"));
    // A join cannot be written back, so Post throws and the record stays in dsEdit.
    ds.Edit();
    ds.FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(AppError, ds.Post());
    QCOMPARE(ds.State(), TDataSetState::dsEdit);
}

void TestDataSet::locate_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    // An empty value means the cursor must stay on the row where the search started.
    QTest::addColumn<QString>("found"); // GROUP_ID of the found row, empty when none

    QTest::newRow("id") << QStringLiteral("GROUP_ID") << QVariant(QStringLiteral("12")) << QStringLiteral("12");
    // "1" finds only GROUP_ID 1, not 12, so values are compared whole.
    QTest::newRow("whole value only") << QStringLiteral("GROUP_ID") << QVariant(QStringLiteral("1"))
                                      << QStringLiteral("1");
    QTest::newRow("id 0 as number") << "GROUP_ID" << QVariant(0) << "0";
    // No category has GROUP_ID -1, so the search fails.
    QTest::newRow("sentinel is no id") << QStringLiteral("GROUP_ID") << QVariant(QStringLiteral("-1"))
                                       << QStringLiteral("");
    // Both beta (id 1) and Gamma (id 2) have parent 0. The first in list order, beta, is found.
    QTest::newRow("first of several") << QStringLiteral("GROUP_PARENT") << QVariant(QStringLiteral("0"))
                                      << QStringLiteral("1");
    QTest::newRow("field in any case") << QStringLiteral("group_name") << QVariant(QStringLiteral("Gamma"))
                                       << QStringLiteral("2");
    // Field names match regardless of case, but values must match exactly, with case and blanks as
    // given.
    QTest::newRow("letter case counts") << QStringLiteral("GROUP_NAME") << QVariant(QStringLiteral("gamma"))
                                        << QStringLiteral("");
    QTest::newRow("no partial match") << QStringLiteral("GROUP_NAME") << QVariant(QStringLiteral("Gam"))
                                      << QStringLiteral("");
    QTest::newRow("no trimming") << QStringLiteral("GROUP_NAME") << QVariant(QStringLiteral("Gamma "))
                                 << QStringLiteral("");
}

void TestDataSet::locate()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, found);
    TADODataSet &ds = Open(kGroups);
    // The search starts from the last row, id 12, so a failed Locate shows the cursor did not
    // move.
    ds.SetRecNo(ds.RecordCount() - 1);
    QCOMPARE(ds.Locate(field, value), !found.isEmpty());
    QCOMPARE(ds.FieldByName(QStringLiteral("GROUP_ID")).AsString(), found.isEmpty() ? QStringLiteral("12") : found);
}

void TestDataSet::parameters()
{
    TADODataSet &ds = *m_dataSet;
    ds.SetCommandText(QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_NAME LIKE :pattern AND BOOK_GROUP = :group"
                                     " ORDER BY BOOK_DATE DESC, BOOK_ORDER"));
    ds.SetParameter(QStringLiteral("pattern"), QStringLiteral("%ir%"));
    // Parameter names are accepted with or without the leading ':'.
    ds.SetParameter(QStringLiteral(":group"), 0);
    ds.Open();
    // "%ir%" matches First and Third, but Third is in category 12, so only First remains.
    QCOMPARE(Column(QStringLiteral("BOOK_NAME")), QStringList{QStringLiteral("First")});

    ds.Close();
    // The pattern is bound as a value and not spliced into the SQL, so quote-based text matches no
    // title.
    ds.SetParameter(QStringLiteral("pattern"), QStringLiteral("%' OR ''='%"));
    ds.Open();
    QVERIFY(ds.IsEmpty());
}

// A deferred field is read for the current record each time a row becomes
// current, so another program's changes show then; writes still compare
// with what was read.
void TestDataSet::deferredFields()
{
    TADODataSet &ds = *m_dataSet;
    // Deferred field names match regardless of case.
    ds.SetDeferredFields({QStringLiteral("book_memo")});
    Open(QStringLiteral("SELECT * FROM TMYBOOK ORDER BY BOOK_ID"));
    QCOMPARE(ds.FieldCount(), 7);
    QCOMPARE(ds.FieldNameAt(4).toUpper(), QStringLiteral("BOOK_MEMO")); // a server's names are lower case
    const TField memo = ds.FieldByName(QStringLiteral("BOOK_MEMO"));
    QCOMPARE(memo.AsString(), QStringLiteral("text 0"));
    // TextAt reads a deferred value of a non-current row on demand.
    QCOMPARE(ds.TextAt(2, memo.Index()), QStringLiteral("text 2")); // another row, read for the asking

    ExecDatabase(m_db, {QStringLiteral("UPDATE TMYBOOK SET BOOK_MEMO='changed 1' WHERE BOOK_ID=1"),
                        QStringLiteral("UPDATE TMYBOOK SET BOOK_MEMO='changed 0' WHERE BOOK_ID=0"),
                        QStringLiteral("DELETE FROM TMYBOOK WHERE BOOK_ID=2")});
    QCOMPARE(memo.AsString(), QStringLiteral("text 0")); // the current record stays as read
    ds.Next();
    // Becoming current again reads the deferred text anew, so changes made meanwhile appear.
    QCOMPARE(memo.AsString(), QStringLiteral("changed 1"));
    ds.SetRecNo(0);
    QCOMPARE(memo.AsString(), QStringLiteral("changed 0"));
    ds.SetRecNo(ds.RecordCount() - 1);
    // The deleted row stays in the list with the values read earlier, but its deferred text reads
    // as null.
    QVERIFY(memo.IsNull()); // deleted meanwhile
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_NAME")).AsString(), QStringLiteral("Third"));

    // Changing another field leaves the text alone; changing the text
    // writes it; Cancel gives back what was read.
    ds.SetRecNo(1);
    ds.Edit();
    ds.FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("Second 2"));
    ds.Post();
    // A Post that changes another field leaves the stored text as it is.
    QCOMPARE(Stored(QStringLiteral("SELECT BOOK_NAME, BOOK_MEMO FROM TMYBOOK WHERE BOOK_ID=1")),
             QStringList{QStringLiteral("Second 2|changed 1")});
    ds.Edit();
    ds.FieldByName(QStringLiteral("BOOK_MEMO")).SetAsString(QStringLiteral("typed"));
    ds.Cancel();
    QCOMPARE(memo.AsString(), QStringLiteral("changed 1"));
    ds.Edit();
    ds.FieldByName(QStringLiteral("BOOK_MEMO")).SetAsString(QStringLiteral("typed"));
    // Moving away posts the edited text.
    ds.First(); // posts
    QCOMPARE(Stored(QStringLiteral("SELECT BOOK_MEMO FROM TMYBOOK WHERE BOOK_ID=1")),
             QStringList{QStringLiteral("typed")});

    // A new record keeps its text until it is stored and read back.
    ds.Append();
    ds.FieldByName(QStringLiteral("BOOK_ID")).SetAsString(QStringLiteral("9"));
    ds.FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("Ninth"));
    ds.FieldByName(QStringLiteral("BOOK_MEMO")).SetAsString(QStringLiteral("new text"));
    // Before Post, the new record shows the text typed into it.
    QCOMPARE(memo.AsString(), QStringLiteral("new text"));
    ds.Post();
    ds.First();
    ds.SetRecNo(ds.RecordCount() - 1);
    QCOMPARE(memo.AsString(), QStringLiteral("new text"));
    // Locate on a deferred field compares against each row's current stored text, which finds
    // article 1.
    QVERIFY(ds.Locate(QStringLiteral("BOOK_MEMO"), QStringLiteral("typed")));
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_ID")).AsString(), QStringLiteral("1"));
    ds.Delete();
    // On the row deleted meanwhile. A file's new row took that row's freed
    // rowid, so there the text read for it is the new row's: only the
    // server, which reads by the primary key, can say it is gone.
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_ID")).AsString(), QStringLiteral("2"));
    if (OnServer())
        QVERIFY(memo.IsNull());
    QCOMPARE(Stored(QStringLiteral("SELECT BOOK_ID, BOOK_MEMO FROM TMYBOOK ORDER BY BOOK_ID")),
             (QStringList{QStringLiteral("0|changed 0"), QStringLiteral("9|new text")}));
}

// Rows that cannot be read again one by one (no rowid; on a server, no
// primary key) load whole.
// Rows loaded on one connection open a dataset on another connection to the
// same file as its own Open would: the same rows, the current record's text
// read through its own connection, writes that find their rows. Rows loaded
// for another query, or a server's, are refused and change nothing.
void TestDataSet::loadedRowsOpenAnotherDataSet()
{
    const QString list = QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_GROUP=:group ORDER BY BOOK_DATE DESC, BOOK_ORDER");
    const QStringList memo{QStringLiteral("BOOK_MEMO")};
    TADOConnection other;
    other.SetConnectionString(m_database->ConnectionString());
    other.SetConnected(true);
    // The three settings an open depends on. Loaded rows are accepted only when all three match.
    const auto prepare = [](TADODataSet &ds, const QString &text, const QVariant &group, const QStringList &deferred) {
        ds.SetDeferredFields(deferred);
        ds.SetCommandText(text);
        ds.SetParameter(QStringLiteral("group"), group);
    };
    // Loads the rows on the other connection and takes them out of the dataset. The dataset is
    // destroyed on return; the rows outlive it.
    const auto loaded = [&](const QString &text, const QVariant &group, const QStringList &deferred) {
        TADODataSet ds;
        ds.SetConnection(&other);
        prepare(ds, text, group, deferred);
        ds.Open();
        return ds.TakeLoaded();
    };

    TADODataSet &ds = *m_dataSet;
    prepare(ds, list, 0, memo);
    struct Refused {
        const char *why;
        QString text;
        QVariant group;
        QStringList deferred;
    };
    const Refused refused[] = {{"another parameter", list, 12, memo},
                               {"other deferred fields", list, 0, {}},
                               {"another query", list + QStringLiteral(" LIMIT 1"), 0, memo}};
    // Each mismatch must be refused and leave the dataset closed.
    for (const Refused &wrong : refused) {
        QVERIFY2(!ds.OpenLoaded(loaded(wrong.text, wrong.group, wrong.deferred)), wrong.why);
        QVERIFY2(!ds.Active(), wrong.why);
    }
    if (OnServer()) {
        // A server's rows are read where they are opened.
        QVERIFY(!ds.OpenLoaded(loaded(list, 0, memo)));
        QVERIFY(!ds.Active());
        return;
    }

    TADODataSet own;
    own.SetConnection(m_connection.get());
    prepare(own, list, 0, memo);
    own.Open();
    // Opening from loaded rows must emit exactly one state change, as a normal Open does.
    QSignalSpy states(&ds, &TADODataSet::StateChanged);
    QVERIFY(ds.OpenLoaded(loaded(list, 0, memo)));
    QCOMPARE(states.count(), 1);
    QCOMPARE(ds.State(), TDataSetState::dsBrowse);
    QCOMPARE(ds.RecNo(), 0);
    QCOMPARE(ds.RecordCount(), 2);
    // The rows must equal those read by a normal Open on this connection.
    QCOMPARE(DataSetRows(ds), DataSetRows(own));
    // An open dataset refuses further loaded rows.
    QVERIFY(!ds.OpenLoaded(loaded(list, 0, memo))); // open already

    // Reads and writes go through the dataset's own connection, once the
    // other is gone.
    other.SetConnected(false);
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_MEMO")).AsString(), QStringLiteral("text 0"));
    ds.Next();
    QCOMPARE(ds.FieldByName(QStringLiteral("BOOK_MEMO")).AsString(), QStringLiteral("text 1"));
    ds.Edit();
    ds.FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("Second 2"));
    ds.Post();
    ds.Delete();
    // Article 1 was renamed and then deleted, leaving articles 0 and 2 as they were.
    QCOMPARE(Stored(QStringLiteral("SELECT BOOK_ID, BOOK_NAME FROM TMYBOOK ORDER BY BOOK_ID")),
             (QStringList{QStringLiteral("0|First"), QStringLiteral("2|Third")}));
}

// The parts of one list, loaded one by one and appended, open a dataset as
// the whole list read at once does, long after the datasets that loaded
// them are gone. Parts with other fields are refused and change nothing.
void TestDataSet::loadedPartsAppend()
{
    SKIP_ON_SERVER("a server's rows are read where they are opened");
    const QString whole = QStringLiteral("SELECT * FROM TMYBOOK ORDER BY BOOK_ID");
    const QString part = QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_ID %1 ORDER BY BOOK_ID");
    const QStringList memo{QStringLiteral("BOOK_MEMO")};
    const auto load = [this](const QString &text, const QStringList &deferred) {
        TADODataSet ds;
        ds.SetConnection(m_connection.get());
        ds.SetDeferredFields(deferred);
        ds.SetCommandText(text);
        ds.Open();
        return ds.TakeLoaded();
    };

    TADODataSet::Loaded empty;
    // An empty Loaded cannot take parts.
    QVERIFY(!empty.Append(load(part.arg(QStringLiteral("< 1")), memo)));
    TADODataSet::Loaded head = load(part.arg(QStringLiteral("< 1")), memo);
    // Parts with other deferred fields, other columns or another table are refused, and head stays
    // as it was.
    QVERIFY(!head.Append(load(part.arg(QStringLiteral(">= 1")), {})));
    QVERIFY(!head.Append(load(QStringLiteral("SELECT BOOK_ID, BOOK_NAME FROM TMYBOOK"), memo)));
    QVERIFY(!head.Append(load(QStringLiteral("SELECT * FROM TMYGROUP"), memo)));
    // Parts from the same table with the same columns and deferred fields are appended: article 1,
    // then article 2.
    QVERIFY(head.Append(load(part.arg(QStringLiteral("BETWEEN 1 AND 1")), memo)));
    QVERIFY(head.Append(load(part.arg(QStringLiteral("> 1")), memo)));

    TADODataSet &ds = *m_dataSet;
    ds.SetDeferredFields(memo);
    // The command text matches head's first part, the one the loaded rows began with.
    ds.SetCommandText(part.arg(QStringLiteral("< 1")));
    QVERIFY(ds.OpenLoaded(std::move(head)));
    TADODataSet own;
    own.SetConnection(m_connection.get());
    own.SetDeferredFields(memo);
    own.SetCommandText(whole);
    own.Open();
    QCOMPARE(own.RecordCount(), 3);
    // The appended parts must give the same rows as the whole list read at once.
    QCOMPARE(DataSetRows(ds), DataSetRows(own));
}

void TestDataSet::deferredFieldsNeedARowId()
{
    // A table without rowid on the file and without key on the server, so deferred rows cannot be
    // read again one at a time.
    ExecDatabase(m_db, {OnServer() ? QStringLiteral("CREATE TABLE KV (K INTEGER, V TEXT)")
                                   : QStringLiteral("CREATE TABLE KV (K INTEGER PRIMARY KEY, V TEXT) WITHOUT ROWID"),
                        QStringLiteral("INSERT INTO KV VALUES (1, 'a'), (2, 'b')")});
    TADODataSet &ds = *m_dataSet;
    ds.SetDeferredFields({QStringLiteral("V")});
    Open(QStringLiteral("SELECT * FROM KV ORDER BY K"));
    // The deferred field is read with the rows, and both values appear.
    QCOMPARE(Column(QStringLiteral("V")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Only "SELECT *" defers: a chosen column list is read as asked.
    Open(QStringLiteral("SELECT BOOK_ID, BOOK_MEMO FROM TMYBOOK WHERE BOOK_ID=0"));
    // The deferred field set after this Open does not change it: a chosen column list reads
    // BOOK_MEMO with the row.
    ds.SetDeferredFields({QStringLiteral("BOOK_MEMO")});
    QCOMPARE(Column(QStringLiteral("BOOK_MEMO")), QStringList{QStringLiteral("text 0")});
}

void TestDataSet::dataSourceSignals()
{
    TDataSource source;
    QSignalSpy data(&source, &TDataSource::DataChange);
    QSignalSpy state(&source, &TDataSource::StateChange);
    Open(kGroups);
    source.SetDataSet(m_dataSet.get());
    QCOMPARE(source.DataSet(), m_dataSet.get());
    // Signals from Open and SetDataSet are discarded, so only the operations below are counted.
    data.clear();
    state.clear();

    m_dataSet->Next();
    QCOMPARE(data.count(), 1);
    // Moving the cursor emits DataChange with -1, meaning the whole record changed.
    QCOMPARE(data.takeFirst().at(0).toInt(), -1);
    m_dataSet->Edit();
    QCOMPARE(state.count(), 1);
    m_dataSet->FieldByName(QStringLiteral("GROUP_NAME")).SetAsString(QStringLiteral("x"));
    QCOMPARE(data.count(), 1);
    // Setting a field emits DataChange with that field's index: GROUP_NAME is column 1.
    QCOMPARE(data.takeFirst().at(0).toInt(), 1);
    m_dataSet->Cancel();
    QCOMPARE(state.count(), 2);
    QCOMPARE(data.count(), 1);
    // Cancel changes the state and reports the whole record changed again.
    QCOMPARE(data.takeFirst().at(0).toInt(), -1);
    m_dataSet->Close();
    QCOMPARE(state.count(), 3);

    m_dataSet.reset();
    // Destroying the dataset clears the source's pointer, so it never refers to a freed dataset.
    QCOMPARE(source.DataSet(), nullptr);
}

// What a user may read of a dataset's failure is Chinese, whatever the
// layers below it say.
void TestDataSet::failuresAreToldInChinese()
{
    TADODataSet &ds = *m_dataSet;
    const QString books = QStringLiteral("SELECT * FROM TMYBOOK ORDER BY BOOK_ID");
    const QString none = QStringLiteral("SELECT * FROM TMYGROUP WHERE GROUP_ID < 0");
    // Each operation must throw an AppError whose message contains Chinese. The name identifies
    // the operation when it fails.
    const std::pair<const char *, std::function<void()>> failing[] = {
        {"closed",
         [&] {
             ds.Close();
             ds.Edit();
         }},
        {"no such field", [&] { Open(kGroups).FieldByName(QStringLiteral("NO_SUCH")); }},
        {"set outside editing",
         [&] { Open(kGroups).FieldByName(QStringLiteral("GROUP_NAME")).SetAsString(QStringLiteral("x")); }},
        {"not a number",
         [&] {
             Open(kGroups).Edit();
             ds.FieldByName(QStringLiteral("GROUP_ORDER")).SetAsString(QStringLiteral("many"));
         }},
        {"nothing to edit", [&] { Open(none).Edit(); }},
        {"nothing to delete", [&] { Open(none).Delete(); }},
        {"no such table", [&] { Open(QStringLiteral("SELECT * FROM NO_SUCH_TABLE")); }},
        {"a query's rows cannot be changed",
         [&] {
             Open(QStringLiteral("SELECT COUNT(*) AS N FROM TMYGROUP")).Edit();
             ds.FieldByName(QStringLiteral("N")).SetAsString(QStringLiteral("1"));
             ds.Post();
         }},
        {"a new record read again",
         [&] {
             // A new record has no stored row to read again.
             Open(books).Append();
             ds.RefreshRecord(TRefreshMode::KeepChanges);
         }},
        {"changed meanwhile",
         [&] {
             Open(books).Edit();
             ds.FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("mine"));
             ExecDatabase(m_db, {QStringLiteral("UPDATE TMYBOOK SET BOOK_NAME='theirs' WHERE BOOK_ID=0")});
             ds.Post();
         }},
        {"deleted meanwhile",
         [&] {
             Open(books).Next();
             ExecDatabase(m_db, {QStringLiteral("DELETE FROM TMYBOOK WHERE BOOK_ID=1")});
             ds.Delete();
         }},
    };
    for (const auto &[name, operation] : failing) {
        try {
            operation();
            QFAIL(name);
        } catch (const AppError &error) {
            QVERIFY2(error.message().contains(QRegularExpression(QStringLiteral("\\p{Han}"))),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), error.message())));
        }
        // Cancel leaves any edit or insert, so the next operation starts from a browse state.
        if (ds.Active())
            ds.Cancel();
    }
}

int main(int argc, char **argv)
{
    // RunOnBothBackends runs the whole test class once for each backend under a QCoreApplication.
    return RunOnBothBackends<QCoreApplication, TestDataSet>(argc, argv);
}
#include "tst_dataset.moc"
