/*
 * Checks lists that are read on a worker thread ahead of time: the first category's article list,
 * the start-up category data, and the hits of a full-text search. Each case lets something happen
 * in between, such as a write by the window's connection, a commit by another program, a held
 * transaction or a different saved file. It then checks whether the open call reports that it took
 * the pre-read rows. Whether or not they were taken, the rows shown must equal a fresh read, field
 * for field. On a server the pre-read rows are expected never to be taken.
 */
#include "folianta/store/TFullTextSearch.h"
#include "folianta/store/TStartupReadAhead.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"

#include "ArticleDatabaseTest.h"
#include "DataSetRows.h"
#include "TestBackend.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <functional>

// A list read ahead on a worker (the first category's at start-up, the
// hits of a full-text search) is the list as the database holds it when the
// window shows it, whatever was written in between and by whom.
class TestListAhead : public ArticleDatabaseTest
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The test's files are small.
        TdmFolianta::SetReadAheadFrom(0);
    }

    // Lists are ordered by date, newest first, so category 4 lists article 2 before article 1.
    // Article 3 is in category 2.
    void init()
    {
        REQUIRE_BACKEND();
        SetUpCase();
        // Categories 4 (top level, first in order), 5 under it, and 2.
        ExecDatabase(m_db, {QStringLiteral("INSERT INTO TMYGROUP VALUES (5, 'Sub', 0, 4), (4, 'First', 1, -1),"
                                           " (2, 'Second', 2, -1)"),
                            QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_MEMO,"
                                           " BOOK_ORDER, BOOK_GROUP) VALUES (1, 'One', 'A', '2024-01-02', 'text 1', 1, 4),"
                                           " (2, 'Two', 'B', '2024-01-03', 'text 2', 2, 4),"
                                           " (3, 'Three', 'C', '2024-01-04', 'text 3', 3, 2)")});
    }
    void cleanup() { TearDownCase(); }

    // Writes through the data module's own connection, so the change is the window's own and not
    // another program's. A failure aborts the run.
    static void write(TdmFolianta &dm, const QString &sql)
    {
        QSqlQuery query(dm.Connection()->Database());
        if (!query.exec(sql))
            qFatal("cannot write: %s", qPrintable(sql));
    }

    // Rows give the change made in between, the ids expected in category 4, and whether the rows
    // read ahead may be used. Opening another list does not spoil them. Any write does, even a
    // rename that leaves the ids as they were.
    void listIsCurrent_data()
    {
        QTest::addColumn<std::function<void(TdmFolianta &)>>("meanwhile");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("taken");
        QTest::newRow("nothing") << std::function<void(TdmFolianta &)>([](TdmFolianta &) {})
                                 << QStringList{QStringLiteral("2"), QStringLiteral("1")} << true;
        QTest::newRow("another list opened first")
            << std::function<void(TdmFolianta &)>([](TdmFolianta &dm) { dm.OpenBookList(QStringLiteral("-1")); })
            << QStringList{QStringLiteral("2"), QStringLiteral("1")} << true;
        QTest::newRow("article added on the same connection")
            << std::function<void(TdmFolianta &)>([](TdmFolianta &dm) {
                   write(dm, QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_DATE, BOOK_ORDER, BOOK_GROUP)"
                                            " VALUES (9, 'Nine', '2024-01-09', 9, 4)"));
               })
            << QStringList{QStringLiteral("9"), QStringLiteral("2"), QStringLiteral("1")} << false;
        QTest::newRow("article renamed by another program")
            << std::function<void(TdmFolianta &)>([this](TdmFolianta &) {
                   ExecDatabase(m_db, {QStringLiteral("UPDATE TMYBOOK SET BOOK_NAME = 'Renamed' WHERE BOOK_ID = 1")});
               })
            << QStringList{QStringLiteral("2"), QStringLiteral("1")} << false;
        QTest::newRow("article moved away by another program")
            << std::function<void(TdmFolianta &)>([this](TdmFolianta &) {
                   ExecDatabase(m_db, {QStringLiteral("UPDATE TMYBOOK SET BOOK_GROUP = 2 WHERE BOOK_ID = 2")});
               })
            << QStringList{QStringLiteral("1")} << false;
    }

    void listIsCurrent()
    {
        QFETCH(std::function<void(TdmFolianta &)>, meanwhile);
        QFETCH(QStringList, ids);
        QFETCH(bool, taken);
        TdmFolianta dm(nullptr);
        // The read-ahead is started before the connection is made, so the worker can read before
        // the window asks.
        dm.StartReadAhead();
        QVERIFY(dm.ConnectSaved());
        // Long enough for the read ahead to be done before the change.
        QTest::qWait(200);
        meanwhile(dm);
        // A server's list is always read by the window.
        QCOMPARE(dm.OpenBookList(QStringLiteral("4")), taken && !OnServer());
        const QStringList ahead = DataSetRows(*dm.Books());
        const int id = dm.Books()->FieldIndex(QStringLiteral("BOOK_ID"));
        QStringList listed;
        for (int row = 0; row < dm.Books()->RecordCount(); ++row)
            listed << dm.Books()->TextAt(row, id);
        QCOMPARE(listed, ids);

        // The same as the list read now, field by field.
        dm.OpenBookList(QStringLiteral("4"));
        QCOMPARE(ahead, DataSetRows(*dm.Books()));
    }

    // What the window reads at start-up, read ahead before its connection is
    // made: taken only where it is what the window would read at that
    // moment (the list on the window's connection, inside its transaction
    // when it holds one). before runs once the worker has read, before the window
    // connects; after between the category data and the list.
    void startupReadAhead_data()
    {
        using Step = std::function<void(TADOConnection &)>;
        QTest::addColumn<Step>("setup");
        QTest::addColumn<Step>("before");
        QTest::addColumn<bool>("otherFile");
        QTest::addColumn<Step>("after");
        QTest::addColumn<bool>("groupsTaken");
        QTest::addColumn<bool>("listTaken");
        const Step nothing = [](TADOConnection &) {};
        // One commit that renames category 4 and moves article 2 out of it, changing both the
        // category data and the list.
        const Step otherCommits = [this](TADOConnection &) {
            ExecDatabase(m_db, {QStringLiteral("UPDATE TMYGROUP SET GROUP_NAME = 'Renamed' WHERE GROUP_ID = 4"),
                                QStringLiteral("UPDATE TMYBOOK SET BOOK_GROUP = 2 WHERE BOOK_ID = 2")});
        };
        QTest::newRow("nothing") << nothing << nothing << false << nothing << true << true;
        QTest::newRow("another program commits before the window connects")
            << nothing << otherCommits << false << nothing << false << false;
        QTest::newRow("another program commits after the category data")
            << nothing << nothing << false << otherCommits << true << false;
        QTest::newRow("the window writes after the category data")
            << nothing << nothing << false << Step([](TADOConnection &window) {
                   QSqlQuery query(window.Database());
                   QVERIFY(query.exec(QStringLiteral("UPDATE TMYBOOK SET BOOK_NAME = 'Mine' WHERE BOOK_ID = 1")));
               })
            << true << false;
        QTest::newRow("the window holds a transaction")
            << nothing << nothing << false << Step([](TADOConnection &window) { window.BeginTrans(); }) << true
            << false;
        QTest::newRow("the saved connection names another file")
            << nothing << nothing << true << nothing << false << false;
        // Without this index the list is not taken from the worker, even with nothing changed.
        QTest::newRow("a file without the list indexes") << Step([this](TADOConnection &) {
            ExecDatabase(m_db, {QStringLiteral("DROP INDEX IF EXISTS TMYBOOK_GROUP_LIST")});
        }) << nothing << false << nothing << false << false;
    }

    void startupReadAhead()
    {
        using Step = std::function<void(TADOConnection &)>;
        QFETCH(Step, setup);
        QFETCH(Step, before);
        QFETCH(bool, otherFile);
        QFETCH(Step, after);
        QFETCH(bool, groupsTaken);
        QFETCH(bool, listTaken);
        const QString listSql =
            QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_GROUP=:group ORDER BY BOOK_DATE DESC, BOOK_ORDER");
        const QString firstSql =
            QStringLiteral("SELECT GROUP_ID FROM TMYGROUP WHERE GROUP_PARENT = -1 ORDER BY GROUP_ORDER LIMIT 1");
        const QStringList memo{QStringLiteral("BOOK_MEMO")};
        TADOConnection window;
        setup(window);
        // The worker starts from the saved connection string. It is given the category query, the
        // query that finds the first top-level category (4 here), the list query with its
        // parameter name, and BOOK_MEMO as a deferred field.
        TStartupReadAhead ahead(
            TdmFolianta(nullptr).LoadConnectionString(),
            TStartupReadAhead::TQueries{TdmFolianta::GroupListSql, firstSql, listSql, QStringLiteral("group"), memo});
        // Long enough for the worker to have read.
        QTest::qWait(200);
        before(window);
        // Saving another file changes the saved connection string. The window connects to the new
        // one, and Attach gets the same string, so it can tell it differs from what the worker
        // read.
        if (otherFile)
            m_fixture->MakeSavedDatabaseFile(QStringLiteral("other/Other.mdb"));
        const QString saved = TdmFolianta(nullptr).LoadConnectionString();
        window.SetConnectionString(saved);
        window.SetConnected(true);
        ahead.Attach(window, saved);

        TADODataSet groups;
        groups.SetConnection(&window);
        groups.SetCommandText(TdmFolianta::GroupListSql);
        // A server is always read by the window.
        QCOMPARE(ahead.OpenGroupsInto(groups), groupsTaken && !OnServer());
        // When the rows were not taken, the data set is still closed, so it is opened the normal
        // way.
        if (!groups.Active())
            groups.Open();
        // The same as what the window reads now.
        const QStringList shownGroups = DataSetRows(groups);
        groups.Close();
        groups.Open();
        QCOMPARE(shownGroups, DataSetRows(groups));
        after(window);
        TADODataSet list;
        list.SetConnection(&window);
        // The deferred field matches the worker's, so both read the same columns.
        list.SetDeferredFields(memo);
        list.SetCommandText(listSql);
        list.SetParameter(QStringLiteral("group"), QStringLiteral("4"));
        QCOMPARE(ahead.OpenListInto(list), listTaken && !OnServer());
        if (!list.Active())
            list.Open();
        const QStringList shownList = DataSetRows(list);
        list.Close();
        list.Open();
        QCOMPARE(shownList, DataSetRows(list));
    }

    // Every article's text holds "text"; the search's thread reads the
    // hits' list before it answers, the window shows it after a write.
    void hitListIsCurrent_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<std::function<void(TdmFolianta &)>>("meanwhile");
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<QStringList>("names");
        const std::function<void(TdmFolianta &)> nothing = [](TdmFolianta &) {};
        QTest::newRow("nothing") << QString() << nothing << true
                                 << QStringList{QStringLiteral("Three"), QStringLiteral("Two"), QStringLiteral("One")};
        QTest::newRow("nothing, in a category")
            << QStringLiteral("4") << nothing << true << QStringList{QStringLiteral("Two"), QStringLiteral("One")};
        QTest::newRow("article renamed by another program")
            << QString() << std::function<void(TdmFolianta &)>([this](TdmFolianta &) {
                   ExecDatabase(m_db, {QStringLiteral("UPDATE TMYBOOK SET BOOK_NAME = 'Renamed' WHERE BOOK_ID = 1")});
               })
            << false << QStringList{QStringLiteral("Three"), QStringLiteral("Two"), QStringLiteral("Renamed")};
        QTest::newRow("article moved away by another program")
            << QStringLiteral("4") << std::function<void(TdmFolianta &)>([this](TdmFolianta &) {
                   ExecDatabase(m_db, {QStringLiteral("UPDATE TMYBOOK SET BOOK_GROUP = 2 WHERE BOOK_ID = 2")});
               })
            << false << QStringList{QStringLiteral("One")};
        QTest::newRow("article deleted by another program")
            << QString() << std::function<void(TdmFolianta &)>([this](TdmFolianta &) {
                   ExecDatabase(m_db, {QStringLiteral("DELETE FROM TMYBOOK WHERE BOOK_ID = 3")});
               })
            << false << QStringList{QStringLiteral("Two"), QStringLiteral("One")};
        QTest::newRow("article renamed on the same connection")
            << QString() << std::function<void(TdmFolianta &)>([](TdmFolianta &dm) {
                   write(dm, QStringLiteral("UPDATE TMYBOOK SET BOOK_NAME = 'Mine' WHERE BOOK_ID = 2"));
               })
            << false << QStringList{QStringLiteral("Three"), QStringLiteral("Mine"), QStringLiteral("One")};
    }

    void hitListIsCurrent()
    {
        QFETCH(QString, category);
        QFETCH(std::function<void(TdmFolianta &)>, meanwhile);
        QFETCH(bool, handedOver);
        QFETCH(QStringList, names);
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        QSignalSpy found(dm.FullText(), &TFullTextSearch::Found);
        dm.SearchFullText(QStringLiteral("text"), category);
        // The answer comes once the list is read.
        QVERIFY(found.wait(30000));
        // The change comes after the search has answered and before the window opens the hits.
        meanwhile(dm);
        // The second argument of Found carries the ids of the hits.
        const QVector<qint64> hits = found.first().at(1).value<QVector<qint64>>();
        const bool tookRows = dm.OpenFullTextHits(hits, category);
        const QStringList shown = DataSetRows(*dm.Books());
        const int name = dm.Books()->FieldIndex(QStringLiteral("BOOK_NAME"));
        QStringList listed;
        for (int row = 0; row < dm.Books()->RecordCount(); ++row)
            listed << dm.Books()->TextAt(row, name);
        QCOMPARE(listed, names);
        // The memo of the current row is loaded whenever there is a hit.
        QCOMPARE(dm.Books()->FieldByName(QStringLiteral("BOOK_MEMO")).AsString().isEmpty(), names.isEmpty());
        // A server's list is always read by the window.
        QCOMPARE(tookRows, handedOver && !OnServer());

        // The same as the list read now, field by field; the rows read
        // ahead are handed over once.
        QVERIFY(!dm.OpenFullTextHits(hits, category));
        QCOMPARE(shown, DataSetRows(*dm.Books()));
    }
};

// Runs every case once on a database file and once on a server.
int main(int argc, char **argv)
{
    return RunOnBothBackends<QCoreApplication, TestListAhead>(argc, argv);
}

#include "test_list_ahead.moc"
