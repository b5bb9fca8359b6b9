#include "TestBackend.h"
#include "folianta/store/TFoliantaSchema.h"

#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

// Two programs adding and editing articles on one database at the same
// time: both finish, every article has an id of its own, and every edit
// that returned is there. Program "a" sets titles, program "b" authors,
// each of its own articles and of the other's, so that the last edit of
// each field of each article is known. Then both set the titles of the
// same two articles: an edit is stored only over the title it read, so
// no edit is lost without a word.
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

    // The database the two programs share, in dir, with the rows of seed.
    static std::unique_ptr<TestDatabase> SharedDatabase(TBackend backend, const QTemporaryDir &dir,
                                                        const QStringList &seed)
    {
        auto database = std::make_unique<TestDatabase>(backend, dir.path(), QStringLiteral("shared.mdb"));
        TFoliantaSchema::Create(database->Name(), false);
        ExecDatabase(database->Name(), seed);
        return database;
    }

    // Starts the two programs, each with its arguments.
    static void Start(QProcess (&writers)[2], const QTemporaryDir &dir,
                      const std::function<QStringList(int)> &arguments)
    {
        for (int w = 0; w < 2; ++w) {
            // Each program with settings of its own.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QString::number(w)));
            writers[w].setProcessEnvironment(environment);
            writers[w].start(QStringLiteral(FOLIANTA_WRITER), arguments(w));
        }
    }

private slots:
    void backends_data()
    {
        QTest::addColumn<TBackend>("backend");
        QTest::newRow("file") << TBackend::File;
        QTest::newRow("server") << TBackend::Server;
    }
    void oneDatabase_data() { backends_data(); }
    void sameTitles_data() { backends_data(); }

    void oneDatabase()
    {
        QFETCH(TBackend, backend);
        if (backend == TBackend::Server)
            REQUIRE_SERVER();
        QTemporaryDir dir;
        const auto database =
            SharedDatabase(backend, dir, {QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)")});
        const QString db = database->Name();
        const QString connection = database->ConnectionString();

        QProcess writers[2];
        const QString names[2] = {QStringLiteral("a"), QStringLiteral("b")};
        const QString fields[2] = {QStringLiteral("BOOK_NAME"), QStringLiteral("BOOK_AUTOR")};
        Start(writers, dir, [&](int w) {
            return QStringList{QStringLiteral("mix"), connection, names[w], QString::number(Rounds), fields[w]};
        });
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
                    QVERIFY2(!expected.contains(parts[1]),
                             qPrintable(QStringLiteral("id %1 given twice").arg(parts[1])));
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

    // Every stored edit of a title started from the title the edit before
    // it stored: from "start", the edits form one chain to the title the
    // database holds. Two stored edits that read the same title would mean
    // that the second overwrote the first unseen.
    void sameTitles()
    {
        QFETCH(TBackend, backend);
        if (backend == TBackend::Server)
            REQUIRE_SERVER();
        QTemporaryDir dir;
        const auto database =
            SharedDatabase(backend, dir,
                           {QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)"),
                            QStringLiteral("INSERT INTO TMYBOOK VALUES (1,'start','','2024-01-01','text',1,1),"
                                           " (2,'start','','2024-01-01','text',2,1)")});
        const QString db = database->Name();
        const QString connection = database->ConnectionString();
        QProcess writers[2];
        Start(writers, dir, [&](int w) {
            return QStringList{QStringLiteral("contend"), connection, QString::number(w), QString::number(Rounds)};
        });
        QHash<QString, QHash<QString, QString>> chains; // id -> title read -> title written
        int conflicts = 0;
        for (QProcess &writer : writers) {
            QVERIFY(writer.waitForFinished(300000));
            const QByteArray errors = writer.readAllStandardError();
            QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0, errors.constData());
            for (const QByteArray &line : writer.readAllStandardOutput().trimmed().split('\n')) {
                const QStringList parts = QString::fromUtf8(line).split(u'\t');
                if (parts[0] == QLatin1String("CONFLICT")) {
                    ++conflicts;
                    continue;
                }
                QCOMPARE(parts.size(), 4);
                QVERIFY2(
                    !chains[parts[1]].contains(parts[2]),
                    qPrintable(
                        QStringLiteral("article %1: two edits over \"%2\" were both stored").arg(parts[1], parts[2])));
                chains[parts[1]].insert(parts[2], parts[3]);
            }
        }
        QVERIFY2(conflicts > 0, "the two programs never edited the same title at once");
        for (const QString &id : {QStringLiteral("1"), QStringLiteral("2")}) {
            const QHash<QString, QString> &edits = chains[id];
            QString title = QStringLiteral("start");
            for (int step = 0; step < edits.size(); ++step) {
                QVERIFY2(edits.contains(title),
                         qPrintable(QStringLiteral("article %1: no stored edit over \"%2\"").arg(id, title)));
                title = edits[title];
            }
            QCOMPARE(QueryDatabase(db, QStringLiteral("SELECT BOOK_NAME FROM TMYBOOK WHERE BOOK_ID=%1").arg(id)),
                     (QList<QStringList>{{title}}));
        }
    }
};

QTEST_GUILESS_MAIN(TestTwoWriters)
#include "test_two_writers.moc"
