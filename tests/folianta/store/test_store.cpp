/*
 * Tests TdmFolianta against a database made afresh for each case by the ArticleDatabaseTest
 * fixture, which may be a file or a server, as OnServer() tells. The tests cover connecting from
 * the stored or default connection string; failed connects that stay closed and log their reason
 * without a password; and the protection of a stored password. They also cover ids taken from the
 * largest integer or decimal-text id; category insert, rename and delete, including rows changed
 * by another program; lock and permission failures and their messages; and the settings for window
 * state and view font. ExecDatabase and QueryDatabase act on m_db directly, to set up rows or
 * check what TdmFolianta wrote.
 */
#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TConnectionString.h"
#include "platform/db/TDataLinkFile.h"
#include "platform/error/AppError.h"
#include "platform/error/LogCategories.h"
#include "platform/registry/TRegistry.h"

#include "ArticleDatabaseTest.h"
#include "TestBackend.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>
#include <barrier>
#include <thread>

namespace {

// Opens TdmFolianta::SettingsKey so a test can write or delete raw values without going through
// TdmFolianta; a key that cannot be opened stops the run.
TRegistry settingsKey()
{
    TRegistry reg;
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(TdmFolianta::SettingsKey, true))
        qFatal("settings key cannot be opened");
    return reg;
}

} // namespace

// Each case makes its own TdmFolianta with no parent and connects it only when the case needs a
// database.
class TestStore : public ArticleDatabaseTest
{
    Q_OBJECT

