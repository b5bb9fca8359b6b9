/*
 * Tests the program's full-text search against a plain scan of the rows. Seed writes random
 * articles, and on a file also rows with malformed or unusual values, then collects patterns.
 * Reference computes the expected ids by reading the rows directly and folding them
 * (TCaseFoldingLike on a file, the server's case folding on a server). CompareAll sends every
 * pattern through TFullTextSearch and compares the ids it finds with the expected ones. The tests
 * cover: searching before and after the index, the program's own writes, another program's writes,
 * a damaged index, an interrupted or killed build, changes made during a build, and the server's
 * index. Data is always seeded before a TdmFolianta connects, and Prepare starts the index build
 * that WaitReady waits for.
 */
#include "ArticleDatabaseTest.h"
#include "TestBackend.h"

#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TFullTextSearch.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TCaseFoldingLike.h"
#include "platform/db/TFullTextPattern.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace {

// Characters whose foldings meet or that the index must take literally.
const QStringList kAlphabet = {
    QStringLiteral("文"),   QStringLiteral("章"), QStringLiteral("管"), QStringLiteral("理"), QStringLiteral("检"),
    QStringLiteral("索"),   QStringLiteral("s"),  QStringLiteral("S"),  QStringLiteral("ß"),  QStringLiteral("Σ"),
    QStringLiteral("σ"),    QStringLiteral("ς"),  QStringLiteral("ａ"), QStringLiteral("Ａ"), QStringLiteral("a"),
    QStringLiteral("%"),    QStringLiteral("_"),  QStringLiteral("\""), QStringLiteral("'"),  QStringLiteral(" "),
    QStringLiteral("\r\n"), QStringLiteral("😀"),  QStringLiteral("İ"),  QStringLiteral("i"),
};

// bounded(n) gives 0..n-1. For min 1 and max 8 that makes 1 to 8 pieces. "\r\n" and the emoji are
// two UTF-16 units each, so the QString can be longer than the piece count.
QString RandomText(QRandomGenerator &random, int minLength, int maxLength)
{
    QString text;
    const int length = minLength + int(random.bounded(maxLength - minLength + 1));
    for (int i = 0; i < length; ++i)
        text += kAlphabet[int(random.bounded(qsizetype(kAlphabet.size())))];
    return text;
}

// The same text with letter case turned about at random.
QString Recased(QRandomGenerator &random, const QString &text)
{
    QString out;
    // Each QChar is recased on its own, so each half of a surrogate pair is recased separately.
    for (const QChar c : text)
        out += random.bounded(2) ? c.toUpper() : c.toLower();
    return out;
}

QVector<qint64> Sorted(QVector<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The answer of one search, waited for.
QVector<qint64> Search(TFullTextSearch *search, const QString &text)
{
    // Both spies exist before Search is called, so a signal sent while Search is still running is
    // not missed.
    QSignalSpy found(search, &TFullTextSearch::Found);
    QSignalSpy failed(search, &TFullTextSearch::SearchFailed);
    search->Search(text);
    // qWaitFor keeps the event loop running for up to 30 s. qFatal ends the whole run instead of
    // failing one case.
    if (!QTest::qWaitFor([&] { return !found.isEmpty() || !failed.isEmpty(); }, 30000))
        qFatal("no answer to a full-text search");
    // Argument 1 of SearchFailed holds the message text.
    if (!failed.isEmpty())
        qFatal("full-text search failed: %s", qPrintable(failed.first().at(1).toString()));
    // Only the first Found is used. Its ids are sorted so that the comparison with Reference does
    // not depend on order.
    return Sorted(found.first().at(1).value<QVector<qint64>>());
}

bool WaitReady(TFullTextSearch *search)
{
    // Polls IndexReady while processing events, for up to 60 s.
    return QTest::qWaitFor([search] { return search->IndexReady(); }, 60000);
}

} // namespace

