#include "TestBackend.h"
#include "folianta/store/TFoliantaSchema.h"

#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Two programs adding and editing articles on one database at the same
// time: both finish, every article has an id of its own, and every edit
// that returned is there. Program "a" sets titles, program "b" authors,
// each of its own articles and of the other's, so that the last edit of
// each field of each article is known.
class TestTwoWriters : public QObject
{
    Q_OBJECT

    static constexpr int Rounds = 150;

    struct Expected {
        QString title;
        QString author;
        QString text;
        int adder;
    };

private slots:
    void oneDatabase_data()
    {
        QTest::addColumn<TBackend>("backend");
        QTest::newRow("file") << TBackend::File;
        QTest::newRow("server") << TBackend::Server;
    }

    void oneDatabase()
    {
        QFETCH(TBackend, backend);
        if (backend == TBackend::Server)
            REQUIRE_SERVER();
        QTemporaryDir dir;
        TestDatabase database(backend, dir.path(), QStringLiteral("shared.mdb"));
        const QString db = database.Name();
        TFoliantaSchema::Create(db, false);
        ExecDatabase(db, {QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)")});
        const QString connection = database.ConnectionString();

        QProcess writers[2];
        const QString names[2] = {QStringLiteral("a"), QStringLiteral("b")};
        const QString fields[2] = {QStringLiteral("BOOK_NAME"), QStringLiteral("BOOK_AUTOR")};
        for (int w = 0; w < 2; ++w) {
            // Each program with settings of its own.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(names[w]));
            writers[w].setProcessEnvironment(environment);
            writers[w].start(QStringLiteral(FOLIANTA_WRITER),
                             {QStringLiteral("mix"), connection, names[w], QString::number(Rounds), fields[w]});
        }
        QHash<QString, Expected> expected;
        for (int w = 0; w < 2; ++w) {
            QVERIFY(writers[w].waitForFinished(300000));
            const QByteArray errors = writers[w].readAllStandardError();
            QVERIFY2(writers[w].exitStatus() == QProcess::NormalExit && writers[w].exitCode() == 0, errors.constData());
            QVERIFY2(errors.isEmpty(), errors.constData());
        }
        // Adds first, then each program's edits in the order they returned.
        QList<QStringList> edits[2];
        for (int w = 0; w < 2; ++w) {
            for (const QByteArray &line : writers[w].readAllStandardOutput().trimmed().split('\n')) {
                const QStringList parts = QString::fromUtf8(line).split(u'\t');
                QCOMPARE(parts.size(), 3);
                if (parts[0] == QLatin1String("ADD")) {
                    QVERIFY2(!expected.contains(parts[1]), qPrintable(QStringLiteral("id %1 given twice").arg(parts[1])));
                    expected.insert(parts[1], {parts[2], names[w], parts[2], w});
                } else {
                    edits[w] << parts.mid(1);
                }
            }
        }
        QCOMPARE(expected.size(), 2 * Rounds);
        int editsOfOthers = 0;
        for (int w = 0; w < 2; ++w) {
            QVERIFY(edits[w].size() >= Rounds);
            for (const QStringList &edit : std::as_const(edits[w])) {
                QVERIFY(expected.contains(edit[0]));
                Expected &article = expected[edit[0]];
                editsOfOthers += article.adder != w;
                (w == 0 ? article.title : article.author) = edit[1];
            }
        }
        QVERIFY(editsOfOthers > 0);

        const QList<QStringList> rows =
            QueryDatabase(db, QStringLiteral("SELECT BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_MEMO FROM TMYBOOK"));
        QCOMPARE(rows.size(), expected.size());
        for (const QStringList &row : rows) {
            QVERIFY2(expected.contains(row[0]), qPrintable(row[0]));
            const Expected &article = expected[row[0]];
            QCOMPARE(row.mid(1), (QStringList{article.title, article.author, article.text}));
        }
    }
};

QTEST_GUILESS_MAIN(TestTwoWriters)
#include "test_two_writers.moc"
