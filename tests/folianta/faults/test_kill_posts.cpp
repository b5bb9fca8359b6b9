#include "TestBackend.h"
#include "folianta/store/TFoliantaSchema.h"

#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// A program killed at any moment of a stream of article posts leaves a
// sound database that holds every article whose post had returned.
class TestKillPosts : public QObject
{
    Q_OBJECT

    struct Posted {
        QString title;
        QString textHash;
    };

    static int Rounds()
    {
        bool ok = false;
        const int rounds = qEnvironmentVariableIntValue("FOLIANTA_KILL_ROUNDS", &ok);
        if (ok && rounds > 0)
            return rounds;
        // CI runs a short loop; a full run on a workstation does 100.
        return qEnvironmentVariableIsSet("CI") ? 20 : 100;
    }

    // The complete lines of what the writer reported; a line cut short by
    // the kill was never fully reported.
    static QList<QStringList> ReportedLines(const QByteArray &output)
    {
        QList<QStringList> lines;
        const int end = int(output.lastIndexOf('\n'));
        if (end < 0)
            return lines;
        for (const QByteArray &line : output.left(end).split('\n'))
            lines << QString::fromUtf8(line).split(u'\t');
        return lines;
    }

    static void CheckHeld(const QString &db, const QHash<QString, Posted> &posted, const QStringList &ids)
    {
        QCOMPARE(QueryDatabase(db, QStringLiteral("PRAGMA integrity_check")),
                 (QList<QStringList>{{QStringLiteral("ok")}}));
        for (const QString &id : ids) {
            const QList<QStringList> rows = QueryDatabase(
                db, QStringLiteral("SELECT BOOK_NAME, BOOK_MEMO FROM TMYBOOK WHERE BOOK_ID = ?"), {id.toLongLong()});
            QVERIFY2(rows.size() == 1,
                     qPrintable(QStringLiteral("article %1 is held %2 times").arg(id).arg(rows.size())));
            QCOMPARE(rows[0][0], posted[id].title);
            QCOMPARE(
                QString::fromLatin1(QCryptographicHash::hash(rows[0][1].toUtf8(), QCryptographicHash::Sha1).toHex()),
                posted[id].textHash);
        }
    }

private slots:
    void killedWriterLosesNoReturnedPost()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("kill.mdb"));
        TFoliantaSchema::Create(db, false);
        ExecDatabase(db, {QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)")});
        const QString connection = TFoliantaSchema::FileConnectionString(db);

        const int rounds = Rounds();
        QHash<QString, Posted> posted;
        // The moments of the kills follow from the seed, printed so that a
        // failing run can be replayed with FOLIANTA_KILL_SEED.
        bool given = false;
        quint32 seed = qEnvironmentVariable("FOLIANTA_KILL_SEED").toUInt(&given);
        if (!given)
            seed = QRandomGenerator::system()->generate();
        qInfo("seed %u (FOLIANTA_KILL_SEED=%u replays this run)", seed, seed);
        QRandomGenerator random(seed);
        // The writer keeps its settings beside the database.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        for (int round = 0; round < rounds; ++round) {
            QProcess writer;
            writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer.setProcessEnvironment(environment);
            writer.start(QStringLiteral(FOLIANTA_WRITER), {QStringLiteral("post"), connection});
            QVERIFY(writer.waitForStarted());
            // Killed in the stream of posts: after at least one returned,
            // at a random moment of the ones that follow.
            QByteArray output;
            while (!output.contains('\n')) {
                QVERIFY2(writer.waitForReadyRead(10000), "the writer reports no post");
                output += writer.readAllStandardOutput();
            }
            QThread::usleep(random.bounded(60000));
            writer.kill();
            QVERIFY(writer.waitForFinished());
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            output += writer.readAllStandardOutput();

            QStringList ids;
            for (const QStringList &line : ReportedLines(output)) {
                QCOMPARE(line.size(), 3);
                QVERIFY2(!posted.contains(line[0]), qPrintable(QStringLiteral("id %1 given twice").arg(line[0])));
                posted.insert(line[0], {line[1], line[2]});
                ids << line[0];
            }
            CheckHeld(db, posted, ids);
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("%d rounds, %d articles posted", rounds, int(posted.size()));
        // Checked again at the end: a later round's recovery lost nothing.
        CheckHeld(db, posted, posted.keys());
    }
};

QTEST_GUILESS_MAIN(TestKillPosts)
#include "test_kill_posts.moc"
