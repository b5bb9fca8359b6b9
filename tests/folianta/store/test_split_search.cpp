/*
 * Checks that a book search read in two parts, split at a date and order key, gives the same rows
 * in the same order as one query with the same condition and ORDER BY. Each case gets a newly made
 * file database and one shared connection. The tests insert rows through that connection and build
 * the expected list with a plain TADODataSet query. They then compare it, through DataSetRows,
 * with what TBookSearchSplit::Open, TBookListPrefetch with AppendTo, or TdmFolianta::SearchBooks
 * produce. MiddleKey is checked to split the rows roughly in half.
 */
#include "folianta/store/TBookListPrefetch.h"
#include "folianta/store/TBookSearchSplit.h"
#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TSearchKind.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"

#include "DataSetRows.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Appended to every reference query: dates descending, then BOOK_ORDER ascending. Rows that tie on
// both columns are where the split reads and the single read must still agree.
const QString kOrder = QStringLiteral(" ORDER BY BOOK_DATE DESC, BOOK_ORDER");
// Passed as the deferred field list to the reference reads and to TBookSearchSplit::Open, so both
// sides are set up alike before their rows are compared.
const QStringList kMemo{QStringLiteral("BOOK_MEMO")};

// Runs raw SQL on the connection's database and stops the whole run with qFatal on failure, since
// every later check rests on the statement having taken effect.
void Exec(TADOConnection &connection, const QString &sql)
{
    QSqlQuery query(connection.Database());
    if (!query.exec(sql))
        qFatal("cannot run %s", qPrintable(sql));
}

} // namespace

