/*
 * Kills the article manager at random moments while, on start, it adds the two TMYBOOK list
 * indexes to a file built without them. After each kill the test checks the file. Setup builds the
 * schema, drops both indexes, fills it with 1000 categories and 100000 articles, and saves the
 * connection into a config directory the started program shares through XDG_CONFIG_HOME.
 * StartAddingIndexes launches the program and reads its standard error into m_log until the log
 * says the indexes are being added. One uninterrupted run times the build, and that time bounds
 * the kill delays. ListIndexes and Tables read the file back and compare it with a snapshot taken
 * before any run.
 */
#include "TestBackend.h"
#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TdmFolianta.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// The article manager killed at any moment while it adds the list indexes
// to a database file made without them: the file stays sound and holds
// what it held, with both indexes when their transaction had committed and
// with neither otherwise; the next start adds them.
class TestKillIndexBuild : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set by the test slot before any helper reads the file through it.
    QString m_db;

    // FOLIANTA_KILL_ROUNDS when positive; otherwise, including for a zero or non-numeric value, 10
    // under CI and 20 elsewhere.
    static int Rounds()
    {
        bool ok = false;
        const int rounds = qEnvironmentVariableIntValue("FOLIANTA_KILL_ROUNDS", &ok);
        if (ok && rounds > 0)
            return rounds;
        return qEnvironmentVariableIsSet("CI") ? 10 : 20;
    }

    // The program, started on the database, once it says that it adds the
    // indexes.
    std::unique_ptr<QProcess> StartAddingIndexes()
    {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Offscreen platform, so the windowed program runs without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The same config directory the test saved the connection into, so the program opens this
        // file.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        // Turns on the info category whose lines "adding the indexes" and "added the indexes" the
        // test waits for on standard error.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("folianta.db.info=true"));
        program->setProcessEnvironment(env);
        program->setWorkingDirectory(m_dir.path());
        program->start(QStringLiteral(FOLIANTA_EXECUTABLE), QStringList());
        QElapsedTimer waited;
        waited.start();
        // Polls in 100 ms slices for up to 30 s.
        while (!m_log.contains("adding the indexes") && waited.elapsed() < 30000) {
            program->waitForReadyRead(100);
            m_log += program->readAllStandardError();
        }
        if (!m_log.contains("adding the indexes"))
            qFatal("the program never began to add the indexes: %s", m_log.constData());
        return program;
    }

    // Standard error of the current program run; it must be cleared before each start, since
    // StartAddingIndexes only appends.
    QByteArray m_log;

    // Sorted by name, so a complete pair reads DATE_LIST, then GROUP_LIST.
    QStringList ListIndexes() const
    {
        QStringList names;
        for (const QStringList &row :
             QueryDatabase(m_db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"
                                                " AND tbl_name = 'TMYBOOK' ORDER BY name")))
            names << row[0];
        return names;
    }

    // One row of three summaries: article count, id sum, total title length, latest date and group
    // sum; category count and total name length; the table names. Adding indexes changes none of
    // them, so any lost or altered row shows as a difference.
    QList<QStringList> Tables() const
    {
        return QueryDatabase(
            m_db, QStringLiteral("SELECT (SELECT count(*) || ' ' || sum(BOOK_ID) || ' ' || total(length(BOOK_NAME))"
                                 " || ' ' || max(BOOK_DATE) || ' ' || sum(BOOK_GROUP) FROM TMYBOOK),"
                                 " (SELECT count(*) || ' ' || total(length(GROUP_NAME)) FROM TMYGROUP),"
                                 " (SELECT group_concat(name) FROM sqlite_master WHERE type = 'table')"));
    }