    // Both tables made again with ids of the column type given and without
    // other constraints, holding the ids given (SQL values).
    void ReplaceTables(const QString &idType, const QString &ids) const
    {
        // GROUP_ID and BOOK_ID get only what idType says, so a type without NOT NULL accepts
        // nulls. The same ids go into both tables, so the next id must come out the same for
        // groups and books; every other column is null.
        ExecDatabase(m_db,
                     {QStringLiteral("DROP TABLE TMYGROUP"), QStringLiteral("DROP TABLE TMYBOOK"),
                      QStringLiteral("CREATE TABLE TMYGROUP (GROUP_ID %1, GROUP_NAME VARCHAR(50), GROUP_ORDER INTEGER,"
                                     " GROUP_PARENT INTEGER)")
                          .arg(idType),
                      QStringLiteral("CREATE TABLE TMYBOOK (BOOK_ID %1, BOOK_NAME VARCHAR(100), BOOK_AUTOR VARCHAR(50),"
                                     " BOOK_DATE DATE, BOOK_MEMO TEXT, BOOK_ORDER INTEGER, BOOK_GROUP INTEGER)")
                          .arg(idType),
                      QStringLiteral("INSERT INTO TMYGROUP (GROUP_ID) VALUES ") + ids,
                      QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID) VALUES ") + ids});
    }

private slots:
    void init()
    {
        REQUIRE_BACKEND();
        // Every case starts with an empty settings store and an empty
        // working folder, and an empty database: the default file there,
        // or a database of its own on the server, stored as the setting.
        SetUpCase();
    }
    void cleanup() { TearDownCase(); }

    // ConnectSaved opens the category list with its ordered query, while the article list stays
    // closed until one is opened.
    void connectsToTheDatabase()
    {
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        QCOMPARE(dm.Connection()->IsServer(), OnServer());
        QVERIFY(dm.Groups()->Active());
        QCOMPARE(dm.Groups()->CommandText(), QStringLiteral("SELECT * FROM TMYGROUP ORDER BY GROUP_ORDER"));
        QVERIFY(!dm.Books()->Active());
    }

    // A null stored value writes nothing, while a string of blanks is written. removeDefault
    // deletes the default file, so the default connect must also fail.
    void connectFallbacks_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("removeDefault");
        QTest::addColumn<bool>("savedOk");
        QTest::addColumn<bool>("defaultOk");
        QTest::newRow("nothing stored, no file") << QString() << true << false << false;
        QTest::newRow("blanks stored") << QStringLiteral("  \t ") << false << true << true;
        QTest::newRow("garbage") << QStringLiteral("this is not;a=connection\"") << false << false << true;
        QTest::newRow("missing file") << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=nowhere.mdb")
                                      << false << false << true;
        QTest::newRow("a folder") << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=config") << false
                                  << false << true;
        QTest::newRow("not a database") << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=notes.txt")
                                        << false << false << true;
        QTest::newRow("missing udl") << QStringLiteral("FILE NAME=absent.udl") << false << false << true;
        QTest::newRow("empty udl") << QStringLiteral("FILE NAME=empty.udl") << false << false << true;
    }
    void connectFallbacks()
    {
        SKIP_ON_SERVER("the default database is a file");
        QFETCH(QString, stored);
        QFETCH(bool, removeDefault);
        QFETCH(bool, savedOk);
        QFETCH(bool, defaultOk);
        // The targets the rows point at: a folder, a text file that is no database, and an empty
        // data-link file, all in the working folder.
        QDir().mkpath(QStringLiteral("config"));
        QFile notes(QStringLiteral("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("just some words, not a database\n");
        notes.close();
        QFile(QStringLiteral("empty.udl")).open(QIODevice::WriteOnly);
        if (removeDefault)
            QVERIFY(QFile::remove(m_db));

        TdmFolianta dm(nullptr);
        if (!stored.isNull())
            dm.WriteSetting(QStringLiteral("ConnectionString"), stored);
        QCOMPARE(dm.ConnectSaved(), savedOk);
        QCOMPARE(dm.Groups()->Active(), savedOk);
        if (!savedOk) {
            // Tried only after the stored string failed. The default string ends up stored either
            // way.
            QCOMPARE(dm.ConnectDefault(), defaultOk);
            QCOMPARE(dm.Groups()->Active(), defaultOk);
            // The default stays stored, also when it failed too.
            QCOMPARE(dm.ReadSetting(QStringLiteral("ConnectionString")), TdmFolianta::DefaultConnectionString);
        }
        // A failed connect never makes a database file.
        QCOMPARE(QFile::exists(QStringLiteral("nowhere.mdb")), false);
        // The default file is there only when the row kept it, so a failed default connect does
        // not make it again.
        QCOMPARE(QFile::exists(m_db), !removeDefault);
    }

    // A server that refuses, or is not there, is a failed connect like any
    // other: logged without the password, closed, nothing changed.
    void serverRefusalIsAFailedConnect_data()
    {
        // Each row changes one key of the working server connection string, so exactly one thing
        // is wrong in each.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("wrong password") << QStringLiteral("Password") << QStringLiteral("s3cr3t-but-wrong");
        QTest::newRow("nothing listening") << QStringLiteral("Port") << QString::number(UnusedPort());
        QTest::newRow("no such database") << QStringLiteral("Initial Catalog") << QStringLiteral("folianta_none");
        QTest::newRow("no such user") << QStringLiteral("User ID") << QStringLiteral("nobody_here");
        QTest::newRow("unknown SSL mode") << QStringLiteral("ssl mode") << QStringLiteral("sometimes");
        QTest::newRow("SSL required, server without") << QStringLiteral("SSL Mode") << QStringLiteral("REQUIRE");
    }
    void serverRefusalIsAFailedConnect()
    {
        if (!OnServer())
            QSKIP("a server's refusals");
        QFETCH(QString, key);
        QFETCH(QString, value);
        TConnectionString settings = TConnectionString::Parse(m_fixture->Database().ConnectionString());
        const QString password = settings.Value(QStringLiteral("Password"));
        settings.SetValue(key, value);
        // A captureless lambda is needed to convert to QtMessageHandler, so the lines go into a
        // static list that is cleared for each row.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { lines << text; });
        // Puts the previous handler back even when a check ends the case early.
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        TdmFolianta dm(nullptr);
        dm.SaveConnectionString(settings.ToString());
        QVERIFY(!dm.ConnectSaved());
        QVERIFY(!dm.Groups()->Active());
        QVERIFY(!dm.Connection()->Connected());
        // Accepts either of the two message forms these rows can produce.
        QVERIFY2(dm.LastError().startsWith(QStringLiteral("不能连接到数据库服务器"))
                     || dm.LastError().contains(QStringLiteral("无效")),
                 qPrintable(dm.LastError()));
        // One failed connect gives exactly one log line.
        QCOMPARE(lines.size(), 1);
        // Checks both the working password and the wrong one a row puts in, through its "s3cr3t"
        // prefix.
        for (const QString &secret : {password, QStringLiteral("s3cr3t")}) {
            QVERIFY2(!lines[0].contains(secret), qPrintable(lines[0]));
            QVERIFY2(!dm.LastError().contains(secret), qPrintable(dm.LastError()));
        }
        // The database itself is as it was.
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT COUNT(*) FROM TMYGROUP")),
                 (QList<QStringList>{{QStringLiteral("0")}}));
    }

    // A database without the tables and columns the program reads cannot
    // be used: the connect fails, closed, with the reason in the log.
    void incompleteDatabaseIsAFailedConnect_data()
    {
        // A damage entry may hold several statements joined by "; ", which are run one by one.
        // missing is the name the log and the error must contain.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("missing");
        // With both tables gone, the failure is expected to name TMYGROUP.
        QTest::newRow("no tables") << QStringLiteral("DROP TABLE TMYBOOK; DROP TABLE TMYGROUP")
                                   << QStringLiteral("TMYGROUP");
        QTest::newRow("no TMYBOOK") << QStringLiteral("DROP TABLE TMYBOOK") << QStringLiteral("TMYBOOK");
        QTest::newRow("no TMYGROUP") << QStringLiteral("DROP TABLE TMYGROUP") << QStringLiteral("TMYGROUP");
        QTest::newRow("no GROUP_PARENT") << QStringLiteral("ALTER TABLE TMYGROUP DROP COLUMN GROUP_PARENT")
                                         << QStringLiteral("GROUP_PARENT");
        QTest::newRow("no GROUP_NAME") << QStringLiteral("ALTER TABLE TMYGROUP DROP COLUMN GROUP_NAME")
                                       << QStringLiteral("GROUP_NAME");
        // An indexed column goes with its indexes.
        const QString dropIndexes = QStringLiteral("DROP INDEX TMYBOOK_GROUP_LIST; DROP INDEX TMYBOOK_DATE_LIST; ");
        QTest::newRow("no BOOK_AUTOR") << dropIndexes + QStringLiteral("ALTER TABLE TMYBOOK DROP COLUMN BOOK_AUTOR")
                                       << QStringLiteral("BOOK_AUTOR");
        QTest::newRow("no BOOK_GROUP") << dropIndexes + QStringLiteral("ALTER TABLE TMYBOOK DROP COLUMN BOOK_GROUP")
                                       << QStringLiteral("BOOK_GROUP");
    }
    void incompleteDatabaseIsAFailedConnect()
    {
        QFETCH(QString, damage);
        QFETCH(QString, missing);
        ExecDatabase(m_db, damage.split(QStringLiteral("; ")));
        TdmFolianta dm(nullptr);
        // A server names tables and columns in lower case.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^cannot connect to the database .*: .*") + missing,
                                                QRegularExpression::CaseInsensitiveOption));
        QVERIFY(!dm.ConnectSaved());
        QVERIFY(!dm.Groups()->Active());
        QVERIFY(!dm.Connection()->Connected());
        QVERIFY(dm.LastError().contains(missing, Qt::CaseInsensitive));
    }

    // A failed connect is logged with its reason; a password in the
    // connection string never reaches the log.
    void failedConnectLogNamesNoPassword_data()
    {
        // Each stored string carries a password. shown is what the log line must carry instead:
        // the file, the data-link name, or the text for the unterminated quote.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("missing file") << QStringLiteral(
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=nowhere.mdb;Jet OLEDB:Database Password=s3cr3t-Pw")
                                      << QStringLiteral("nowhere.mdb");
        QTest::newRow("unreadable string")
            << QStringLiteral("Data Source=x.mdb;Password=\"s3cr3t-Pw") << QStringLiteral("引号没有结束");
        QTest::newRow("bad data link") << QStringLiteral("FILE NAME=bad.udl;Pwd=s3cr3t-Pw")
                                       << QStringLiteral("bad.udl");
    }
    void failedConnectLogNamesNoPassword()
    {
        SKIP_ON_SERVER("file and data-link failures; the server's are above");
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // Gives the "bad data link" row a file whose password quote is never closed.
        TDataLinkFile::Write(QStringLiteral("bad.udl"),
                             QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Password=\"s3cr3t-Pw"));
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
                // Each line is prefixed with its category so the check can require the lcDb
                // category.
                lines << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
            });
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        TdmFolianta dm(nullptr);
        dm.SaveConnectionString(stored);
        QVERIFY(!dm.ConnectSaved());
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(QString::fromLatin1(lcDb().categoryName()) + QStringLiteral(": cannot connect")),
                 qPrintable(lines[0]));
        QVERIFY2(lines[0].contains(shown), qPrintable(lines[0]));
        QVERIFY2(!lines[0].contains(QStringLiteral("s3cr3t")), qPrintable(lines[0]));
    }

    void connectionStringOfWrongTypeCountsAsFailedConnect()
    {
        SKIP_ON_SERVER("the default database is a file");
        // An integer where a string is read: the saved connect fails, the default one works, and
        // the default string replaces the integer.
        TRegistry reg = settingsKey();
        reg.WriteInteger(QStringLiteral("ConnectionString"), 7);
        reg.CloseKey();
        TdmFolianta dm(nullptr);
        QVERIFY(!dm.ConnectSaved());
        QVERIFY(dm.ConnectDefault());
        QCOMPARE(dm.LoadConnectionString(), TdmFolianta::DefaultConnectionString);
    }

    void passwordIsNeverStoredInTheClear()
    {
        SKIP_ON_SERVER("settings only; the same on both");
        const QString secret = QStringLiteral("Sesam-Öffne-Dich-42");
        const QString conn = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Folianta.mdb;"
                                            "Jet OLEDB:Database Password=\"%1\";User ID=admin")
                                 .arg(secret);
        TdmFolianta dm(nullptr);
        dm.SaveConnectionString(conn);
        const QString stored = dm.ReadSetting(QStringLiteral("ConnectionString"));
        // The secret is gone from the stored text, while the parts around it stay readable.
        QVERIFY(!stored.contains(secret));
        QVERIFY(stored.contains(QStringLiteral("Data Source=Folianta.mdb")));

        QFile file(TRegistry::DefaultStorePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(!bytes.isEmpty());
        // The raw store file is searched for the secret as UTF-8 and as UTF-16 bytes,
        // secret.size() * 2 of them. The Ö is encoded differently in each.
        for (const QByteArray &encoded :
             {secret.toUtf8(), QByteArray(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2)})
            QVERIFY2(!bytes.contains(encoded), "the password is in the store file");

        // Loading gives the password back in the clear, so the saved connect still works.
        QCOMPARE(
            TConnectionString::Parse(dm.LoadConnectionString()).Value(QStringLiteral("Jet OLEDB:Database Password")),
            secret);
        QVERIFY(dm.ConnectSaved());

        // A string written by hand, without a protected part, is used as it is.
        dm.WriteSetting(QStringLiteral("ConnectionString"), QStringLiteral("Data Source=x.mdb; Password=plain"));
        QCOMPARE(dm.LoadConnectionString(), QStringLiteral("Data Source=x.mdb; Password=plain"));
    }

    void nextIdAndInsert()
    {
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        // An empty table gives id 0 for both kinds.
        QCOMPARE(dm.NextId(IdKind::Group), QStringLiteral("0"));
        QCOMPARE(dm.NextId(IdKind::Book), QStringLiteral("0"));

        // The new category takes the next id as both its id and its order. The name is stored with
        // its blanks, and an empty parent is stored as -1.
        QVERIFY(dm.SaveGroup(GroupOp::Insert, QString(), QString(), QStringLiteral("  甲  ")));
        QCOMPARE(dm.Groups()->FieldByName(QStringLiteral("GROUP_ID")).AsString(), QStringLiteral("0"));
        // The id passed, 99, is not used: the row gets the next free id, 1. A parent of blanks is
        // also stored as -1.
        QVERIFY(dm.SaveGroup(GroupOp::Insert, QStringLiteral("99"), QStringLiteral("   "), QStringLiteral("乙")));
        QCOMPARE(dm.Groups()->FieldByName(QStringLiteral("GROUP_ID")).AsString(), QStringLiteral("1"));
        QVERIFY(dm.SaveGroup(GroupOp::Insert, QString(), QStringLiteral("0"), QStringLiteral("丙")));
        QCOMPARE(dm.NextId(IdKind::Group), QStringLiteral("3"));
        // Not reserved: asking twice gives the same id.
        QCOMPARE(dm.NextId(IdKind::Group), QStringLiteral("3"));

        QCOMPARE(
            QueryDatabase(
                m_db, QStringLiteral(
                          "SELECT GROUP_ID, GROUP_NAME, GROUP_ORDER, GROUP_PARENT FROM TMYGROUP ORDER BY GROUP_ID")),
            (QList<QStringList>{
                {QStringLiteral("0"), QStringLiteral("  甲  "), QStringLiteral("0"), QStringLiteral("-1")},
                {QStringLiteral("1"), QStringLiteral("乙"), QStringLiteral("1"), QStringLiteral("-1")},
                {QStringLiteral("2"), QStringLiteral("丙"), QStringLiteral("2"), QStringLiteral("0")}}));

        // Worked: with ids 0, 1, 2 and 41, the next id is 41 + 1 = 42, the largest id plus one,
        // not the row count.
        QueryDatabase(m_db, QStringLiteral("INSERT INTO TMYGROUP VALUES (41, 'x', 41, -1)"));
        QCOMPARE(dm.NextId(IdKind::Group), QStringLiteral("42"));
    }

    void renameAndDelete()
    {
        QueryDatabase(m_db,
                      QStringLiteral(
                          "INSERT INTO TMYGROUP VALUES (0, 'zero', 0, -1), (5, 'five', 5, 0), (12, 'twelve', 12, -1)"));
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());

        QVERIFY(dm.SaveGroup(GroupOp::Rename, QStringLiteral("5"), QString(), QStringLiteral("新名")));
        // Renaming a missing id, or deleting one, reports success.
        QVERIFY(dm.SaveGroup(GroupOp::Rename, QStringLiteral("1"), QString(), QStringLiteral("no such row")));
        QVERIFY(dm.SaveGroup(GroupOp::Delete, QStringLiteral("77"), QString(), QString()));
        // A category with something filed under it stays.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^category not saved .+filed under it")));
        // Category 5 has GROUP_PARENT 0, so category 0 is refused and the reason is RowInUse.
        QVERIFY(!dm.SaveGroup(GroupOp::Delete, QStringLiteral("0"), QString(), QString()));
        QCOMPARE(dm.LastFailure(), TErrorKind::RowInUse);
        QVERIFY(dm.SaveGroup(GroupOp::Delete, QStringLiteral("12"), QString(), QString()));
        QCOMPARE(QueryDatabase(
                     m_db, QStringLiteral("SELECT GROUP_ID, GROUP_NAME, GROUP_PARENT FROM TMYGROUP ORDER BY GROUP_ID")),
                 (QList<QStringList>{{QStringLiteral("0"), QStringLiteral("zero"), QStringLiteral("-1")},
                                     {QStringLiteral("5"), QStringLiteral("新名"), QStringLiteral("0")}}));
        // The data module's own list follows the table: two rows.
        QCOMPARE(dm.Groups()->RecordCount(), 2);
    }

    void saveGroupFailureLeavesNothingPending()
    {
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        QVERIFY(dm.SaveGroup(GroupOp::Insert, QString(), QString(), QStringLiteral("kept")));
        // The table is dropped behind the data module's back, so the next writes fail in the
        // database.
        QueryDatabase(m_db, QStringLiteral("DROP TABLE TMYGROUP"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^category not saved \\(operation 0, id ''\\): .+")));
        QVERIFY(!dm.SaveGroup(GroupOp::Insert, QString(), QString(), QStringLiteral("lost")));
        QVERIFY(!dm.LastError().isEmpty());
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral(
                              "^category not saved .*(no such table: TMYGROUP|relation \"tmygroup\" does not exist)")));
        QVERIFY(!dm.SaveGroup(GroupOp::Rename, QStringLiteral("0"), QString(), QStringLiteral("lost")));
        // After both failures the list is back in browse, holding only the row read before, with
        // nothing half inserted or edited.
        QCOMPARE(dm.Groups()->State(), TDataSetState::dsBrowse);
        QCOMPARE(dm.Groups()->RecordCount(), 1);
        QCOMPARE(dm.Groups()->FieldByName(QStringLiteral("GROUP_NAME")).AsString(), QStringLiteral("kept"));
    }

    void bookListOrderAndIds()
    {
        QueryDatabase(
            m_db, QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_DATE, BOOK_ORDER, BOOK_GROUP) VALUES "
                                 "(1, 'old', '2020-01-01', 1, 3), (2, 'new-b', '2024-05-06', 9, 3), "
                                 "(3, 'new-a', '2024-05-06', 4, 3), (4, 'elsewhere', '2025-01-01', 4, 0)"));
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        dm.OpenBookList(QStringLiteral("3"));
        QStringList titles;
        for (dm.Books()->First(); !dm.Books()->Eof(); dm.Books()->Next())
            titles << dm.Books()->FieldByName(QStringLiteral("book_name")).AsString();
        // Worked order: the two 2024-05-06 rows come first, order 4 before 9, and then the 2020
        // row. The group 0 row is not listed.
        QCOMPARE(titles, (QStringList{QStringLiteral("new-a"), QStringLiteral("new-b"), QStringLiteral("old")}));
        // Book ids are counted over every group: the largest id is 4, so the next is 5.
        QCOMPARE(dm.NextId(IdKind::Book), QStringLiteral("5"));

        // An id that no row has opens an empty list, not a closed one.
        dm.OpenBookList(QStringLiteral("-1"));
        QVERIFY(dm.Books()->Active());
        QVERIFY(dm.Books()->IsEmpty());

        // The id is a value, never SQL: a text id lists its own articles
        // (a file's columns take text), anything else lists nothing.
        if (!OnServer())
            QueryDatabase(
                m_db,
                QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_DATE, BOOK_ORDER, BOOK_GROUP) VALUES "
                               "(7, 'in abc', '2021-01-01', 7, 'abc')"));
        const auto titlesOf = [&dm](const QString &id) {
            dm.OpenBookList(id);
            QStringList listed;
            for (dm.Books()->First(); !dm.Books()->Eof(); dm.Books()->Next())
                listed << dm.Books()->FieldByName(QStringLiteral("BOOK_NAME")).AsString();
            return listed;
        };
        QCOMPARE(titlesOf(QStringLiteral("abc")), OnServer() ? QStringList() : QStringList{QStringLiteral("in abc")});
        QCOMPARE(titlesOf(QStringLiteral("0")), QStringList{QStringLiteral("elsewhere")});
        // The text is bound as a value, so the OR clause matches nothing.
        QCOMPARE(titlesOf(QStringLiteral("3 OR 1=1")), QStringList());
        QCOMPARE(titlesOf(QString()), QStringList());
    }

    // Ids that are not integers (text or fractions from other programs)
    // take no part in the next id, so a new row never shares an id.
    void nextIdCountsIntegerIdsOnly_data()
    {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("next");
        // Worked: 'abc' is skipped and the largest integer is 4, giving 5. '12' is stored in an
        // INTEGER column as the integer 12, giving 13. The fraction 9.5 is skipped, giving 4. A
        // null is skipped, giving 0 + 1.
        QTest::newRow("text beside integers") << QStringLiteral("(4), ('abc'), (2)") << QStringLiteral("5");
        QTest::newRow("text only") << QStringLiteral("('abc')") << QStringLiteral("0");
        QTest::newRow("a fraction above") << QStringLiteral("(3), (9.5)") << QStringLiteral("4");
        QTest::newRow("digits as text stored as integers") << QStringLiteral("('12'), ('x7')") << QStringLiteral("13");
        QTest::newRow("null ids") << QStringLiteral("(NULL), (0)") << QStringLiteral("1");
    }
    void nextIdCountsIntegerIdsOnly()
    {
        SKIP_ON_SERVER("a server's integer columns hold integers only");
        QFETCH(QString, ids);
        QFETCH(QString, next);
        // Without NOT NULL on the ids, as other programs may make them.
        ReplaceTables(QStringLiteral("INTEGER"), ids);
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        QCOMPARE(dm.NextId(IdKind::Group), next);
        QCOMPARE(dm.NextId(IdKind::Book), next);
        QVERIFY(dm.SaveGroup(GroupOp::Insert, QString(), QString(), QStringLiteral("new")));
        QCOMPARE(
            QueryDatabase(m_db, QStringLiteral("SELECT GROUP_ID, GROUP_ORDER FROM TMYGROUP WHERE GROUP_NAME = 'new'")),
            (QList<QStringList>{{next, next}}));
        // Only the new row holds that id.
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT COUNT(*) FROM TMYGROUP WHERE GROUP_ID = ?"), {next}),
                 (QList<QStringList>{{QStringLiteral("1")}}));
    }

    // Ids written as decimal text by another program (text id columns)
    // count as their number: a new category and article take the next one.
    void nextIdCountsDecimalText_data()
    {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("next");
        // Text made only of decimal digits counts as its number: '007' is 7, giving 8. '-1', '1.5'
        // and '1e3' do not count, and neither do 'x9' or ''.
        QTest::newRow("0 and 1") << QStringLiteral("('0'), ('1')") << QStringLiteral("2");
        QTest::newRow("beside other texts")
            << QStringLiteral("('7'), ('abc'), ('12'), ('x9'), ('')") << QStringLiteral("13");
        QTest::newRow("leading zeros") << QStringLiteral("('007')") << QStringLiteral("8");
        QTest::newRow("no decimal text") << QStringLiteral("('-1'), ('1.5'), ('1e3')") << QStringLiteral("0");
    }
    void nextIdCountsDecimalText()
    {
        QFETCH(QString, ids);
        QFETCH(QString, next);
        // As another tool may make them; on a server the ids are keys.
        const QString id = OnServer() ? QStringLiteral("TEXT PRIMARY KEY") : QStringLiteral("TEXT");
        ReplaceTables(id, ids);
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        QCOMPARE(dm.NextId(IdKind::Group), next);
        QCOMPARE(dm.NextId(IdKind::Book), next);
        QVERIFY2(dm.SaveGroup(GroupOp::Insert, QString(), QString(), QStringLiteral("new")),
                 qPrintable(dm.LastError()));
        // A new article is added through the list for category 1; it takes its id like the new
        // category does.
        dm.OpenBookList(QStringLiteral("1"));
        dm.Books()->Append();
        dm.Books()->FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("new"));
        dm.Books()->FieldByName(QStringLiteral("BOOK_GROUP")).SetAsString(QStringLiteral("1"));
        dm.PostBook();
        // In each table the row named 'new' has the expected id, and no other row shares it.
        for (const QString &table : {QStringLiteral("TMYGROUP"), QStringLiteral("TMYBOOK")}) {
            const QString column =
                table == QLatin1String("TMYGROUP") ? QStringLiteral("GROUP_ID") : QStringLiteral("BOOK_ID");
            QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 'new'")
                                             .arg(column, table,
                                                  table == QLatin1String("TMYGROUP") ? QStringLiteral("GROUP_NAME")
                                                                                     : QStringLiteral("BOOK_NAME"))),
                     (QList<QStringList>{{next}}));
            QCOMPARE(
                QueryDatabase(m_db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {next}),
                (QList<QStringList>{{QStringLiteral("1")}}));
        }
    }

    // A category renamed or deleted by another program since it was read:
    // neither a rename nor a delete writes, and the failure says so; read
    // again, the category can be renamed (overwriting theirs).
    void groupChangedMeanwhile()
    {
        QueryDatabase(m_db, QStringLiteral("INSERT INTO TMYGROUP VALUES (1, 'ours', 1, -1), (2, 'two', 2, -1)"));
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        // Written after the data module read its categories, so its copy of category 1 is old.
        QueryDatabase(m_db, QStringLiteral("UPDATE TMYGROUP SET GROUP_NAME = 'theirs' WHERE GROUP_ID = 1"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^category not saved \\(operation 1, id '1'\\): .*别人已经修改了它")));
        QVERIFY(!dm.SaveGroup(GroupOp::Rename, QStringLiteral("1"), QString(), QStringLiteral("mine")));
        QCOMPARE(dm.LastFailure(), TErrorKind::RowChanged);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^category not saved \\(operation 2, id '1'\\): .*别人已经修改了它")));
        QVERIFY(!dm.SaveGroup(GroupOp::Delete, QStringLiteral("1"), QString(), QString()));
        QCOMPARE(dm.LastFailure(), TErrorKind::RowChanged);
        QString name;
        // Reading again gives the other program's name. After that the rename goes through and
        // overwrites it.
        QVERIFY(dm.RefreshGroup(QStringLiteral("1"), name));
        QCOMPARE(name, QStringLiteral("theirs"));
        QVERIFY(dm.SaveGroup(GroupOp::Rename, QStringLiteral("1"), QString(), QStringLiteral("mine")));
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT GROUP_NAME FROM TMYGROUP WHERE GROUP_ID = 1")),
                 (QList<QStringList>{{QStringLiteral("mine")}}));

        // A second category is deleted meanwhile. Delete and refresh both report RowDeleted, and
        // the category leaves the data module's list, which then holds one row.
        QueryDatabase(m_db, QStringLiteral("DELETE FROM TMYGROUP WHERE GROUP_ID = 2"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^category not saved \\(operation 2, id '2'\\): .*别人已经删除了它")));
        QVERIFY(!dm.SaveGroup(GroupOp::Delete, QStringLiteral("2"), QString(), QString()));
        QCOMPARE(dm.LastFailure(), TErrorKind::RowDeleted);
        QVERIFY(!dm.RefreshGroup(QStringLiteral("2"), name));
        QCOMPARE(dm.LastFailure(), TErrorKind::RowDeleted);
        QCOMPARE(dm.Groups()->RecordCount(), 1);
    }

    // Another program holding the write lock past the wait: the message
    // says so, not that the database file is missing or read-only.
    void busyWriterIsReportedAsSuch()
    {
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        dm.OpenBookList(QStringLiteral("1"));
        TADOConnection other;
        other.SetConnectionString(m_fixture->Database().ConnectionString());
        other.SetConnected(true);
        // The second connection's open transaction holds the write lock. The scope guard rolls it
        // back when the case ends.
        other.BeginTrans();
        const auto release = qScopeGuard([&other] { other.RollbackTrans(); });
        dm.Books()->Append();
        dm.Books()->FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("waits"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^article not saved: .+")));
        // PostBook throws once the wait runs out, and the failure is classed as Busy.
        QVERIFY_THROWS_EXCEPTION(AppError, dm.PostBook());
        QCOMPARE(dm.LastFailure(), TErrorKind::Busy);
        const QString text = dm.WriteFailureText(true);
        QVERIFY2(text.startsWith(QStringLiteral("另一个程序正在写入数据库")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("文件")), qPrintable(text));
        // The failed post leaves the new article in insert state; it is not cancelled.
        QCOMPARE(dm.Books()->State(), TDataSetState::dsInsert);
    }

    // A user who may only read: the message names the server, the user and
    // the right refused, never a database file.
    void refusedRightIsNamed()
    {
        if (!OnServer())
            QSKIP("a server's rights");
        QueryDatabase(m_db, QStringLiteral("INSERT INTO TMYGROUP VALUES (1, 'cat', 1, -1)"));
        // The process id makes the role name distinct from those of other runs on the same server.
        const QString role = QStringLiteral("folianta_reader_%1").arg(QCoreApplication::applicationPid());
        // Roles are made and dropped through the admin connection taken from the environment.
        // Grants are made through the test database.
        const QString admin = qEnvironmentVariable("FOLIANTA_TEST_PG_ADMIN");
        ExecDatabase(admin, {QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'reader-pw'").arg(role)});
        ExecDatabase(m_db, {QStringLiteral("GRANT SELECT ON TMYGROUP, TMYBOOK TO %1").arg(role)});
        // Revokes the grants and drops the role however the case ends.
        const auto dropRole = qScopeGuard([&] {
            ExecDatabase(m_db, {QStringLiteral("REVOKE ALL ON TMYGROUP, TMYBOOK FROM %1").arg(role)});
            ExecDatabase(admin, {QStringLiteral("DROP ROLE %1").arg(role)});
        });
        TConnectionString settings = TConnectionString::Parse(m_fixture->Database().ConnectionString());
        settings.SetValue(QStringLiteral("User ID"), role);
        settings.SetValue(QStringLiteral("Password"), QStringLiteral("reader-pw"));
        TdmFolianta dm(nullptr);
        dm.SaveConnectionString(settings.ToString());
        QVERIFY(dm.ConnectSaved());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^category not saved .*permission denied")));
        QVERIFY(!dm.SaveGroup(GroupOp::Rename, QStringLiteral("1"), QString(), QStringLiteral("renamed")));
        QCOMPARE(dm.LastFailure(), TErrorKind::Refused);
        // The server is named as host:port from the same settings the connect used.
        const QString where =
            settings.Value(QStringLiteral("Data Source")) + u':' + settings.Value(QStringLiteral("Port"));
        const QString text = dm.WriteFailureText(false);
        QCOMPARE(text, QStringLiteral("数据库服务器 %1(数据库 %2) 拒绝了这次写入：用户“%3”没有修改表 TMYGROUP 的权限。"
                                      "请让数据库管理员授予这个权限，然后再试一次。")
                           .arg(where, settings.Value(QStringLiteral("Initial Catalog")), role));
    }

    // The maker of a server database checks that the ICU collation the
    // searches use is there.
    void makerNeedsTheFoldingCollation()
    {
        if (!OnServer())
            QSKIP("a server's collations");
        // A database of its own with no tables yet. Its collation is dropped through the admin
        // string pointed at that database's catalog.
        TestDatabase bare(TBackend::Server, m_fixture->folder());
        TConnectionString admin = TConnectionString::Parse(qEnvironmentVariable("FOLIANTA_TEST_PG_ADMIN"));
        admin.SetValue(QStringLiteral("Initial Catalog"),
                       TConnectionString::Parse(bare.Name()).Value(QStringLiteral("Initial Catalog")));
        ExecDatabase(admin.ToString(),
                     {QStringLiteral("DROP COLLATION \"%1\"").arg(TADOConnection::ServerFoldingCollation)});
        try {
            TFoliantaSchema::Create(bare.Name(), true);
            QFAIL("made without the collation");
        } catch (const AppError &error) {
            QVERIFY2(error.message().contains(TADOConnection::ServerFoldingCollation), qPrintable(error.message()));
        }
        // The failed make leaves no tables behind, so the collation is checked before any table is
        // made.
        QCOMPARE(
            QueryDatabase(bare.Name(), QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE tablename LIKE 'tmy%'")),
            (QList<QStringList>{{QStringLiteral("0")}}));
    }

    // Two writers adding at the same moment, each through its own
    // connection: every new category and article gets an id of its own.
    // They start each add together, as two programs whose users press OK
    // at once.
    void concurrentAddsNeverShareAnId()
    {
        constexpr int perWriter = 25;
        // Both writers meet before each category insert and before each article post, so their
        // next-id reads and writes overlap as much as they can.
        std::barrier together(2);
        const auto writer = [&together](QString *failure) {
            try {
                TdmFolianta dm(nullptr);
                if (!dm.ConnectSaved())
                    throw AppError(QStringLiteral("no connection"));
                dm.OpenBookList(QStringLiteral("0"));
                for (int i = 0; i < perWriter; ++i) {
                    together.arrive_and_wait();
                    if (!dm.SaveGroup(GroupOp::Insert, QString(), QString(), QStringLiteral("g")))
                        throw AppError(dm.LastError());
                    together.arrive_and_wait();
                    dm.Books()->Append();
                    dm.Books()->FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("b"));
                    dm.Books()->FieldByName(QStringLiteral("BOOK_GROUP")).SetAsString(QStringLiteral("0"));
                    dm.PostBook();
                }
            } catch (const AppError &e) {
                *failure = e.message();
            }
            // A writer that stopped early no longer holds the other back.
            together.arrive_and_drop();
        };
        // Each thread writes its own slot, so the two messages show up separately in the checks.
        QString failures[2];
        std::thread first(writer, &failures[0]);
        std::thread second(writer, &failures[1]);
        first.join();
        second.join();
        QCOMPARE(failures[0], QString());
        QCOMPARE(failures[1], QString());
        const QString total = QString::number(2 * perWriter);
        // Worked: 2 * 25 = 50 rows with 50 distinct ids running from 0 to 49, and every order
        // equal to its id. The same holds for articles.
        QCOMPARE(QueryDatabase(
                     m_db, QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT GROUP_ID), MIN(GROUP_ID), MAX(GROUP_ID),"
                                          " SUM(CASE WHEN GROUP_ORDER = GROUP_ID THEN 1 ELSE 0 END) FROM TMYGROUP")),
                 (QList<QStringList>{{total, total, QStringLiteral("0"), QString::number(2 * perWriter - 1), total}}));
        QCOMPARE(
            QueryDatabase(m_db, QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT BOOK_ID), MIN(BOOK_ID), MAX(BOOK_ID),"
                                               " SUM(CASE WHEN BOOK_ORDER = BOOK_ID THEN 1 ELSE 0 END) FROM TMYBOOK")),
            (QList<QStringList>{{total, total, QStringLiteral("0"), QString::number(2 * perWriter - 1), total}}));
    }

    void settingsDefaults()
    {
        SKIP_ON_SERVER("settings only; the same on both");
        TdmFolianta dm(nullptr);
        // With nothing stored, both states read as "0" and there is no view font.
        QCOMPARE(dm.ReadMainState(), QStringLiteral("0"));
        QCOMPARE(dm.ReadDetailState(), QStringLiteral("0"));
        QCOMPARE(dm.LoadConnectionString(), TdmFolianta::DefaultConnectionString);
        QVERIFY(!dm.LoadViewFont());
        // The value is read back as written, leading blank kept.
        dm.WriteMainState(QStringLiteral(" 1"));
        QCOMPARE(dm.ReadMainState(), QStringLiteral(" 1"));
        dm.WriteDetailState(QStringLiteral("1"));
        QCOMPARE(dm.ReadDetailState(), QStringLiteral("1"));
    }

    void viewFont()
    {
        SKIP_ON_SERVER("settings only; the same on both");
        TdmFolianta dm(nullptr);
        // The fields go in the order charset, color, size, name, as the stored settings show.
        dm.SaveViewFont({134, 0, 12, QStringLiteral("宋体")});
        QCOMPARE(dm.ReadSetting(QStringLiteral("ViewFontCharset")), QStringLiteral("134"));
        QCOMPARE(dm.ReadSetting(QStringLiteral("ViewFontColor")), QStringLiteral("0"));
        QCOMPARE(dm.ReadSetting(QStringLiteral("ViewFontSize")), QStringLiteral("12"));
        QCOMPARE(dm.ReadSetting(QStringLiteral("ViewFontName")), QStringLiteral("宋体"));
        const auto font = dm.LoadViewFont();
        QVERIFY(font);
        QCOMPARE(font->Name, QStringLiteral("宋体"));
        QCOMPARE(font->Size, 12);
        QCOMPARE(font->Charset, 134);

        // A negative color makes the round trip unchanged.
        dm.SaveViewFont({1, -16777208, 10, QStringLiteral("Tahoma")});
        QCOMPARE(dm.LoadViewFont()->Color, -16777208);

        // A size that is not a number makes loading throw. A missing charset instead gives no font
        // at all.
        dm.WriteSetting(QStringLiteral("ViewFontSize"), QStringLiteral("twelve"));
        QVERIFY_THROWS_EXCEPTION(AppError, dm.LoadViewFont());
        TRegistry reg = settingsKey();
        reg.DeleteValue(QStringLiteral("ViewFontCharset"));
        reg.CloseKey();
        QVERIFY(!dm.LoadViewFont());
    }

    void unwritableStoreGivesDefaultsSilently()
    {
        SKIP_ON_SERVER("settings only; the same on both");
        // The configuration folder cannot be made: its parent is a file.
        QFile blocker(m_fixture->path(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The configuration folder would have to be made under a plain file, so the store cannot
        // be written.
        qputenv("XDG_CONFIG_HOME", blocker.fileName().toUtf8() + "/config");
        TdmFolianta dm(nullptr);
        // The writes are lost without an error, the reads give the defaults, and the default
        // connection still works.
        dm.WriteMainState(QStringLiteral("1"));
        dm.SaveViewFont({134, 0, 12, QStringLiteral("宋体")});
        QCOMPARE(dm.ReadMainState(), QStringLiteral("0"));
        QVERIFY(!dm.LoadViewFont());
        QVERIFY(dm.ConnectSaved());
    }
};

int main(int argc, char **argv)
{
    // The cases tell the two databases apart through OnServer() and SKIP_ON_SERVER.
    return RunOnBothBackends<QCoreApplication, TestStore>(argc, argv);
}
#include "test_store.moc"
