// Backing up the open database file: the copy opens as a database with the
// same rows, also when it changes meanwhile; the database file itself is
// refused as the target; a full disk or Cancel leave no file behind.
#include "FullDisk.h"
#include "MainWindowFixture.h"
#include "TScriptedProgress.h"
#include "TestBackend.h"

#include "folianta/store/TDatabaseBackup.h"
#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/error/AppError.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

// Each test function and data row runs on a new fixture and database from init, so no case sees
// the files or rows of another. Run always copies from m_dm's connection, while ExecDatabase and
// Rows work on m_db's file directly.
class TestBackup : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;
    // Path of the fixture's database file. Writes made through ExecDatabase on it reach the file
    // by another connection than the one in m_dm.
    QString m_db;
    // The program's data module, connected in init. Its Connection() is the source every test
    // hands to TDatabaseBackup::Run.
    std::unique_ptr<TdmFolianta> m_dm;

    QString Path(const QString &name) const { return m_fixture->path(name); }
    // Every row of both tables, in a fixed order.
    static QList<QStringList> Rows(const QString &file)
    {
        // The 'g' and 'b' tags in column 1 put all groups before all books under ORDER BY 1, 2.
        // The two NULLs pad a group row to the seven columns of a book row, which UNION ALL needs.
        return QueryDatabase(
            file,
            QStringLiteral("SELECT 'g', GROUP_ID, GROUP_NAME, GROUP_ORDER, GROUP_PARENT, NULL, NULL FROM TMYGROUP"
                           " UNION ALL SELECT 'b', BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_MEMO, BOOK_GROUP"
                           " FROM TMYBOOK ORDER BY 1, 2"));
    }
    // Hidden entries are listed too, so a temporary or journal file left beside the target would
    // show as a difference between two calls.
    QStringList Entries() const
    {
        return QDir(m_fixture->folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<MainWindowFixture>();
        m_db = m_fixture->MakeDatabase(true);
        // About 4 MB, so the copy takes many steps.
        QStringList values;
        // Ids 100 to 2099 give 2000 books. Each memo is 700 characters of three UTF-8 bytes each,
        // so 2000 × 2100 bytes is about 4.2 MB. %1 fills both the title and the last column with
        // the id.
        for (int id = 100; id < 2100; ++id)
            values << QStringLiteral("(%1,'标题%1','作者','2024-01-01','%2',%1,1)")
                          .arg(id)
                          .arg(QString(700, QChar(u'文')));
        // All 2000 tuples go into one INSERT statement.
        ExecDatabase(m_db, {QStringLiteral("INSERT INTO TMYBOOK VALUES ") + values.join(u',')});
        // The data module is made only after the rows are written, so it connects to the filled
        // file.
        m_dm = std::make_unique<TdmFolianta>(nullptr);
        QVERIFY(m_dm->ConnectSaved());
    }
    void cleanup()
    {
        // The data module is reset before the fixture, so its connection closes before the fixture
        // it points into is destroyed.
        m_dm.reset();
        m_fixture.reset();
    }

    // Rows written meanwhile, by this program or by another, are in the
    // copy: the copy is the database as it was when the backup ended.
    void copyOpensWithTheSameRows_data()
    {
        QTest::addColumn<bool>("changeMeanwhile");
        QTest::newRow("quiet") << false;
        QTest::newRow("another program writes meanwhile") << true;
    }
    void copyOpensWithTheSameRows()
    {
        QFETCH(bool, changeMeanwhile);
        const QString copy = Path(QStringLiteral("备份/copy.mdb"));
        QVERIFY(QDir().mkdir(Path(QStringLiteral("备份"))));
        TScriptedProgress progress;
        if (changeMeanwhile) {
            // At step 2 a row is written through ExecDatabase on the file, not through m_dm, so
            // the copy in progress has to take up a change made by another connection.
            progress.onStep = [this](int step) {
                if (step == 2)
                    ExecDatabase(m_db,
                                 {QStringLiteral(
                                     "INSERT INTO TMYBOOK VALUES (9999,'后来','','2024-01-01','写于备份中',9999,1)")});
            };
        }
        QCOMPARE(TDatabaseBackup::Run(*m_dm->Connection(), copy, progress), TDatabaseBackup::Outcome::Done);
        // More than two steps proves that the step-2 write, when asked for, actually happened
        // during the copy.
        QVERIFY(progress.steps > 2);
        QCOMPARE(progress.done, progress.total);
        // Only copy.mdb is in the target folder: no temporary or side file is left next to it.
        QCOMPARE(QDir(Path(QStringLiteral("备份"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("copy.mdb")});
        QCOMPARE(Rows(copy), Rows(m_db));
        // 2000 rows are the books from init, the other 14 come from MakeDatabase, and one more is
        // the row written at step 2.
        QCOMPARE(Rows(copy).size(), 7 + 7 + 2000 + (changeMeanwhile ? 1 : 0));

        // The program opens the copy as it opens any database file.
        TdmFolianta other(nullptr);
        // The copy is opened the way the program opens any file, through a saved file connection
        // string, and then a book list is opened on it.
        other.SaveConnectionString(TFoliantaSchema::FileConnectionString(copy));
        QVERIFY(other.ConnectSaved());
        other.OpenBookList(QStringLiteral("1"));
        QCOMPARE(QueryDatabase(copy, QStringLiteral("PRAGMA integrity_check")).value(0).value(0), QStringLiteral("ok"));
    }

    void refusesTheDatabaseItself_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("the file") << "Folianta.mdb";
        QTest::newRow("by another path") << "sub/../Folianta.mdb";
        QTest::newRow("a hard link to it") << "link.mdb";
        QTest::newRow("its journal") << "Folianta.mdb-journal";
    }
    void refusesTheDatabaseItself()
    {
        QFETCH(QString, target);
        // The sub folder must exist for "sub/../Folianta.mdb" to resolve to the database file.
        QVERIFY(QDir().mkdir(Path(QStringLiteral("sub"))));
        // A POSIX hard link is made in every row, so link.mdb is also present, and listed in
        // Entries, when it is not the target.
        QVERIFY(
            ::link(QFile::encodeName(m_db).constData(), QFile::encodeName(Path(QStringLiteral("link.mdb"))).constData())
            == 0);
        const QList<QStringList> before = Rows(m_db);
        const QStringList entries = Entries();
        TScriptedProgress progress;
        try {
            TDatabaseBackup::Run(*m_dm->Connection(), Path(target), progress);
            // Run has to throw AppError. Reaching this line means the database was accepted as the
            // target.
            QFAIL("the database itself was taken as the target");
        } catch (const AppError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("不能把数据库备份到它自己的文件")),
                     qPrintable(error.message()));
        }
        // Zero steps shows the refusal comes before any copying starts.
        QCOMPARE(progress.steps, 0);
        // The folder's entries, taken after sub and link.mdb were made, are unchanged: the refusal
        // neither creates nor removes a file.
        QCOMPARE(Entries(), entries);
        QCOMPARE(Rows(m_db), before);
    }

    // A disk that fills up, or Cancel: no file of the copy is left, and a
    // file already at the target stays as it was.
    void failureLeavesNothing_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("full disk") << true;
        QTest::newRow("cancel") << false;
    }
    void failureLeavesNothing()
    {
        QFETCH(bool, full);
        const QString target = Path(QStringLiteral("old.mdb"));
        {
            // The inner scope closes the file before Run, and the text is what must still be there
            // after the failure.
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an earlier backup") > 0);
        }
        const QStringList entries = Entries();
        TScriptedProgress progress;
        if (full) {
            // FullDisk lives only in this block, so its effect ends before the checks below. The
            // copy of about 4 MB is larger than the disk allows, so Run must throw instead of
            // returning.
            FullDisk disk(512 * 1024);
            try {
                TDatabaseBackup::Run(*m_dm->Connection(), target, progress);
                QFAIL("a copy larger than the disk was made");
            } catch (const AppError &error) {
                QVERIFY2(error.message().contains(QStringLiteral("磁盘可能已满")), qPrintable(error.message()));
            }
        } else {
            // With stopAfter set to 1, Run returns Cancelled after the first step instead of
            // throwing.
            progress.stopAfter = 1;
            QCOMPARE(TDatabaseBackup::Run(*m_dm->Connection(), target, progress), TDatabaseBackup::Outcome::Cancelled);
        }
        // The same entries as before Run: the partial copy is gone and old.mdb was neither removed
        // nor replaced.
        QCOMPARE(Entries(), entries);
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("an earlier backup"));
    }
};

// The test runs under a QCoreApplication; no GUI is needed.
QTEST_GUILESS_MAIN(TestBackup)

#include "test_backup.moc"
