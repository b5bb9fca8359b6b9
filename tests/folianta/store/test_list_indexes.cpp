#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TSearchKind.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/SqliteHandle.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"

#include "ArticleDatabaseTest.h"
#include "TestBackend.h"

#include <QCryptographicHash>
#include <QFile>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

const QStringList kDropListIndexes = {QStringLiteral("DROP INDEX TMYBOOK_GROUP_LIST"),
                                      QStringLiteral("DROP INDEX TMYBOOK_DATE_LIST")};

// The ids of the article list in its order.
QStringList ids(TADODataSet *list)
{
    QStringList result;
    for (int row = 0; row < list->RecordCount(); ++row)
        result << list->TextAt(row, list->FieldIndex(QStringLiteral("BOOK_ID")));
    return result;
}

// Every list the program reads from the indexes: each category's, and the
// searches of each kind.
struct Reading {
    QString name;
    std::function<void(TdmFolianta &)> read;
};

QList<Reading> Readings()
{
    QList<Reading> readings;
    for (const char *group : {"1", "2", "3", "-1"})
        readings.append({QStringLiteral("category %1").arg(QLatin1String(group)),
                         [group](TdmFolianta &dm) { dm.OpenBookList(QLatin1String(group)); }});
    for (const TSearchKind kind :
         {TSearchKind::TitleInCategory, TSearchKind::Title, TSearchKind::AuthorInCategory, TSearchKind::Author}) {
        for (const QString &text :
             {QStringLiteral("a"), QStringLiteral("ÄPFEL"), QStringLiteral("文"), QStringLiteral("_l"), QString()}) {
            readings.append({QStringLiteral("kind %1 \"%2\"").arg(int(kind)).arg(text),
                             [kind, text](TdmFolianta &dm) { dm.SearchBooks(kind, text, QStringLiteral("2")); }});
        }
    }
    return readings;
}

QByteArray FileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// The article lists and searches are answered from two covering indexes,
// which a database file made without them gets, all or nothing, without a
// change to anything else of the file.
class TestListIndexes : public ArticleDatabaseTest
{
    Q_OBJECT

    // Articles in three categories: dates that repeat, a missing date,
    // titles and authors in several scripts and letter cases.
    void Seed(int articles)
    {
        const QStringList titles = {QStringLiteral("Alpha"),    QStringLiteral("alpha beta"),
                                    QStringLiteral("ÄPFEL"),    QStringLiteral("äpfel und Birnen"),
                                    QStringLiteral("文章管理"), QStringLiteral("Blue")};
        QStringList rows;
        QVariantList values;
        for (int id = 0; id < articles; ++id) {
            const QVariant date =
                id % 11 == 0 ? QVariant() : QVariant(QStringLiteral("2024-0%1-1%2").arg(1 + id % 3).arg(id % 4));
            rows << QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
            values << id << titles[id % titles.size()] << titles[(id + 2) % titles.size()] << date
                   << QStringLiteral("text %1").arg(id) << 1000 - id << 1 + id % 3;
        }
        QueryDatabase(
            m_db,
            QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_MEMO, BOOK_ORDER,"
                           " BOOK_GROUP) VALUES ")
                + rows.join(u','),
            values);
    }