// Depends on the database, OnServer, SetUpCase and the query helpers from ArticleDatabaseTest.
// Seed fills m_patterns, and several tests replace or extend it before calling CompareAll.
class TestFullText : public ArticleDatabaseTest
{
    Q_OBJECT

    QStringList m_patterns;

    // The ids (rowids on a file, BOOK_IDs on a server) whose title, author
    // or text holds the pattern, by a plain scan of every row: folded as
    // the program folds, the pattern taken literally.
    QVector<qint64> Reference(const QString &text)
    {
        // strpos takes the pattern literally, so % and _ are not wildcards here. CAST(? AS text)
        // gives the parameter a type, and each of the three columns has its own placeholder, hence
        // three copies of the text. A row counts once if any column matches.
        if (OnServer()) {
            QVector<qint64> ids;
            QStringList conditions;
            for (const char *column : {"BOOK_NAME", "BOOK_AUTOR", "BOOK_MEMO"})
                conditions << QStringLiteral("strpos(%1, %2) > 0")
                                  .arg(TADOConnection::ServerCaseFolding(QString::fromLatin1(column)),
                                       TADOConnection::ServerCaseFolding(QStringLiteral("CAST(? AS text)")));
            for (const QVariantList &row : QueryValues(m_db,
                                                       QStringLiteral("SELECT BOOK_ID FROM TMYBOOK WHERE ")
                                                           + conditions.join(QStringLiteral(" OR ")),
                                                       {text, text, text}))
                ids.append(row.at(0).toLongLong());
            return Sorted(ids);
        }
        // The file is read through sqlite3 opened read-only, apart from the program's own
        // connection. Every non-null text column is folded the same way the program folds it, then
        // searched for the folded pattern.
        const TFullTextPattern pattern(text);
        sqlite3 *db = nullptr;
        sqlite3_open_v2(m_db.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT rowid, BOOK_NAME, BOOK_AUTOR, BOOK_MEMO FROM TMYBOOK", -1, &rows, nullptr);
        QVector<qint64> ids;
        std::string buffer;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int column = 1; column <= 3; ++column) {
                // sqlite3_column_text comes before sqlite3_column_bytes, so the byte count refers
                // to the text just fetched. Using that count keeps bytes after an embedded NUL.
                const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(rows, column));
                if (!value)
                    continue;
                const std::string folded(TCaseFoldingLike::Fold(
                    std::string_view(value, std::size_t(sqlite3_column_bytes(rows, column))), buffer));
                if (folded.find(pattern.Folded()) != std::string::npos) {
                    // On a file the id is the rowid. The break makes a row count once even when
                    // several columns match.
                    ids.append(sqlite3_column_int64(rows, 0));
                    break;
                }
            }
        }
        sqlite3_finalize(rows);
        sqlite3_close(db);
        return Sorted(ids);
    }

    // Generated articles, and on a file rows that no program of ours
    // writes: a NUL, U+FFFF and malformed UTF-8 inside a text, a number as
    // a title, null columns. Patterns: pieces of the texts in other letter
    // case, random ones of one to five characters, and fixed ones.
    void Seed(int count, quint32 seed)
    {
        // The same seed gives the same rows and the same patterns, because the patterns are drawn
        // from the same generator after the rows.
        QRandomGenerator random(seed);
        QStringList values;
        QStringList texts;
        for (int id = 0; id < count; ++id) {
            const QString title = RandomText(random, 1, 8);
            const QString author = RandomText(random, 0, 4);
            const QString memo = RandomText(random, 0, 60);
            // The three fields are joined into one text for drawing patterns, so a drawn piece can
            // span two fields and match nothing.
            texts << title + author + memo;
            // Single quotes are doubled, since the alphabet includes "'".
            const auto quoted = [](QString s) -> QString {
                return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\'';
            };
            // The id is both BOOK_ID and the sixth column, and id % 3 gives groups 0 to 2.
            values << QStringLiteral("(%1, %2, %3, '2024-01-01', %4, %1, %5)")
                          .arg(id)
                          .arg(quoted(title), quoted(author), quoted(memo))
                          .arg(id % 3);
        }
        QStringList statements;
        // At most 500 tuples per INSERT. For example, 6000 rows make 12 statements.
        for (qsizetype at = 0; at < values.size(); at += 500)
            statements << QStringLiteral("INSERT INTO TMYBOOK VALUES ") + values.mid(at, 500).join(u',');
        ExecDatabase(m_db, statements);
        // These rows are written with sqlite3 directly, so they hold bytes that no program of ours
        // writes.
        if (!OnServer()) {
            sqlite3 *db = nullptr;
            sqlite3_open(m_db.toUtf8().constData(), &db);
            sqlite3_stmt *insert = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO TMYBOOK VALUES (?, ?, ?, '2024-02-02', ?, ?, 0)", -1, &insert, nullptr);
            // The first array is given an explicit length, so bytes past its NUL are stored. The
            // others end at their first NUL.
            const QByteArray odd[] = {QByteArray("文章\0管理sss", 15),
                                      QByteArray("管理\xEF\xBF\xBF文章"),
                                      QByteArray("ab\x80\xFF"
                                                 "管理cd"),
                                      QByteArray("\xE6\x96"),
                                      QByteArray("\xE6\x96文章管理"),
                                      QByteArray("x\xEF\xBF\xBD管理cd")};
            // These ids continue after the generated ones, and each row also takes its id in
            // column 5.
            int id = count;
            for (const QByteArray &text : odd) {
                sqlite3_bind_int(insert, 1, id);
                sqlite3_bind_text(insert, 2, "标题", -1, SQLITE_STATIC);
                sqlite3_bind_null(insert, 3);
                sqlite3_bind_text(insert, 4, text.constData(), int(text.size()), SQLITE_STATIC);
                sqlite3_bind_int(insert, 5, id++);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            // The title is bound as an integer, so SQLite stores a number in that column, not
            // text.
            sqlite3_bind_int(insert, 1, id);
            sqlite3_bind_int(insert, 2, 12345);
            sqlite3_bind_null(insert, 3);
            sqlite3_bind_null(insert, 4);
            sqlite3_bind_int(insert, 5, id);
            sqlite3_step(insert);
            sqlite3_finalize(insert);
            sqlite3_close(db);
        }
        // The 22 fixed patterns cover foldings, LIKE wildcards and quotes, lone and special UTF-16
        // units, and a 10000-character pattern that is longer than any seeded text.
        m_patterns = {QStringLiteral("管"),
                      QStringLiteral("管理"),
                      QStringLiteral("文章管"),
                      QStringLiteral("章管理"),
                      QStringLiteral("管理CD"),
                      QStringLiteral("\uFFFD管理"),
                      QStringLiteral("SS"),
                      QStringLiteral("ß"),
                      QStringLiteral("ßs"),
                      QStringLiteral("ΣΣ"),
                      QStringLiteral("ＡＡＡ"),
                      QStringLiteral("%"),
                      QStringLiteral("_%"),
                      QStringLiteral("%_\""),
                      QStringLiteral("   "),
                      QStringLiteral("234"),
                      QStringLiteral("\r\n文"),
                      QStringLiteral("😀😀"),
                      QString::fromUtf16(u"理\uFFFF文", 3),
                      QString(QChar(0xD800)) + QStringLiteral("管理"),
                      QString(10000, u'管'),
                      QStringLiteral("İi")};
        // Each of the 40 rounds adds one random pattern, plus a recased slice of a seeded text
        // when that text is long enough. So there are 62 to 102 patterns in all.
        for (int i = 0; i < 40; ++i) {
            const QString text = texts[int(random.bounded(qsizetype(texts.size())))];
            const int length = 1 + int(random.bounded(5));
            // The start of the slice is drawn from 0 to size − length, so the slice stays inside
            // the text.
            if (text.size() >= length)
                m_patterns << Recased(random, text.mid(int(random.bounded(text.size() - length + 1)), length));
            m_patterns << RandomText(random, 1, 5);
        }
    }

    void CompareAll(TFullTextSearch *search, const char *path)
    {
        // Only the first 20 characters of the pattern appear in the message. QFAIL returns from
        // CompareAll only: the calling test goes on but is already failed.
        for (const QString &pattern : std::as_const(m_patterns)) {
            const QVector<qint64> expected = Reference(pattern);
            const QVector<qint64> found = Search(search, pattern);
            if (found != expected)
                QFAIL(qPrintable(QStringLiteral("%1: \"%2\": %3 hits, the scan gives %4")
                                     .arg(QString::fromLatin1(path), pattern.left(20))
                                     .arg(found.size())
                                     .arg(expected.size())));
        }
    }

private slots:
    void init()
    {
        // SetUpCase prepares a new database before each test.
        REQUIRE_BACKEND();
        SetUpCase();
    }
    void cleanup() { TearDownCase(); }

    // Scanning before the index exists, then answering from it: both give
    // exactly what a scan of the rows gives.
    void sameAnswersAsAScan()
    {
        // The seed is logged, so a failing run can be repeated with the same rows and patterns.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        Seed(400, seed);
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        // Before any Prepare, the search has no index and must scan.
        CompareAll(dm.FullText(), "scan");
        if (OnServer())
            return;
        QVERIFY(!QFile::exists(TFullTextSearch::IndexPathFor(m_db))); // none made unasked
        dm.FullText()->Prepare();
        QVERIFY(WaitReady(dm.FullText()));
        QVERIFY(QFile::exists(TFullTextSearch::IndexPathFor(m_db)));
        CompareAll(dm.FullText(), "index");
    }

    // The program's own adds, edits and deletes are found by the next
    // search, without checking the whole table again.
    void ownWritesKeepItCurrent()
    {
        Seed(50, 7);
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        dm.FullText()->Prepare();
        // A server keeps no local index file, so the wait is skipped there.
        QVERIFY(OnServer() || WaitReady(dm.FullText()));
        // The spy starts after the index is ready, so any StatusChanged from here on would come
        // from the writes below.
        QSignalSpy status(dm.FullText(), &TFullTextSearch::StatusChanged);
        TADODataSet *books = dm.Books();
        dm.OpenBookList(QStringLiteral("1"));
        books->Append();
        books->FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("新文章"));
        books->FieldByName(QStringLiteral("BOOK_MEMO")).SetAsString(QStringLiteral("独一无二的句子"));
        books->FieldByName(QStringLiteral("BOOK_GROUP")).SetAsString(QStringLiteral("1"));
        dm.PostBook();
        QCOMPARE(Search(dm.FullText(), QStringLiteral("一无二")), Reference(QStringLiteral("一无二")));
        QCOMPARE(Search(dm.FullText(), QStringLiteral("一无二")).size(), 1);
        books->Edit();
        books->FieldByName(QStringLiteral("BOOK_MEMO")).SetAsString(QStringLiteral("改过的句子"));
        dm.PostBook();
        QVERIFY(Search(dm.FullText(), QStringLiteral("一无二")).isEmpty());
        QCOMPARE(Search(dm.FullText(), QStringLiteral("改过的")).size(), 1);
        // Deletes the record that was just edited.
        dm.DeleteBook();
        QVERIFY(Search(dm.FullText(), QStringLiteral("改过的")).isEmpty());
        QVERIFY(OnServer() || dm.FullText()->IndexReady());
        QVERIFY2(status.isEmpty(), "the program's own writes need no check of the table");
    }

    // Another program's changes are found at once (the search scans while
    // the index is checked) and then by the index again.
    void otherProgramsChanges()
    {
        SKIP_ON_SERVER("a server searches its own rows");
        Seed(200, 11);
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        dm.FullText()->Prepare();
        QVERIFY(WaitReady(dm.FullText()));
        // These writes go through ExecDatabase, on a connection other than dm's.
        ExecDatabase(
            m_db,
            {QStringLiteral("UPDATE TMYBOOK SET BOOK_MEMO = '外来的修改' WHERE BOOK_ID = 5"),
             QStringLiteral("DELETE FROM TMYBOOK WHERE BOOK_ID = 6"),
             QStringLiteral("INSERT INTO TMYBOOK VALUES (900, '外来', 'x', '2024-01-01', '外来的新文章', 900, 1)"),
             // Malformed text made plain, and plain text made malformed:
             // the index forgets exactly what it was given for each.
             QStringLiteral("UPDATE TMYBOOK SET BOOK_MEMO = '平常的文字' WHERE BOOK_ID IN (200, 202)"),
             QStringLiteral("UPDATE TMYBOOK SET BOOK_MEMO = CAST(X'E696E5A496E69DA5' || '的文字' AS TEXT)"
                            " WHERE BOOK_ID = 8")});
        // These searches run right after the changes, before the index has caught up with them.
        for (const QString &text : {QStringLiteral("外来的"), QStringLiteral("外")})
            QCOMPARE(Search(dm.FullText(), text), Reference(text));
        QVERIFY(WaitReady(dm.FullText()));
        // After WaitReady the same checks, plus a few extra patterns, run against the index.
        m_patterns << QStringLiteral("外来的") << QStringLiteral("修改") << QStringLiteral("外来的文字")
                   << QStringLiteral("理SS");
        CompareAll(dm.FullText(), "index after another program's changes");
    }

    // An index made before, then damaged, deleted or replaced by a folder,
    // at start or while the program runs: searches stay right (they scan),
    // and an index that can be made again is.
    void damagedIndex_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("whileRunning");
        QTest::addColumn<bool>("madeAgain");
        for (const bool running : {false, true}) {
            const char *when = running ? ", while running" : ", at start";
            QTest::addRow("garbage%s", when) << "garbage" << running << true;
            QTest::addRow("truncated%s", when) << "truncated" << running << true;
            QTest::addRow("deleted%s", when) << "deleted" << running << true;
            // A folder in the index's place leaves the index impossible to make again.
            QTest::addRow("a folder%s", when) << "folder" << running << false;
        }
    }
    void damagedIndex()
    {
        SKIP_ON_SERVER("a server keeps its own index");
        QFETCH(QString, damage);
        QFETCH(bool, whileRunning);
        QFETCH(bool, madeAgain);
        Seed(300, 13);
        const QString index = TFullTextSearch::IndexPathFor(m_db);
        // The index's -wal and -shm files are removed first, so none is left beside the damaged
        // file. "garbage" overwrites every byte while keeping the size, "truncated" halves the
        // file, and "folder" puts a directory where the file was.
        const auto harm = [&] {
            for (const char *suffix : {"-wal", "-shm"})
                QFile::remove(index + QLatin1String(suffix));
            if (damage == QLatin1String("garbage")) {
                QFile file(index);
                QVERIFY(file.open(QIODevice::ReadWrite));
                file.write(QByteArray(int(file.size()), 'x'));
            } else if (damage == QLatin1String("truncated")) {
                QFile file(index);
                QVERIFY(file.resize(file.size() / 2));
            } else {
                QVERIFY(QFile::remove(index));
                if (damage == QLatin1String("folder"))
                    QVERIFY(QDir().mkdir(index));
            }
        };
        {
            // This scope builds a complete index. Leaving it destroys dm, so the at-start case
            // begins with a new one.
            TdmFolianta dm(nullptr);
            QVERIFY(dm.ConnectSaved());
            dm.FullText()->Prepare();
            QVERIFY(WaitReady(dm.FullText()));
            if (whileRunning) {
                harm();
                CompareAll(dm.FullText(), "damaged while running");
                // The program's own writes go on, whatever the index does.
                dm.OpenBookList(QStringLiteral("1"));
                dm.Books()->Edit();
                dm.Books()->FieldByName(QStringLiteral("BOOK_MEMO")).SetAsString(QStringLiteral("损坏之后"));
                dm.PostBook();
                m_patterns = {QStringLiteral("损坏之后"), QStringLiteral("管理")};
                CompareAll(dm.FullText(), "written after the damage");
                if (madeAgain)
                    QVERIFY(WaitReady(dm.FullText()));
                // The while-running rows end here. Only the at-start rows go on below.
                return;
            }
        }
        // Damage is done while no program has the index open.
        harm();
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        dm.FullText()->Prepare(); // the search bar opened
        CompareAll(dm.FullText(), "damaged at start");
        if (madeAgain) {
            QVERIFY(WaitReady(dm.FullText()));
            CompareAll(dm.FullText(), "made again");
        } else {
            // The status changes asynchronously, so QTRY_COMPARE keeps polling until it matches.
            QTRY_COMPARE(dm.FullText()->Status(), QStringLiteral("全文索引暂不可用，检索改为逐篇查找"));
            QVERIFY(!dm.FullText()->IndexReady());
        }
    }

    // A build ended half way (the program killed or closed) goes on at the
    // next start; searches meanwhile scan.
    void interruptedBuild()
    {
        SKIP_ON_SERVER("a server keeps its own index");
        // 6000 rows make the build long enough for it to still be running at the first status.
        Seed(6000, 17);
        {
            TdmFolianta dm(nullptr);
            QVERIFY(dm.ConnectSaved());
            QSignalSpy status(dm.FullText(), &TFullTextSearch::StatusChanged);
            dm.FullText()->Prepare();
            // The first status must be the building one. Leaving the scope then destroys dm in the
            // middle of the build.
            QVERIFY(QTest::qWaitFor([&] { return !status.isEmpty(); }, 10000));
            QVERIFY(status.last().at(0).toString().startsWith(QStringLiteral("正在建立全文索引 ")));
        }
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        m_patterns = {QStringLiteral("管理"), QStringLiteral("文章管")};
        // Before WaitReady the index is only half built, so these searches scan.
        CompareAll(dm.FullText(), "half-built");
        QVERIFY(WaitReady(dm.FullText()));
        CompareAll(dm.FullText(), "finished");
    }

    // The program killed at random moments of a build: each start goes on
    // from what the last one left (never making the index anew), searches
    // in between give what the scan gives, and the user's database stays
    // as it was.
    void killedBuildGoesOnAtNextStart()
    {
        SKIP_ON_SERVER("a server keeps its own index");
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        Seed(6000, seed);
        // The whole table in rowid order, compared after the kills.
        const QString articles = QStringLiteral("SELECT * FROM TMYBOOK ORDER BY rowid");
        const QList<QVariantList> before = QueryValues(m_db, articles);
        QRandomGenerator random(seed);
        int killedWhileBuilding = 0;
        for (int round = 0; round < 5; ++round) {
            QProcess program;
            // FOLIANTA_WRITER runs the index build in a separate process, so it can be killed.
            program.start(QStringLiteral(FOLIANTA_WRITER),
                          {QStringLiteral("index"), TFoliantaSchema::FileConnectionString(m_db)});
            QByteArray said;
            // Output is added to said, so a marker read in an earlier call is still seen.
            const auto read = [&] { return said += program.readAllStandardOutput(); };
            QVERIFY2(QTest::qWaitFor([&] { return read().contains("STATUS") || read().contains("READY"); }, 30000),
                     said.constData());
            // A new generator on the same seed gives kill delays of 0 to 99 ms that a logged seed
            // reproduces.
            QTest::qWait(int(random.bounded(100)));
            program.kill();
            program.waitForFinished();
            const QByteArray logged = program.readAllStandardError();
            // The killed process must not report, on stderr, that it made the index anew.
            QVERIFY2(!logged.contains("made anew"), logged.constData());
            // Without READY, the kill fell inside a build.
            if (!read().contains("READY"))
                ++killedWhileBuilding;
        }
        qInfo("%d of 5 kills fell inside a build", killedWhileBuilding);
        QVERIFY(killedWhileBuilding > 0);
        // The kills left the user's rows exactly as they were.
        QCOMPARE(QueryValues(m_db, articles), before);

        // From here on, any warning in this process that matches "made anew" fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("made anew")));
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        // The first 12 patterns all come from the fixed list.
        m_patterns = m_patterns.mid(0, 12);
        CompareAll(dm.FullText(), "after the kills");
        dm.FullText()->Prepare();
        QVERIFY(WaitReady(dm.FullText()));
        CompareAll(dm.FullText(), "finished after the kills");
    }

    // Another program changes rows the build has already passed: the index
    // that ends up ready holds the changes.
    void changedWhileBuilding()
    {
        SKIP_ON_SERVER("a server keeps its own index");
        Seed(6000, 19);
        TdmFolianta dm(nullptr);
        QVERIFY(dm.ConnectSaved());
        QSignalSpy status(dm.FullText(), &TFullTextSearch::StatusChanged);
        dm.FullText()->Prepare();
        QVERIFY(QTest::qWaitFor([&] { return !status.isEmpty(); }, 10000));
        // The index is still building when the changes below are written.
        QVERIFY(!dm.FullText()->IndexReady());
        // What the changed and the deleted row held before: no hit once gone.
        const QVariantList before =
            QueryValues(m_db, QStringLiteral("SELECT (SELECT BOOK_MEMO FROM TMYBOOK WHERE BOOK_ID = 1),"
                                             " (SELECT BOOK_NAME FROM TMYBOOK WHERE BOOK_ID = 2)"))
                .value(0);
        ExecDatabase(
            m_db, {QStringLiteral("UPDATE TMYBOOK SET BOOK_MEMO = '建立时的修改' WHERE BOOK_ID = 1"),
                   QStringLiteral("DELETE FROM TMYBOOK WHERE BOOK_ID = 2"),
                   QStringLiteral(
                       "INSERT INTO TMYBOOK VALUES (9000, '建立时', 'x', '2024-01-01', '建立时的新文章', 9000, 1)")});
        m_patterns = {QStringLiteral("建立时的"), QStringLiteral("管理"), QStringLiteral("文章管")};
        for (const QVariant &text : before)
            if (!text.toString().isEmpty())
                m_patterns << text.toString();
        CompareAll(dm.FullText(), "while building");
        QVERIFY(WaitReady(dm.FullText()));
        CompareAll(dm.FullText(), "built");
    }

    // The server's trigram index serves the search's own expression.
    void serverIndexServesTheSearch()
    {
        if (!OnServer())
            QSKIP("the server's index");
        Seed(20, 3);
        // The same folded LIKE expression the search uses, so the plan shows whether the index
        // serves that exact expression.
        const QString folded = QStringLiteral("%1 LIKE %2")
                                   .arg(TADOConnection::ServerCaseFolding(QStringLiteral("BOOK_MEMO")),
                                        TADOConnection::ServerCaseFolding(QStringLiteral("'%管理文%'")));
        // With sequential scans off the planner takes the index if it can.
        TADOConnection connection;
        // On a server, m_db is used directly as the connection string.
        connection.SetConnectionString(m_db);
        connection.SetConnected(true);
        QSqlQuery query(connection.Database());
        // The setting applies to this session only, which is also the one running EXPLAIN.
        QVERIFY(query.exec(QStringLiteral("SET enable_seqscan = off")));
        QVERIFY(query.exec(QStringLiteral("EXPLAIN SELECT BOOK_ID FROM TMYBOOK WHERE %1").arg(folded)));
        QString text;
        while (query.next())
            text += query.value(0).toString() + u'\n';
        // The plan has to name the tmybook_fulltext index.
        QVERIFY2(text.contains(QLatin1String("tmybook_fulltext")), qPrintable(text));
    }
};

int main(int argc, char **argv)
{
    // Runs every test of the class on each backend.
    return RunOnBothBackends<QCoreApplication, TestFullText>(argc, argv);
}
#include "test_full_text.moc"
