// Moving categories and articles, on a database file and on the server:
// the moves checked against the plain reading of the tree's rules.
#include "ArticleDatabaseTest.h"
#include "OtherProgramLock.h"
#include "ReferenceTree.h"
#include "TScriptedProgress.h"
#include "TestBackend.h"
#include "Texts.h"

#include "folianta/store/TBookMove.h"
#include "folianta/store/TGroupMove.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using Verdict = TGroupMoveRule::Verdict;
Q_DECLARE_METATYPE(Verdict)

namespace {

// Rows "id:parent" as category rows, GROUP_ORDER equal to the id unless
// given as a third part ("id:parent:order").
QStringList GroupInserts(const QString &rows)
{
    QStringList statements;
    for (const QString &token : rows.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(u':');
        statements << QStringLiteral("INSERT INTO TMYGROUP VALUES (%1, 'g%1', %2, %3)")
                          .arg(parts[0], parts.value(2, parts[0]), parts[1]);
    }
    return statements;
}

// Categories 10 and 20, and count articles (ids 0 to count - 1) in 10.
QStringList ArticlesInTen(int count)
{
    QStringList values;
    for (int id = 0; id < count; ++id)
        values << QStringLiteral("(%1,'t%1','a','2024-01-01','x',%1,10)").arg(id);
    return GroupInserts(QStringLiteral("10:-1 20:-1"))
           << QStringLiteral("INSERT INTO TMYBOOK VALUES ") + values.join(u',');
}

} // namespace

class TestMoves : public ArticleDatabaseTest
{
    Q_OBJECT

    std::unique_ptr<TdmFolianta> Connect() const { return m_fixture->Connect(); }
    // Every category row as "id:name:order:parent", in id order.
    QStringList GroupRows() const
    {
        QStringList rows;
        for (const QStringList &row : QueryDatabase(
                 m_db, QStringLiteral(
                           "SELECT GROUP_ID, GROUP_NAME, GROUP_ORDER, GROUP_PARENT FROM TMYGROUP ORDER BY GROUP_ID")))
            rows << row.join(u':');
        return rows;
    }
    // The tree the rows build now, read by the plain rules.
    QString TreeNow() const
    {
        QList<TGroupRow> rows;
        for (const QStringList &row : QueryDatabase(
                 m_db, QStringLiteral("SELECT GROUP_ID, GROUP_NAME, GROUP_PARENT FROM TMYGROUP ORDER BY GROUP_ORDER")))
            rows.append({row[0], row[1], row[2]});
        return ReferenceOutline(rows);
    }
    // Every article as "id:order:group:title:text", in id order.
    QStringList BookRows() const
    {
        QStringList rows;
        for (const QStringList &row : QueryDatabase(
                 m_db,
                 QStringLiteral(
                     "SELECT BOOK_ID, BOOK_ORDER, BOOK_GROUP, BOOK_NAME, BOOK_MEMO FROM TMYBOOK ORDER BY BOOK_ID")))
            rows << row.join(u':');
        return rows;
    }
    // The articles of a category as its list holds them.
    static QList<TBookMove::Book> Listed(TdmFolianta &dm, const QString &group)
    {
        dm.OpenBookList(group);
        TADODataSet &list = *dm.Books();
        QList<TBookMove::Book> books;
        for (int row = 0; row < list.RecordCount(); ++row)
            books.append({list.TextAt(row, list.FieldIndex(QStringLiteral("BOOK_ID"))),
                          list.TextAt(row, list.FieldIndex(QStringLiteral("BOOK_GROUP"))), list.RowIdAt(row)});
        return books;
    }

private slots:
    void init()
    {
        REQUIRE_BACKEND();
        SetUpCase();
    }
    void cleanup() { TearDownCase(); }

    void groupMoves_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("shape"); // the tree afterwards, by the plain reading