private slots:
    void init()
    {
        REQUIRE_BACKEND();
        SetUpCase();
    }
    void cleanup() { TearDownCase(); }

    // Every statement that lists articles reads one of the indexes only,
    // already in the list's order: on a file as SQLite plans the very
    // statements the data module runs, on a server as PostgreSQL plans the
    // same lists of the short columns (with sequential and bitmap scans
    // ruled out, which on a table this small it would rather do).
    void listsReadOnlyTheIndexes()
    {
        Seed(30);
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        if (OnServer()) {
            QSqlQuery query(dm.Connection()->Database());
            QVERIFY(query.exec(QStringLiteral("SET enable_seqscan = off")));
            QVERIFY(query.exec(QStringLiteral("SET enable_bitmapscan = off")));
            const QString select =
                QStringLiteral("SELECT book_id, book_name, book_autor, book_date, NULL, book_order, "
                               "book_group FROM tmybook WHERE %1 ORDER BY book_date DESC, book_order");
            const QList<QPair<QString, QString>> cases = {
                {QStringLiteral("book_group = 2"), QStringLiteral("tmybook_group_list")},
                {dm.Connection()->CaseFoldingLike(QStringLiteral("book_name"), QStringLiteral("'%a%'"))
                     + QStringLiteral(" AND book_group = 2"),
                 QStringLiteral("tmybook_group_list")},
                {dm.Connection()->CaseFoldingLike(QStringLiteral("book_name"), QStringLiteral("'%a%'")),
                 QStringLiteral("tmybook_date_list")},
                {dm.Connection()->CaseFoldingLike(QStringLiteral("book_autor"), QStringLiteral("'%a%'")),
                 QStringLiteral("tmybook_date_list")},
            };
            for (const auto &[condition, index] : cases) {
                QVERIFY(query.exec(QStringLiteral("EXPLAIN ") + select.arg(condition)));
                QStringList plan;
                while (query.next())
                    plan << query.value(0).toString();
                const QString text = plan.join(u'\n');
                QVERIFY2(text.contains(QStringLiteral("Index Only Scan using ") + index), qPrintable(text));
                QVERIFY2(!text.contains(QStringLiteral("Sort")), qPrintable(text));
            }
            return;
        }
        sqlite3 *handle = SqliteHandle(dm.Connection()->Database());
        QStringList statements;
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_STMT,
            [](unsigned, void *list, void *statement, void *) {
                static_cast<QStringList *>(list)->append(
                    QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))));
                return 0;
            },
            &statements);
        const auto untrace = qScopeGuard([handle] { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });
        for (const Reading &reading : Readings()) {
            statements.clear();
            reading.read(dm);
            const QStringList lists = statements.filter(QStringLiteral("ORDER BY"));
            QVERIFY2(lists.size() == 1, qPrintable(reading.name));
            sqlite3_stmt *explain = nullptr;
            QCOMPARE(sqlite3_prepare_v2(handle, (QStringLiteral("EXPLAIN QUERY PLAN ") + lists[0]).toUtf8().constData(),
                                        -1, &explain, nullptr),
                     SQLITE_OK);
            QStringList plan;
            while (sqlite3_step(explain) == SQLITE_ROW)
                plan << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(explain, 3)));
            sqlite3_finalize(explain);
            const QString text = plan.join(u'\n');
            QVERIFY2(plan.size() == 1 && text.contains(QStringLiteral(" USING COVERING INDEX TMYBOOK_")),
                     qPrintable(reading.name + u'\n' + lists[0] + u'\n' + text));
        }
    }

    // With the indexes or without, every list holds the same articles in
    // the same order.
    void listsAreTheSameWithoutTheIndexes()
    {
        Seed(60);
        const auto readAll = [] {
            TdmFolianta dm(nullptr);
            if (!dm.ConnectSaved())
                qFatal("no connect");
            QList<QStringList> lists;
            for (const Reading &reading : Readings()) {
                reading.read(dm);
                lists << ids(dm.Books());
            }
            return lists;
        };
        const QList<QStringList> withIndexes = readAll();
        QCOMPARE(withIndexes[0].size(), 20);
        ExecDatabase(m_db, kDropListIndexes);
        QCOMPARE(readAll(), withIndexes);
    }

    // A file made without the indexes, or with some of them under other
    // names, gets those it lacks; a name that something else holds is left
    // to it, with a warning.
    void missingIndexesAreAdded_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<int>("warnings");
        QTest::newRow("both") << kDropListIndexes << TFoliantaSchema::ListIndexNames() << 0;
        QTest::newRow("none") << QStringList() << QStringList() << 0;
        QTest::newRow("one under another name")
            << (kDropListIndexes
                + QStringList{QStringLiteral("CREATE INDEX MY_LIST ON TMYBOOK (BOOK_GROUP, BOOK_DATE DESC, BOOK_ORDER, "
                                             "BOOK_ID, BOOK_NAME, BOOK_AUTOR)")})
            << QStringList{QStringLiteral("TMYBOOK_DATE_LIST")} << 0;
        QTest::newRow("other columns count for nothing")
            << (kDropListIndexes
                + QStringList{QStringLiteral("CREATE INDEX MY_LIST ON TMYBOOK (BOOK_GROUP, BOOK_DATE, BOOK_ORDER)")})
            << TFoliantaSchema::ListIndexNames() << 0;
        QTest::newRow("names taken") << (kDropListIndexes
                                         + QStringList{QStringLiteral("CREATE TABLE TMYBOOK_DATE_LIST (X INTEGER)"),
                                                       QStringLiteral(
                                                           "CREATE INDEX tmybook_group_list ON TMYGROUP (GROUP_NAME)")})
                                     << QStringList() << 2;
    }
    void missingIndexesAreAdded()
    {
        SKIP_ON_SERVER("the program adds indexes to database files only");
        QFETCH(QStringList, setup);
        QFETCH(QStringList, missing);
        QFETCH(int, warnings);
        Seed(20);
        ExecDatabase(m_db, setup);
        const QList<QStringList> before =
            QueryDatabase(m_db, QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
        const QList<QStringList> rows = QueryDatabase(m_db, QStringLiteral("SELECT * FROM TMYBOOK ORDER BY rowid"));
        for (int i = 0; i < warnings; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the name is taken")));
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        QCOMPARE(dm.IndexesToAdd(), missing);
        std::atomic_bool breakOff = false;
        QVERIFY(TdmFolianta::AddListIndexes(m_db, missing, breakOff));

        // What was there is as it was; what was missing is there.
        QList<QStringList> after =
            QueryDatabase(m_db, QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
        QCOMPARE(after.size(), before.size() + missing.size());
        for (const QStringList &object : before)
            QVERIFY2(after.removeOne(object), qPrintable(object.join(u' ')));
        for (const QStringList &added : std::as_const(after))
            QVERIFY(missing.contains(added[1]));
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT * FROM TMYBOOK ORDER BY rowid")), rows);
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("PRAGMA integrity_check")),
                 (QList<QStringList>{{QStringLiteral("ok")}}));
        for (int i = 0; i < warnings; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the name is taken")));
        QCOMPARE(dm.IndexesToAdd(), QStringList());
    }

    // The program adds nothing to a server: one without the indexes is
    // used as it is.
    void serverWithoutIndexesIsLeftAlone()
    {
        if (!OnServer())
            QSKIP("the server's case; a file's is above");
        Seed(30);
        ExecDatabase(m_db, kDropListIndexes);
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        QCOMPARE(dm.IndexesToAdd(), QStringList());
        dm.OpenBookList(QStringLiteral("2"));
        QCOMPARE(dm.Books()->RecordCount(), 10);
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename = 'tmybook'"
                                                    " AND indexname IN ('tmybook_group_list', 'tmybook_date_list')")),
                 (QList<QStringList>{{QStringLiteral("0")}}));
    }

    // A disk that fills up while the indexes are made, and a stop asked
    // for meanwhile: the work is rolled back, the file is the same to the
    // byte, and the program lists its articles without the indexes.
    void failedBuildLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("disk full") << true;
        QTest::newRow("broken off") << false;
    }
    void failedBuildLeavesTheFileAsItWas()
    {
        SKIP_ON_SERVER("the program adds indexes to database files only");
        QFETCH(bool, fullDisk);
        // Made without the indexes, the file has no free pages for them.
        ExecDatabase(m_db, kDropListIndexes);
        Seed(400);
        const QByteArray before = FileHash(m_db);
        std::atomic_bool breakOff = !fullDisk;
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^the indexes were not added to .*, which is as it was")));
        {
            // Writing past this size fails as on a full disk: the file may
            // grow by a few pages, not by two indexes.
            rlimit previous{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = previous;
            limited.rlim_cur = fullDisk ? rlim_t(QFileInfo(m_db).size() + 8192) : previous.rlim_cur;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
            const auto restore = qScopeGuard([&] {
                setrlimit(RLIMIT_FSIZE, &previous);
                std::signal(SIGXFSZ, oldHandler);
            });
            QVERIFY(!TdmFolianta::AddListIndexes(m_db, TFoliantaSchema::ListIndexNames(), breakOff));
        }
        QCOMPARE(FileHash(m_db), before);
        QVERIFY(!QFile::exists(m_db + QStringLiteral("-journal")));
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        QCOMPARE(dm.IndexesToAdd(), TFoliantaSchema::ListIndexNames());
        dm.OpenBookList(QStringLiteral("2"));
        QCOMPARE(dm.Books()->RecordCount(), 133);
    }
};

int main(int argc, char **argv)
{
    return RunOnBothBackends<QCoreApplication, TestListIndexes>(argc, argv);
}

#include "test_list_indexes.moc"
