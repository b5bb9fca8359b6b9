#include "folianta/store/TFullTextSearch.h"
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

    static void write(TdmFolianta &dm, const QString &sql)
    {
        QSqlQuery query(dm.Connection()->Database());
        if (!query.exec(sql))
            qFatal("cannot write: %s", qPrintable(sql));
    }

    void listIsCurrent_data()
    {
        QTest::addColumn<std::function<void(TdmFolianta &)>>("meanwhile");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("nothing") << std::function<void(TdmFolianta &)>([](TdmFolianta &) {})
                                 << QStringList{QStringLiteral("2"), QStringLiteral("1")};
        QTest::newRow("another list opened first")
            << std::function<void(TdmFolianta &)>([](TdmFolianta &dm) { dm.OpenBookList(QStringLiteral("-1")); })
            << QStringList{QStringLiteral("2"), QStringLiteral("1")};
        QTest::newRow("article added on the same connection")
            << std::function<void(TdmFolianta &)>([](TdmFolianta &dm) {
                   write(dm, QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_DATE, BOOK_ORDER, BOOK_GROUP)"
                                            " VALUES (9, 'Nine', '2024-01-09', 9, 4)"));
               })
            << QStringList{QStringLiteral("9"), QStringLiteral("2"), QStringLiteral("1")};
        QTest::newRow("article renamed by another program")
            << std::function<void(TdmFolianta &)>([this](TdmFolianta &) {
                   ExecDatabase(m_db, {QStringLiteral("UPDATE TMYBOOK SET BOOK_NAME = 'Renamed' WHERE BOOK_ID = 1")});
               })
            << QStringList{QStringLiteral("2"), QStringLiteral("1")};
        QTest::newRow("article moved away by another program")
            << std::function<void(TdmFolianta &)>([this](TdmFolianta &) {
                   ExecDatabase(m_db, {QStringLiteral("UPDATE TMYBOOK SET BOOK_GROUP = 2 WHERE BOOK_ID = 2")});
               })
            << QStringList{QStringLiteral("1")};
    }

    void listIsCurrent()
    {
        QFETCH(std::function<void(TdmFolianta &)>, meanwhile);
        QFETCH(QStringList, ids);
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved(TListAhead::FirstCategory));
        // Long enough for the read ahead to be done before the change.
        QTest::qWait(200);
        meanwhile(dm);
        dm.OpenBookList(QStringLiteral("4"));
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
        meanwhile(dm);
        const QVector<qint64> hits = found.first().at(1).value<QVector<qint64>>();
        const bool tookRows = dm.OpenFullTextHits(hits, category);
        const QStringList shown = DataSetRows(*dm.Books());
        const int name = dm.Books()->FieldIndex(QStringLiteral("BOOK_NAME"));
        QStringList listed;
        for (int row = 0; row < dm.Books()->RecordCount(); ++row)
            listed << dm.Books()->TextAt(row, name);
        QCOMPARE(listed, names);
        QCOMPARE(dm.Books()->FieldByName(QStringLiteral("BOOK_MEMO")).AsString().isEmpty(), names.isEmpty());
        // A server's list is always read by the window.
        QCOMPARE(tookRows, handedOver && !OnServer());

        // The same as the list read now, field by field; the rows read
        // ahead are handed over once.
        QVERIFY(!dm.OpenFullTextHits(hits, category));
        QCOMPARE(shown, DataSetRows(*dm.Books()));
    }
};

int main(int argc, char **argv)
{
    return RunOnBothBackends<QCoreApplication, TestListAhead>(argc, argv);
}

#include "test_list_ahead.moc"