        QTest::newRow("leaf below another top category") << "1:-1 2:1 3:-1"
                                                         << "2"
                                                         << "3" << Verdict::Allowed << "1 3(2)";
        QTest::newRow("takes its place by order, not the last") << "1:-1 2:1 3:-1 4:3"
                                                                << "2"
                                                                << "3" << Verdict::Allowed << "1 3(2 4)";
        QTest::newRow("branch to the top, between by order") << "1:-1 2:1 5:2 3:-1"
                                                             << "2"
                                                             << "-1" << Verdict::Allowed << "1 2(5) 3";
        QTest::newRow("down a level into a sibling") << "1:-1 2:1 3:1 4:2"
                                                     << "2"
                                                     << "3" << Verdict::Allowed << "1(3(2(4)))";
        QTest::newRow("id 0 is a category") << "0:-1 1:-1 2:1"
                                            << "2"
                                            << "0" << Verdict::Allowed << "0(2) 1";
        QTest::newRow("onto its own parent") << "1:-1 2:1"
                                             << "2"
                                             << "1" << Verdict::Unchanged << "1(2)";
        QTest::newRow("top category to the top") << "1:-1 2:-1"
                                                 << "1"
                                                 << "-1" << Verdict::Unchanged << "1 2";
        QTest::newRow("into itself") << "1:-1 2:1"
                                     << "1"
                                     << "1" << Verdict::IntoOwnBranch << "1(2)";
        QTest::newRow("into its child") << "1:-1 2:1"
                                        << "1"
                                        << "2" << Verdict::IntoOwnBranch << "1(2)";
        QTest::newRow("into a node deep below it") << "1:-1 2:1 3:2 4:3 5:-1"
                                                   << "2"
                                                   << "4" << Verdict::IntoOwnBranch << "1(2(3(4))) 5";
        QTest::newRow("target deleted") << "1:-1 2:1"
                                        << "2"
                                        << "9" << Verdict::MissingTarget << "1(2)";
        QTest::newRow("target cut off in a cycle") << "1:-1 2:1 5:6 6:5"
                                                   << "2"
                                                   << "5" << Verdict::MissingTarget << "1(2)";
        QTest::newRow("category deleted") << "1:-1 3:-1"
                                          << "2"
                                          << "3" << Verdict::MissingSource << "1 3";
        QTest::newRow("category cut off") << "1:-1 2:9"
                                          << "2"
                                          << "1" << Verdict::MissingSource << "1";
    }

    void groupMoves()
    {
        QFETCH(QString, rows);
        QFETCH(QString, id);
        QFETCH(QString, parent);
        QFETCH(Verdict, verdict);
        QFETCH(QString, shape);
        ExecDatabase(m_db, GroupInserts(rows));
        const QStringList before = GroupRows();
        auto dm = Connect();

        QCOMPARE(TGroupMove::Run(*dm, id, parent).verdict, verdict);

        QCOMPARE(TreeNow(), shape);
        // Only the parent of the moved row changes: ids, names and orders
        // stay.
        QStringList expected = before;
        if (verdict == Verdict::Allowed) {
            for (QString &row : expected)
                if (row.section(u':', 0, 0) == id)
                    row = row.section(u':', 0, 2) + u':' + parent;
        }
        QCOMPARE(GroupRows(), expected);
    }

    void depthLimits_data()
    {
        QTest::addColumn<int>("targetLevel"); // level of the new parent in a chain
        QTest::addColumn<int>("branchDepth"); // levels below the moved category
        QTest::addColumn<Verdict>("verdict");
        // A new child may be made below level 49 at most (the category
        // commands' limit), and no node may come to lie below level 51,
        // the deepest the tree shows.
        QTest::newRow("leaf below level 49 comes to 50") << 49 << 0 << Verdict::Allowed;
        QTest::newRow("leaf below level 50 would be 51") << 50 << 0 << Verdict::TooDeep;
        QTest::newRow("branch reaching level 51") << 49 << 1 << Verdict::Allowed;
        QTest::newRow("branch reaching level 52") << 49 << 2 << Verdict::TooDeep;
        QTest::newRow("branch reaching level 52 from higher up") << 40 << 11 << Verdict::TooDeep;
    }

    void depthLimits()
    {
        QFETCH(int, targetLevel);
        QFETCH(int, branchDepth);
        QFETCH(Verdict, verdict);
        // A chain 0 (level 0) .. 50 (level 50), and a separate branch
        // 1000 -> 1001 -> ... branchDepth levels deep at the top.
        QStringList rows{QStringLiteral("0:-1")};
        for (int i = 1; i <= 50; ++i)
            rows << QStringLiteral("%1:%2").arg(i).arg(i - 1);
        rows << QStringLiteral("1000:-1");
        for (int i = 1; i <= branchDepth; ++i)
            rows << QStringLiteral("%1:%2").arg(1000 + i).arg(999 + i);
        ExecDatabase(m_db, GroupInserts(rows.join(u' ')));
        const QString before = TreeNow();
        auto dm = Connect();

        const TGroupMoveRule::Result result =
            TGroupMove::Run(*dm, QStringLiteral("1000"), QString::number(targetLevel));
        QCOMPARE(result.verdict, verdict);
        QCOMPARE(result.deepestLevel, targetLevel + 1 + branchDepth);
        if (verdict == Verdict::TooDeep) {
            QCOMPARE(TreeNow(), before);
        } else {
            // Moved, and the deepest node of the branch still shown.
            QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT GROUP_PARENT FROM TMYGROUP WHERE GROUP_ID=1000"))
                         .value(0)
                         .value(0),
                     QString::number(targetLevel));
            const QStringList shown = TreeNow().split(QRegularExpression(QStringLiteral("[() ]+")), Qt::SkipEmptyParts);
            QVERIFY(shown.contains(QString::number(1000 + branchDepth)));
        }
    }

    void repeatedIdsMoveTogether()
    {
        SKIP_ON_SERVER("ids are primary keys on a server");
        ExecDatabase(m_db, GroupInserts(QStringLiteral("1:-1 2:1 2:-1 3:-1")));
        auto dm = Connect();
        QCOMPARE(TGroupMove::Run(*dm, QStringLiteral("2"), QStringLiteral("3")).verdict, Verdict::Allowed);
        QCOMPARE(TreeNow(), QStringLiteral("1 3(2 2)"));
        // Below any of the nodes of its branch is below itself.
        QCOMPARE(TGroupMove::Run(*dm, QStringLiteral("3"), QStringLiteral("2")).verdict, Verdict::IntoOwnBranch);
        QCOMPARE(TreeNow(), QStringLiteral("1 3(2 2)"));
    }

    void bookMoves_data()
    {
        QTest::addColumn<QString>("behind");   // what another program does after the list was read
        QTest::addColumn<QStringList>("move"); // listed ids to move
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("missing");
        QTest::addColumn<QStringList>("groups"); // BOOK_GROUP of articles 1, 2, 3 afterwards

        using O = TBookMove::Outcome;
        QTest::newRow("two of three") << "" << Texts({"1", "3"}) << "20" << int(O::Moved) << 2 << 0
                                      << Texts({"20", "10", "20"});
        QTest::newRow("into the category they are in")
            << "" << Texts({"1", "2"}) << "10" << int(O::Unchanged) << 0 << 0 << Texts({"10", "10", "10"});
        QTest::newRow("one moved elsewhere meanwhile")
            << "UPDATE TMYBOOK SET BOOK_GROUP=30 WHERE BOOK_ID=2" << Texts({"1", "2"}) << "20" << int(O::Moved) << 1
            << 1 << Texts({"20", "30", "10"});
        QTest::newRow("one deleted meanwhile") << "DELETE FROM TMYBOOK WHERE BOOK_ID=3" << Texts({"1", "3"}) << "20"
                                               << int(O::Moved) << 1 << 1 << Texts({"20", "10"});
        QTest::newRow("target deleted meanwhile") << "DELETE FROM TMYGROUP WHERE GROUP_ID=20" << Texts({"1"}) << "20"
                                                  << int(O::MissingTarget) << 0 << 0 << Texts({"10", "10", "10"});
        QTest::newRow("target cut off meanwhile")
            << "UPDATE TMYGROUP SET GROUP_PARENT=20 WHERE GROUP_ID=20" << Texts({"1"}) << "20" << int(O::MissingTarget)
            << 0 << 0 << Texts({"10", "10", "10"});
    }

    void bookMoves()
    {
        QFETCH(QString, behind);
        QFETCH(QStringList, move);
        QFETCH(QString, target);
        QFETCH(int, outcome);
        QFETCH(int, moved);
        QFETCH(int, missing);
        QFETCH(QStringList, groups);
        ExecDatabase(m_db, GroupInserts(QStringLiteral("10:-1 20:-1 30:-1")));
        ExecDatabase(m_db, {QStringLiteral(
                               "INSERT INTO TMYBOOK VALUES (1,'一','甲','2024-01-01','正文一',1,10),"
                               "(2,'二','乙','2024-01-02','正文二',2,10),(3,'三','丙','2024-01-03','正文三',3,10)")});
        auto dm = Connect();
        QList<TBookMove::Book> books;
        for (const TBookMove::Book &book : Listed(*dm, QStringLiteral("10")))
            if (move.contains(book.id))
                books.append(book);
        if (!behind.isEmpty())
            ExecDatabase(m_db, {behind});
        const QStringList before = BookRows();

        TScriptedProgress progress;
        const TBookMove::Result result = TBookMove::Run(*dm, books, target, progress);
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.moved, moved);
        QCOMPARE(result.missing, missing);
        // Only BOOK_GROUP changes, and only for the articles moved.
        QStringList expected;
        for (const QString &row : before) {
            const QString id = row.section(u':', 0, 0);
            expected << row.section(u':', 0, 1) + u':' + groups.value(id.toInt() - 1) + u':' + row.section(u':', 3);
        }
        QCOMPARE(BookRows(), expected);
    }

    // A move larger than a batch is still one transaction: all of it, or,
    // when stopped, nothing. Rows found by rowid on a file, by id on a
    // server; a list without rowids works too.
    void manyBooksInOneTransaction()
    {
        const int count = 2 * TBookMove::BatchSize + 201;
        ExecDatabase(m_db, ArticlesInTen(count));
        auto dm = Connect();
        QList<TBookMove::Book> books = Listed(*dm, QStringLiteral("10"));
        QCOMPARE(books.size(), count);
        QCOMPARE(books.first().rowId >= 0, !OnServer());

        TScriptedProgress stopping;
        stopping.stopAfter = 2;
        QCOMPARE(TBookMove::Run(*dm, books, QStringLiteral("20"), stopping).outcome, TBookMove::Outcome::Cancelled);
        QCOMPARE(
            QueryDatabase(m_db, QStringLiteral("SELECT COUNT(*) FROM TMYBOOK WHERE BOOK_GROUP=10")).value(0).value(0),
            QString::number(count));

        for (TBookMove::Book &book : books)
            book.rowId = -1;
        TScriptedProgress progress;
        const TBookMove::Result result = TBookMove::Run(*dm, books, QStringLiteral("20"), progress);
        QCOMPARE(result.outcome, TBookMove::Outcome::Moved);
        QCOMPARE(result.moved, count);
        QVERIFY(progress.steps >= 3);
        QCOMPARE(
            QueryDatabase(
                m_db, QStringLiteral("SELECT COUNT(*), MIN(BOOK_ORDER), MAX(BOOK_ID) FROM TMYBOOK WHERE BOOK_GROUP=20"))
                .value(0),
            (QStringList{QString::number(count), QStringLiteral("0"), QString::number(count - 1)}));
    }

    // The move's transaction, its commit included, waits for another
    // program without holding up the thread that asked for it: that thread
    // goes on running its events, and the one that ends the other
    // program's lock lets the move finish. On a file the other program
    // reads, which holds back only the commit; on a server it holds the
    // write lock of the program's writers, which holds back the start.
    void waitsForAnotherProgramOffTheCallingThread()
    {
        const int count = TBookMove::BatchSize + 1;
        ExecDatabase(m_db, ArticlesInTen(count));
        auto dm = Connect();
        const QList<TBookMove::Book> books = Listed(*dm, QStringLiteral("10"));

        OtherProgramLock other(m_fixture->Database().ConnectionString(), OnServer());
        other.ReleaseLater(200);
        TScriptedProgress progress;
        TBookMove::Result result;
        try {
            result = TBookMove::Run(*dm, books, QStringLiteral("20"), progress);
        } catch (const AppError &error) {
            QFAIL(qPrintable(QStringLiteral("the move failed: ") + error.message()));
        }
        QVERIFY(other.Released());
        QCOMPARE(result.outcome, TBookMove::Outcome::Moved);
        QCOMPARE(result.moved, count);
        QCOMPARE(
            QueryDatabase(m_db, QStringLiteral("SELECT COUNT(*) FROM TMYBOOK WHERE BOOK_GROUP=20")).value(0).value(0),
            QString::number(count));
    }
};

int main(int argc, char **argv)
{
    return RunOnBothBackends<QCoreApplication, TestMoves>(argc, argv);
}

#include "test_moves.moc"
