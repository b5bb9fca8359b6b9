#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"

#include "ArticleDatabaseTest.h"
#include "TestBackend.h"

#include <QSqlQuery>
#include <QtTest>

#include <functional>

namespace {

// Every loaded value of the article list, a row a line.
QStringList rows(const TADODataSet *list)
{
    QStringList result;
    for (int row = 0; row < list->RecordCount(); ++row) {
        QStringList values;
        for (int field = 0; field < list->FieldCount(); ++field)
            values << list->TextAt(row, field);
        result << values.join(u'|');
    }
    return result;
}

} // namespace

// The first category's list, read ahead at start-up, is the list as the
// database holds it when the category is opened, whatever was written in
// between and by whom.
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

    void listIsCurrent_data()
    {
        QTest::addColumn<std::function<void(TdmFolianta &)>>("meanwhile");
        QTest::addColumn<QStringList>("ids");
        const auto write = [](TdmFolianta &dm, const QString &sql) {
            QSqlQuery query(dm.Connection()->Database());
            if (!query.exec(sql))
                qFatal("cannot write: %s", qPrintable(sql));
        };
        QTest::newRow("nothing") << std::function<void(TdmFolianta &)>([](TdmFolianta &) {})
                                 << QStringList{QStringLiteral("2"), QStringLiteral("1")};
        QTest::newRow("another list opened first")
            << std::function<void(TdmFolianta &)>([](TdmFolianta &dm) { dm.OpenBookList(QStringLiteral("-1")); })
            << QStringList{QStringLiteral("2"), QStringLiteral("1")};
        QTest::newRow("article added on the same connection")
            << std::function<void(TdmFolianta &)>([write](TdmFolianta &dm) {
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
        const QStringList ahead = rows(dm.Books());
        const int id = dm.Books()->FieldIndex(QStringLiteral("BOOK_ID"));
        QStringList listed;
        for (int row = 0; row < dm.Books()->RecordCount(); ++row)
            listed << dm.Books()->TextAt(row, id);
        QCOMPARE(listed, ids);

        // The same as the list read now, field by field.
        dm.OpenBookList(QStringLiteral("4"));
        QCOMPARE(ahead, rows(dm.Books()));
    }
};

int main(int argc, char **argv)
{
    return RunOnBothBackends<QCoreApplication, TestListAhead>(argc, argv);
}

#include "test_list_ahead.moc"