private slots:
    void killedBuildLeavesTheFileAsItWas()
    {
        m_db = m_dir.filePath(QStringLiteral("Folianta.mdb"));
        TFoliantaSchema::Create(m_db, false);
        // Reused after each run to bring the file back to having no list indexes. The seeded
        // categories 0 to 9 are top level and each later one hangs under i / 10; for example, 57
        // goes under 5.
        const QStringList drop = {QStringLiteral("DROP INDEX TMYBOOK_GROUP_LIST"),
                                  QStringLiteral("DROP INDEX TMYBOOK_DATE_LIST")};
        // Enough articles that adding the indexes takes a while.
        ExecDatabase(
            m_db,
            drop
                + QStringList{
                    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999)"
                                   " INSERT INTO TMYGROUP SELECT i, '分类' || i, i, CASE WHEN i < 10 THEN -1 ELSE i / "
                                   "10 END FROM n"),
                    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)"
                                   " INSERT INTO TMYBOOK SELECT i, '标题 ' || i, '作者' || (i % 97),"
                                   " date('2000-01-01', '+' || (i % 9000) || ' days'), '正文', i, i % 1000 FROM n")});
        // Set in this process too, so the connection saved just below lands where the program
        // reads it.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        TdmFolianta(nullptr).SaveConnectionString(TFoliantaSchema::FileConnectionString(m_db));
        // Snapshot of the content every later check must match.
        const QList<QStringList> tables = Tables();

        // How long the program takes to add them here, once, whole.
        m_log.clear();
        std::unique_ptr<QProcess> program = StartAddingIndexes();
        QElapsedTimer building;
        building.start();
        while (!m_log.contains("added the indexes") && building.elapsed() < 60000) {
            program->waitForReadyRead(50);
            m_log += program->readAllStandardError();
        }
        // Measured from the "adding" line to the "added" line, read in 50 ms slices, so the figure
        // can run up to about 50 ms long.
        const qint64 buildMs = building.elapsed();
        QVERIFY2(m_log.contains("added the indexes"), m_log.constData());
        program->kill();
        program->waitForFinished();
        QCOMPARE(ListIndexes(),
                 (QStringList{QStringLiteral("TMYBOOK_DATE_LIST"), QStringLiteral("TMYBOOK_GROUP_LIST")}));
        // The indexes were added whole; they are dropped so every round starts from a file without
        // them.
        ExecDatabase(m_db, drop);

        // Killed at random moments from the start of the work to well past
        // its end.
        int cutShort = 0;
        for (int round = 0; round < Rounds(); ++round) {
            m_log.clear();
            program = StartAddingIndexes();
            // Delay uniform in 0 to 1.5 times buildMs; for example, with a build of 800 ms a kill
            // lands between 0 and 1200 ms, so about a third of them fall after the build ended.
            QThread::msleep(QRandomGenerator::global()->bounded(int(buildMs * 3 / 2) + 1));
            program->kill();
            program->waitForFinished();
            // A journal left behind is a transaction the kill cut short; the
            // next connection rolls it back.
            if (QFile::exists(m_db + QStringLiteral("-journal")))
                ++cutShort;
            QCOMPARE(QueryDatabase(m_db, QStringLiteral("PRAGMA integrity_check")),
                     (QList<QStringList>{{QStringLiteral("ok")}}));
            QCOMPARE(Tables(), tables);
            const QStringList indexes = ListIndexes();
            // All or nothing: both indexes or neither, never one alone.
            QVERIFY2(indexes.isEmpty() || indexes.size() == 2, qPrintable(indexes.join(u' ')));
            if (!indexes.isEmpty())
                ExecDatabase(m_db, drop);
        }
        qInfo("adding the indexes took %lld ms; %d of %d kills fell inside its transaction", buildMs, cutShort,
              Rounds());
        // At least one kill must land inside the transaction, or the rounds never tested a
        // cut-short build.
        QVERIFY2(cutShort > 0, "no kill fell inside the transaction that adds the indexes");

        // The next start adds them, and closes normally.
        m_log.clear();
        program = StartAddingIndexes();
        // QTRY_VERIFY evaluates the expression again on each try, so every try appends new output
        // to the log.
        QTRY_VERIFY_WITH_TIMEOUT((m_log += program->readAllStandardError()).contains("added the indexes"), 60000);
        // terminate asks the program to close, unlike kill, so a normal exit can be required.
        program->terminate();
        QVERIFY(program->waitForFinished(10000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(ListIndexes(),
                 (QStringList{QStringLiteral("TMYBOOK_DATE_LIST"), QStringLiteral("TMYBOOK_GROUP_LIST")}));
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("PRAGMA integrity_check")),
                 (QList<QStringList>{{QStringLiteral("ok")}}));
        QCOMPARE(Tables(), tables);
    }
};

// GUI-less main: the test only starts processes and queries the file.
QTEST_GUILESS_MAIN(TestKillIndexBuild)
#include "test_kill_index_build.moc"