// A search read in two parts at once holds the rows of one read, in its
// order, wherever the list is split; parts read from two states of the
// file are not put together.
class TestSplitSearch : public QObject
{
    Q_OBJECT

private slots:
    // m_dir lives as long as the test object, so the file at m_path would survive from the
    // previous case; it is removed first so Create starts from nothing.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("split.mdb"));
        QFile::remove(m_path);
        TFoliantaSchema::Create(m_path, false);
        m_connection = std::make_unique<TADOConnection>();
        m_connection->SetConnectionString(TFoliantaSchema::FileConnectionString(m_path));
        m_connection->SetConnected(true);
    }
    // Closes the connection before the next init removes and makes the file again.
    void cleanup() { m_connection.reset(); }

    // Four conditions over the :pattern parameter: every row, a subset by title, a subset by
    // author, and a pattern that matches nothing, which covers the empty list.
    void partsFollowOneRead_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("every title") << QStringLiteral("BOOK_NAME LIKE :pattern") << QStringLiteral("%");
        QTest::newRow("some titles") << QStringLiteral("BOOK_NAME LIKE :pattern") << QStringLiteral("%a%");
        QTest::newRow("some authors") << QStringLiteral("BOOK_AUTOR LIKE :pattern") << QStringLiteral("%X%");
        QTest::newRow("none") << QStringLiteral("BOOK_NAME LIKE :pattern") << QStringLiteral("%nothing%");
    }

    // Dates of every storage class (ISO text, whole and real numbers, other
    // text, a blob, null), ties of date and of date and order, orders that
    // are null or text; split at every key the rows hold and at keys
    // between and beyond them.
    void partsFollowOneRead()
    {
        QFETCH(QString, condition);
        QFETCH(QString, pattern);
        // Row 15 has a null name and author, so LIKE leaves it out even for '%'. Rows 9 and 16 tie
        // on both date 20240101 and order 4. Rows 1 and 3 tie on date and order and differ only in
        // group, and rows 5 and 15 tie likewise.
        Exec(*m_connection,
             QStringLiteral(
                 "INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_MEMO, BOOK_ORDER, BOOK_GROUP)"
                 " VALUES (1, 'a1', 'X', '2024-03-05', 'm1', 3, 1), (2, 'b2', 'Y', '2024-03-05', 'm2', 1, 1),"
                 " (3, 'a3', 'X', '2024-03-05', 'm3', 3, 2), (4, 'a4', 'Y', '2024-03-05', 'm4', NULL, 1),"
                 " (5, 'b5', 'X', '2024-03-05', 'm5', 2, 1), (6, 'a6', 'X', '2024-03-04', 'm6', 7, 1),"
                 " (7, 'a7', 'Y', NULL, 'm7', 1, 1), (8, 'b8', 'X', NULL, 'm8', NULL, 1),"
                 " (9, 'a9', 'X', 20240101, 'm9', 4, 1), (10, 'a10', 'X', 3.5, 'm10', 4, 1),"
                 " (11, 'b11', 'Y', 'yesterday', 'm11', 5, 1), (12, 'a12', 'X', x'00', 'm12', 6, 1),"
                 " (13, 'a13', 'X', '2024-03-05', 'm13', 'late', 1), (14, 'a14', 'Y', '2024-03-06', 'm14', 1, 1),"
                 " (15, NULL, NULL, '2024-03-05', 'm15', 2, 1), (16, 'a16', 'X', 20240101, 'm16', 4, 1)"));

        // The reference: one read with the same condition, order and parameter. Its rows are what
        // every split must reproduce.
        TADODataSet whole;
        whole.SetConnection(m_connection.get());
        whole.SetDeferredFields(kMemo);
        whole.SetCommandText(QStringLiteral("SELECT * FROM TMYBOOK WHERE ") + condition + kOrder);
        whole.SetParameter(QStringLiteral("pattern"), pattern);
        whole.Open();
        const QStringList expected = DataSetRows(whole);

        QList<TBookSearchSplit::TKey> keys;
        TADODataSet stored;
        stored.SetConnection(m_connection.get());
        // Split keys are taken from the data itself: each distinct pair where neither part is
        // null.
        stored.SetCommandText(QStringLiteral("SELECT DISTINCT BOOK_DATE, BOOK_ORDER FROM TMYBOOK"
                                             " WHERE BOOK_DATE IS NOT NULL AND BOOK_ORDER IS NOT NULL"));
        stored.Open();
        for (stored.First(); !stored.Eof(); stored.Next())
            keys.append({stored.CurrentValue(0), stored.CurrentValue(1)});
        // Worked count: of the 16 rows, 4, 7 and 8 have a null part, and 3, 15 and 16 repeat the
        // pairs of 1, 5 and 9, leaving 10 distinct pairs.
        QCOMPARE(keys.size(), 10);
        // Keys that no row holds: order 0 before every order of that date, 2.5 between orders 2
        // and 3, and a date text that sorts after '2024-03-05' and before '2024-03-06'.
        keys.append({QStringLiteral("2024-03-05"), 0});
        keys.append({QStringLiteral("2024-03-05"), 2.5});
        keys.append({QStringLiteral("2024-03-05 12:00"), 1});
        keys.append({QStringLiteral("9999"), 1}); // after every date
        keys.append({-1, 1});                     // before every date

        for (const TBookSearchSplit::TKey &key : std::as_const(keys)) {
            // The key, written as date/order, labels a failing check so the report names the split
            // that broke.
            const QByteArray at = (key.date.toString() + u'/' + key.order.toString()).toUtf8();
            TADODataSet list;
            list.SetConnection(m_connection.get());
            // Open takes the bare condition and a parameter map keyed with the colon, ":pattern",
            // unlike SetParameter in the reference read.
            QVERIFY2(TBookSearchSplit::Open(list, condition, {{QStringLiteral(":pattern"), pattern}}, kMemo, key),
                     at.constData());
            // The list is left on its first row, or at -1 when the condition matches nothing.
            QCOMPARE(list.RecNo(), expected.isEmpty() ? -1 : 0);
            // Whole row lists are compared, so both the content and the order must match for each
            // key.
            QVERIFY2(DataSetRows(list) == expected, at.constData());
        }
    }

    // The key halves the rows, near enough; a table of a smaller span, or
    // without a row with date and order, gives none.
    void middleKey()
    {
        TADODataSet sample;
        sample.SetConnection(m_connection.get());
        // With an empty table there is no row with both date and order, so even a limit of 0 gives
        // no key.
        QCOMPARE(TBookSearchSplit::MiddleKey(sample, 0).has_value(), false);
        // 1000 rows dated i / 3 days after 2000-01-01, so i = 1 and 2 fall on the first day and
        // later days hold three rows each. BOOK_ORDER is i % 7.
        Exec(*m_connection, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
                                           " INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_DATE, BOOK_ORDER, BOOK_GROUP)"
                                           " SELECT i, 'n' || i, date('2000-01-01', '+' || (i / 3) || ' days'),"
                                           " i % 7, 1 FROM n"));
        // With the limit equal to the 1000 rows no key comes back; with one below it, 999, a key
        // does.
        QVERIFY(!TBookSearchSplit::MiddleKey(sample, 1000).has_value());
        const std::optional<TBookSearchSplit::TKey> key = TBookSearchSplit::MiddleKey(sample, 999);
        QVERIFY(key.has_value());
        // Counts the rows that sort before the key in kOrder: a later date, or the same date with
        // a smaller order. A count between 400 and 600 of the 1000 is accepted as a half.
        QSqlQuery before(m_connection->Database());
        before.prepare(QStringLiteral("SELECT count(*) FROM TMYBOOK WHERE BOOK_DATE > ?"
                                      " OR (BOOK_DATE = ? AND BOOK_ORDER < ?)"));
        before.addBindValue(key->date);
        before.addBindValue(key->date);
        before.addBindValue(key->order);
        QVERIFY(before.exec() && before.next());
        QVERIFY2(before.value(0).toInt() > 400 && before.value(0).toInt() < 600, qPrintable(before.value(0).toString()));

        // With every order null, no row qualifies, so there is no key.
        Exec(*m_connection, QStringLiteral("UPDATE TMYBOOK SET BOOK_ORDER = NULL"));
        QVERIFY(!TBookSearchSplit::MiddleKey(sample, 0).has_value());
    }

    // The rest of a list is taken only when the file is as it was when its
    // read began: not after another program wrote to it meanwhile, nor
    // while the window's connection is inside a transaction, whose writes
    // another connection does not see.
    void restNeedsAnUnchangedFile_data()
    {
        // meanwhile is a write by a second connection after the prefetch starts. before runs on
        // the window's own connection ahead of it. taken says whether AppendTo adds the prefetched
        // row.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("taken");
        QTest::newRow("nothing") << QString() << QString() << true;
        QTest::newRow("written by another program")
            << QStringLiteral("UPDATE TMYBOOK SET BOOK_NAME = 'renamed' WHERE BOOK_ID = 2") << QString() << false;
        QTest::newRow("in a transaction") << QString() << QStringLiteral("BEGIN") << false;
    }

    void restNeedsAnUnchangedFile()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, before);
        QFETCH(bool, taken);
        // Row 2 is what the prefetch fetches; row 1 is what the head read lists.
        Exec(*m_connection, QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_DATE, BOOK_ORDER, BOOK_GROUP)"
                                           " VALUES (1, 'one', '2024-01-01', 1, 1), (2, 'two', '2024-01-02', 2, 1)"));
        if (!before.isEmpty())
            Exec(*m_connection, before);
        const QString part = QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_ID = %1");
        // The prefetch is made with the query for row 2 and no parameters. It is made before the
        // other connection writes, so that write falls between the start of the read and AppendTo.
        TBookListPrefetch rest(*m_connection, {{part.arg(2), {}}}, kMemo);
        if (!meanwhile.isEmpty()) {
            // A second connection to the same file stands in for another program.
            TADOConnection other;
            other.SetConnectionString(TFoliantaSchema::FileConnectionString(m_path));
            other.SetConnected(true);
            Exec(other, meanwhile);
        }
        TADODataSet head;
        head.SetConnection(m_connection.get());
        head.SetDeferredFields(kMemo);
        head.SetCommandText(part.arg(1));
        head.Open();
        // TakeLoaded moves head's rows out so the prefetch can add to them; OpenLoaded below
        // reopens head on the merged rows.
        TADODataSet::Loaded rows = head.TakeLoaded();
        QCOMPARE(rest.AppendTo(rows), taken);
        head.SetCommandText(part.arg(1));
        QVERIFY(head.OpenLoaded(std::move(rows)));
        // Worked: one row from head, plus row 2 only when the rest was taken.
        QCOMPARE(head.RecordCount(), taken ? 2 : 1);
        // Ends the transaction that "before" opened.
        if (!before.isEmpty())
            Exec(*m_connection, QStringLiteral("ROLLBACK"));
    }

    // A search over all categories of a collection large enough to be read
    // in two parts lists what one read of it lists.
    void searchOfALargeCollection()
    {
        // 60000 rows. Every third title starts with 'Common ', every thousandth date is null, each
        // date holds 50 rows with orders i % 13 so they tie, and the groups run 1 to 5.
        Exec(*m_connection,
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000)"
                            " INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_MEMO, BOOK_ORDER,"
                            " BOOK_GROUP) SELECT i, CASE WHEN i % 3 = 0 THEN 'Common ' ELSE 'Rare ' END || i,"
                            " 'A' || (i % 10), CASE WHEN i % 1000 = 0 THEN NULL"
                            " ELSE date('2000-01-01', '+' || (i / 50) || ' days') END, 'text ' || i, i % 13, 1 + i % 5"
                            " FROM n"));
        // A TdmFolianta with its own saved connection to the same file, so the search runs as in
        // the program.
        TdmFolianta dm(nullptr);
        dm.SaveConnectionString(TFoliantaSchema::FileConnectionString(m_path));
        QVERIFY(dm.ConnectSaved());
        dm.SearchBooks(TSearchKind::Title, QStringLiteral("common"), QStringLiteral("1"));
        const QStringList listed = DataSetRows(*dm.Books());
        // 20000 is 60000 / 3. Every matching title is listed, whichever of the five groups it is
        // in.
        QCOMPARE(listed.size(), 20000);
        // The search leaves the list on its first row.
        QCOMPARE(dm.Books()->RecNo(), 0);

        TADODataSet whole;
        // The reference read uses the data module's own connection, so both sides read the same
        // file state.
        whole.SetConnection(dm.Connection());
        whole.SetDeferredFields(kMemo);
        whole.SetCommandText(QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_NAME LIKE :pattern") + kOrder);
        whole.SetParameter(QStringLiteral("pattern"), QStringLiteral("%common%"));
        whole.Open();
        QVERIFY(DataSetRows(whole) == listed);
    }

private:
    // One directory for the whole test object; each init places the file in it again.
    QTemporaryDir m_dir;
    QString m_path;
    // Made in init and dropped in cleanup. Exec and every dataset in a case use it.
    std::unique_ptr<TADOConnection> m_connection;
};

QTEST_GUILESS_MAIN(TestSplitSearch)
#include "test_split_search.moc"
