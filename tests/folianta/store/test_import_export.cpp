// Importing folders and exporting articles, on a database file and on the
// server: round trips of generated folders in every encoding the import
// rule reads, bad input of every kind, one transaction per folder, and an
// export that never overwrites without asking and leaves the folder as it
// was when it cannot finish.
#include "ArticleDatabaseTest.h"
#include "DatabaseDamage.h"
#include "FullDisk.h"
#include "OtherProgramLock.h"
#include "TScriptedProgress.h"
#include "TestBackend.h"

#include "folianta/store/TArticleFile.h"
#include "folianta/store/TFolderExport.h"
#include "folianta/store/TFolderImport.h"
#include "folianta/store/TFullTextSearch.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/text/ImportedText.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringEncoder>
#include <QtTest>

#include <fcntl.h>
#include <iconv.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Any failure here aborts the whole test run through qFatal instead of failing one case. The file
// is opened with ::open on the raw path bytes, so a name that is not valid UTF-8 is created
// exactly as given. QFile then takes over the descriptor and closes it through AutoCloseHandle.
// O_TRUNC makes a second write to the same path replace the file. A short write is treated as a
// failure.
void Write(const QByteArray &path, const QByteArray &bytes)
{
    QFile file(QFile::decodeName(path));
    // Names that are not UTF-8 go through the file system's own bytes.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // When ::open fails, the short circuit skips QFile, so fd -1 is never handed to it.
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
        || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", path.constData());
}

// Converts the text to GB18030 with iconv, in one call on its UTF-8 bytes. This produces both the
// GB18030 file contents and the file name in GBK bytes that roundTrip needs.
QByteArray Gb18030(const QString &text)
{
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        qFatal("no GB18030 encoder");
    QByteArray in = text.toUtf8();
    // No character takes more than four GB18030 bytes, and each takes at least one UTF-8 byte.
    // Four times the input length is therefore enough. For example, 𠀀 is 4 UTF-8 bytes in and 4
    // bytes out, and 中 is 3 bytes in and 2 out. The extra 16 bytes is slack.
    QByteArray out(in.size() * 4 + 16, '\0');
    char *inPtr = in.data();
    char *outPtr = out.data();
    size_t inLeft = size_t(in.size());
    size_t outLeft = size_t(out.size());
    // On success iconv moves outPtr past the bytes it wrote and reduces outLeft to match. A
    // character it cannot convert returns size_t(-1), which aborts the run.
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1))
        qFatal("cannot encode in GB18030");
    // The distance outPtr has moved is the encoded length, so the zero padding left over from the
    // oversized buffer is cut off.
    out.truncate(outPtr - out.data());
    return out;
}

// WriteBom puts the byte order mark in front of the encoded text. That mark is the only thing that
// tells the importer little-endian from big-endian UTF-16.
QByteArray Utf16(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// Every file below a folder, relative path and bytes, sorted.
QMap<QString, QByteArray> FilesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and System are included so that leftovers whose names start with a dot, broken links
    // and pipes appear in the listing too. Tests that compare a folder before and after then see
    // every leftover. Keys are relative paths with '/' separators, and QMap keeps them sorted.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(QDir(folder).relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

} // namespace

// Import and export tests run against the fixture's database, on both backends. m_today holds the
// date, as yyyy-MM-dd, that an imported file without a header is expected to get.
class TestImportExport : public ArticleDatabaseTest
{
    Q_OBJECT

    QString m_today;

    std::unique_ptr<TdmFolianta> Connect() const { return m_fixture->Connect(); }
    // Gives the fixture path as file-system bytes, the form TFolderScan::Scan takes. roundTrip
    // appends raw GBK bytes to it to make a name that is not UTF-8.
    QByteArray Path(const QString &relative) const { return QFile::encodeName(m_fixture->path(relative)); }

    // Scans the folder and then imports the plan into the category named by group. The stop flag
    // is never set here, so the scan always runs to its end. Cancelling is tested through the
    // progress object instead.
    TFolderImport::Result Import(TdmFolianta &dm, const QString &folder, const QString &group,
                                 TScriptedProgress &progress, bool subFolders = true)
    {
        std::atomic_bool stop{false};
        const TFolderScan::Plan plan = TFolderScan::Scan(Path(folder), subFolders, 50, stop);
        return TFolderImport::Run(dm, plan, group, progress);
    }
    // Overload for tests that script nothing on the progress.
    TFolderImport::Result Import(TdmFolianta &dm, const QString &folder, const QString &group)
    {
        TScriptedProgress progress;
        return Import(dm, folder, group, progress);
    }

    // The articles of a category and, recursively, of the categories below
    // it, each as "path|title|author|date|text" with the names of the
    // categories from below the first down to the article.
    QStringList Collection(const QString &group, const QString &path = QString()) const
    {
        QStringList out;
        // The group id is bound as an int. Rows come back as strings in column order, so each one
        // joins into title|author|date|text after the path.
        for (const QStringList &book : QueryDatabase(
                 m_db,
                 QStringLiteral("SELECT BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_MEMO FROM TMYBOOK WHERE BOOK_GROUP=?"),
                 {group.toInt()}))
            out << path + u'|' + book.join(u'|');
        for (const QStringList &child :
             QueryDatabase(m_db, QStringLiteral("SELECT GROUP_ID, GROUP_NAME FROM TMYGROUP WHERE GROUP_PARENT=?"),
                           {group.toInt()}))
            out += Collection(child[0], path + u'/' + child[1]);
        // Sorting after the children are merged in makes the result independent of the order the
        // database returns rows in.
        out.sort();
        return out;
    }

    // Builds the folder list the export takes, breadth first. Entry 0 is the chosen category with
    // parent index -1. Each child records the index of its parent's entry. For example, with 10 →
    // {子文件夹, 空的} and 子文件夹 → 更深, the entries are 0 top, 1 子文件夹 (0), 2 空的 (0), 3 更深 (1).
    QList<TArticleSource::Folder> Branch(const QString &group) const
    {
        QList<TArticleSource::Folder> folders{{group, QStringLiteral("top"), -1}};
        // The list grows while it is being walked, so children appended on one pass are visited
        // later in the same loop.
        for (int i = 0; i < folders.size(); ++i)
            for (const QStringList &child : QueryDatabase(
                     m_db,
                     QStringLiteral(
                         "SELECT GROUP_ID, GROUP_NAME FROM TMYGROUP WHERE GROUP_PARENT=? ORDER BY GROUP_ORDER"),
                     {folders[i].group.toInt()}))
                folders.append({child[0], child[1], i});
        return folders;
    }

private slots:
    void init()
    {
        REQUIRE_BACKEND();
        SetUpCase();
        // Two top-level categories, with parent -1: 10 is the import target and 20 receives the
        // re-import of an export.
        ExecDatabase(m_db, {QStringLiteral("INSERT INTO TMYGROUP VALUES (10,'导入',10,-1),(20,'再导入',20,-1)")});
        // The date is taken once per case, so every expected row in that case uses the same day.
        m_today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
    void cleanup() { TearDownCase(); }

    // Imported articles are in the full-text index of the database file
    // once the import has committed, as articles saved one by one are.
    void importedArticlesAreFoundByFullText()
    {
        SKIP_ON_SERVER("a server searches its own rows");
        QDir().mkpath(m_fixture->path(QStringLiteral("src")));
        Write(Path(QStringLiteral("src/a.txt")), QStringLiteral("独一无二的导入句子").toUtf8());
        auto dm = Connect();
        TFullTextSearch *search = dm->FullText();
        // The index is prepared and built before the import, so the test checks that the import
        // itself adds to an existing index.
        search->Prepare();
        QVERIFY(QTest::qWaitFor([search] { return search->IndexReady(); }, 60000));
        QCOMPARE(Import(*dm, QStringLiteral("src"), QStringLiteral("10")).articles, 1);
        // Three characters or more are answered from the index alone.
        QSignalSpy found(search, &TFullTextSearch::Found);
        // This polls for up to 30 s. Each attempt waits for the index to be ready, clears the spy,
        // searches a four-character run from the middle of the imported sentence, and waits for a
        // Found signal. The attempt succeeds only when the signal's second argument lists exactly
        // one id.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (!search->IndexReady())
                    return false;
                found.clear();
                search->Search(QStringLiteral("无二的导"));
                return QTest::qWaitFor([&] { return !found.isEmpty(); }, 30000)
                       && found.first().at(1).value<QVector<qint64>>().size() == 1;
            },
            30000));
    }

    // Each row gives a file name and the title expected from it. Only a final suffix of letters is
    // dropped. A suffix that is numeric, empty, the whole hidden-file name, or too long stays part
    // of the title.
    void titlesFromFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("text suffix") << "春望.txt"
                                     << "春望";
        QTest::newRow("any letters") << "notes.Markdown"
                                     << "notes";
        QTest::newRow("only the last suffix") << "a.tar.gz"
                                              << "a.tar";
        QTest::newRow("no suffix") << "说明"
                                   << "说明";
        QTest::newRow("a number is no suffix") << "第1.5章"
                                               << "第1.5章";
        QTest::newRow("digits only are no suffix") << "v1.2"
                                                   << "v1.2";
        QTest::newRow("hidden file") << ".profile"
                                     << ".profile";
        QTest::newRow("dot at the end") << "结尾."
                                        << "结尾.";
        QTest::newRow("too long to be a suffix") << "a.verylongsuffix"
                                                 << "a.verylongsuffix";
    }
    void titlesFromFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(TFolderImport::TitleFromFileName(name), title);
    }

    // Import a folder of every encoding, export what came in, import the
    // export again: the same articles, byte for byte, and the same
    // categories. A UTF-8 file with CR LF breaks comes out as it went in.
    void roundTrip()
    {
        // 更深 gives a second level below the chosen folder. 空的 is an empty folder that must still
        // become a category.
        QDir().mkpath(m_fixture->path(QStringLiteral("src/子文件夹/更深")));
        const QString crlf = QStringLiteral("第一行\r\n第二行 mixed ASCII\r\n");
        Write(Path(QStringLiteral("src/crlf.txt")), crlf.toUtf8());
        Write(Path(QStringLiteral("src/lf.txt")), QStringLiteral("只用 LF\n的文本\n").toUtf8());
        // The UTF-8 byte order mark is written in front. The expected text below does not contain
        // it.
        Write(Path(QStringLiteral("src/bom.txt")), "\xEF\xBB\xBF" + QStringLiteral("带 BOM 的 UTF-8").toUtf8());
        Write(Path(QStringLiteral("src/le.txt")),
              Utf16(QStringLiteral("小端 UTF-16\r\n行"), QStringConverter::Utf16LE));
        // Big-endian text with a lone CR as its break, next to little-endian text with CR LF.
        Write(Path(QStringLiteral("src/be.txt")), Utf16(QStringLiteral("大端 UTF-16\r行"), QStringConverter::Utf16BE));
        // 𠀀 lies outside the Basic Multilingual Plane, so it takes four bytes in GB18030.
        Write(Path(QStringLiteral("src/gb.txt")), Gb18030(QStringLiteral("简体中文，GB18030 编码。\r\n𠀀")));
        // A name in GBK bytes, as Windows writes them: not valid UTF-8.
        Write(Path(QStringLiteral("src/")) + Gb18030(QStringLiteral("中文名.txt")),
              Gb18030(QStringLiteral("名字是 GBK 字节")));
        // A backslash and a tab must come through unchanged.
        Write(Path(QStringLiteral("src/子文件夹/a.txt")), "a\\b \t tab");
        Write(Path(QStringLiteral("src/子文件夹/更深/b.txt")), "deep");
        QDir().mkpath(m_fixture->path(QStringLiteral("src/空的")));
        auto dm = Connect();

        // Nine files give nine articles. The four folders counted are src, 子文件夹, 更深 and 空的.
        const TFolderImport::Result first = Import(*dm, QStringLiteral("src"), QStringLiteral("10"));
        QCOMPARE(first.problems.size(), 0);
        QCOMPARE(first.articles, 9);
        QCOMPARE(first.folders, 4);
        const QStringList imported = Collection(QStringLiteral("10"));
        // Builds an expected row with no author, today's date as the article date, and the text as
        // NormaliseLineBreaks gives it.
        const auto plain = [this](const QString &path, const QString &title, const QString &text) {
            return QStringList{path, title, QString(), m_today, NormaliseLineBreaks(text)}.join(u'|');
        };
        QStringList expected{plain(QString(), QStringLiteral("crlf"), crlf),
                             plain(QString(), QStringLiteral("lf"), QStringLiteral("只用 LF\n的文本\n")),
                             plain(QString(), QStringLiteral("bom"), QStringLiteral("带 BOM 的 UTF-8")),
                             plain(QString(), QStringLiteral("le"), QStringLiteral("小端 UTF-16\r\n行")),
                             plain(QString(), QStringLiteral("be"), QStringLiteral("大端 UTF-16\r行")),
                             plain(QString(), QStringLiteral("gb"), QStringLiteral("简体中文，GB18030 编码。\r\n𠀀")),
                             plain(QString(), QStringLiteral("中文名"), QStringLiteral("名字是 GBK 字节")),
                             plain(QStringLiteral("/子文件夹"), QStringLiteral("a"), QStringLiteral("a\\b \t tab")),
                             plain(QStringLiteral("/子文件夹/更深"), QStringLiteral("b"), QStringLiteral("deep"))};
        expected.sort();
        QCOMPARE(imported, expected);
        // The chosen folder's own files land directly in category 10. Only its two subfolders
        // become child categories, and they appear in this order.
        QCOMPARE(QueryDatabase(m_db, QStringLiteral(
                                         "SELECT GROUP_NAME FROM TMYGROUP WHERE GROUP_PARENT=10 ORDER BY GROUP_ORDER")),
                 (QList<QStringList>{{QStringLiteral("子文件夹")}, {QStringLiteral("空的")}}));

        TScriptedProgress progress;
        // Export into a folder that does not exist yet fails instead of creating it. The collision
        // answer is never needed there.
        const TFolderExport::Result exported =
            TFolderExport::Run(*dm, Branch(QStringLiteral("10")), m_fixture->path(QStringLiteral("out")), progress,
                               [](int, const QString &) { return TFolderExport::Collision::Cancel; });
        QCOMPARE(exported.outcome, TFolderExport::Outcome::Failed); // no folder "out" yet
        QVERIFY(QDir().mkdir(m_fixture->path(QStringLiteral("out"))));
        const TFolderExport::Result again =
            TFolderExport::Run(*dm, Branch(QStringLiteral("10")), m_fixture->path(QStringLiteral("out")), progress,
                               [](int, const QString &) { return TFolderExport::Collision::Cancel; });
        QCOMPARE(again.outcome, TFolderExport::Outcome::Exported);
        QCOMPARE(again.articles, 9);
        // Each article becomes its title plus .txt. The file imported under a GBK-encoded name
        // comes out under a UTF-8 name.
        const QMap<QString, QByteArray> files = FilesBelow(m_fixture->path(QStringLiteral("out")));
        QCOMPARE(files.keys(),
                 (QStringList{QStringLiteral("be.txt"), QStringLiteral("bom.txt"), QStringLiteral("crlf.txt"),
                              QStringLiteral("gb.txt"), QStringLiteral("le.txt"), QStringLiteral("lf.txt"),
                              QStringLiteral("中文名.txt"), QStringLiteral("子文件夹/a.txt"),
                              QStringLiteral("子文件夹/更深/b.txt")}));
        // The empty category is written as an empty folder, so it survives the round trip.
        QVERIFY(QDir(m_fixture->path(QStringLiteral("out/空的"))).exists());
        // An exported file is UTF-8 made of three header lines for title, author and date, each
        // ending in CR LF, then a blank line, then the text as stored.
        const QByteArray head = QStringLiteral("标题: crlf\r\n作者: \r\n日期: %1\r\n\r\n").arg(m_today).toUtf8();
        QCOMPARE(files.value(QStringLiteral("crlf.txt")), head + crlf.toUtf8());
        QCOMPARE(files.value(QStringLiteral("子文件夹/a.txt")),
                 QStringLiteral("标题: a\r\n作者: \r\n日期: %1\r\n\r\na\\b \t tab").arg(m_today).toUtf8());

        // Importing the export takes title, author and date from the headers, not from the file
        // name and today. So the second collection must equal the first, paths included.
        const TFolderImport::Result second = Import(*dm, QStringLiteral("out"), QStringLiteral("20"));
        QCOMPARE(second.problems.size(), 0);
        QCOMPARE(Collection(QStringLiteral("20")), imported);
    }

    // What the export writes is read back whole: every character a title,
    // an author or a text may hold, dates with a time, no date at all.
    void articleFilesReadBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("memo");
        QTest::newRow("plain") << "标题"
                               << "作者"
                               << "2024-02-29"
                               << "正文\r\n";
        QTest::newRow("breaks and backslashes in the header") << "一\r\n二\\n三\\"
                                                              << "a\nb\rc"
                                                              << "2024-01-01 08:30:00"
                                                              << "\\r 不是换行";
        QTest::newRow("no date, empty title and text") << ""
                                                       << ""
                                                       << ""
                                                       << "";
        QTest::newRow("text that looks like a header") << "外"
                                                       << "者"
                                                       << "2020-01-01"
                                                       << "标题: 内\r\n作者: \r\n日期: 2020-01-01\r\n\r\n内文";
        QTest::newRow("controls in the text") << "控制"
                                              << ""
                                              << "2020-01-01" << QStringLiteral("\x07 bell \x1b esc");
    }
    void articleFilesReadBack()
    {
        QFETCH(QString, name);
        QFETCH(QString, author);
        QFETCH(QString, date);
        QFETCH(QString, memo);
        const TBookRecord book{QString(), name, author, date, memo};
        // The file is written exactly as the export would write it, and then read back through the
        // import's own reader.
        const QByteArray bytes = TArticleFile::Write(book);
        // The export writes no byte order mark.
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        Write(Path(QStringLiteral("file.txt")), bytes);
        // The file is described with its path bytes, its name and its size. m_today is the date
        // used when the file does not give one.
        const TFolderImport::Read read = TFolderImport::ReadFile(
            {Path(QStringLiteral("file.txt")), QStringLiteral("file.txt"), QString(), bytes.size()}, m_today);
        // An empty book means the file was refused. The reason is then shown as the failure
        // message.
        QVERIFY2(read.book, qPrintable(read.problem));
        QCOMPARE(read.book->name, name);
        QCOMPARE(read.book->author, author);
        QCOMPARE(read.book->date, date);
        QCOMPARE(read.book->memo, memo);
    }

    // Nothing that is not an article's text goes in; each file left out is
    // named with its reason.
    void badInput()
    {
        QDir().mkpath(m_fixture->path(QStringLiteral("bad/sub")));
        Write(Path(QStringLiteral("bad/good.txt")), "好的");
        Write(Path(QStringLiteral("bad/empty.txt")), "");
        // Only spaces, a tab and a line break, which count as no text.
        Write(Path(QStringLiteral("bad/blank.txt")), " \r\n\t ");
        // NUL bytes, as in the start of an image file.
        Write(Path(QStringLiteral("bad/nul.bin")), QByteArray("PNG\0\0\0\x0d\x0aIHDR", 13));
        // Bytes that are not valid UTF-8. The expected reasons below report this file as binary
        // too.
        Write(Path(QStringLiteral("bad/invalid.txt")), "abc \x80\xff\xfe\x81\x20 def");
        Write(Path(QStringLiteral("bad/controls.txt")), "text \x01\x02\x03 more");
        Write(Path(QStringLiteral("bad/sub/fine.txt")), "子文件夹里的");
        // A 200 MB file: sparse, so it costs no disk.
        QFile big(m_fixture->path(QStringLiteral("bad/big.txt")));
        // resize() on an empty file extends it to 209715200 bytes without writing data.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(200LL * 1024 * 1024));
        big.close();
        // A relative link to a name that does not exist, which leaves it dangling.
        QVERIFY(QFile::link(QStringLiteral("nowhere.txt"), m_fixture->path(QStringLiteral("bad/dangling.txt"))));
        // A link back up: a loop that a walk following links would never leave.
        QVERIFY(QFile::link(QStringLiteral(".."), m_fixture->path(QStringLiteral("bad/sub/loop"))));
        // A FIFO: opening it for reading would block until some writer appeared, so it has to be
        // refused by its type.
        QVERIFY(::mkfifo(Path(QStringLiteral("bad/pipe")).constData(), 0600) == 0);
        // Root can read a file with no permissions, so the unreadable file is only made for other
        // users.
        const bool root = ::geteuid() == 0;
        if (!root) {
            Write(Path(QStringLiteral("bad/locked.txt")), "secret");
            QFile::setPermissions(m_fixture->path(QStringLiteral("bad/locked.txt")), {});
        }
        auto dm = Connect();

        const TFolderImport::Result result = Import(*dm, QStringLiteral("bad"), QStringLiteral("10"));
        // Only good.txt and sub/fine.txt are imported.
        QCOMPARE(result.articles, 2);
        QCOMPARE(Collection(QStringLiteral("10")),
                 (QStringList{QStringLiteral("/sub|fine||%1|子文件夹里的").arg(m_today),
                              QStringLiteral("|good||%1|好的").arg(m_today)}));
        QMap<QString, QString> reasons;
        // Problem paths start with the chosen folder's own name, as in "bad/empty.txt".
        for (const TFolderScan::Problem &problem : result.problems)
            reasons.insert(problem.path, problem.reason);
        const QMap<QString, QString> expected{
            {QStringLiteral("bad/empty.txt"), QStringLiteral("空文件")},
            {QStringLiteral("bad/blank.txt"), QStringLiteral("空白")},
            {QStringLiteral("bad/nul.bin"), QStringLiteral("二进制")},
            {QStringLiteral("bad/invalid.txt"), QStringLiteral("二进制")},
            {QStringLiteral("bad/controls.txt"), QStringLiteral("二进制")},
            {QStringLiteral("bad/big.txt"), QStringLiteral("太大")},
            {QStringLiteral("bad/dangling.txt"), QStringLiteral("不存在")},
            {QStringLiteral("bad/pipe"), QStringLiteral("不是普通文件")},
            {QStringLiteral("bad/sub/loop"), QStringLiteral("循环")},
        };
        // contains() allows each reason to carry more words than the key phrase checked here.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(reasons.value(it.key()).contains(it.value()),
                     qPrintable(it.key() + u' ' + reasons.value(it.key())));
        // The exact count shows that nothing else was reported, neither the good files nor the
        // folder sub. The unreadable file adds one when it exists.
        QCOMPARE(reasons.size(), expected.size() + (root ? 0 : 1));
        if (!root)
            QVERIFY(reasons.value(QStringLiteral("bad/locked.txt")).contains(QStringLiteral("无法读取")));
    }

    // Folders deeper than the category levels allow are listed, not taken.
    void deepFolders()
    {
        QString path = QStringLiteral("deep");
        // This makes deep/f.txt, deep/d0/f.txt, deep/d0/d1/f.txt and deep/d0/d1/d2/f.txt, four
        // folders nested one inside the next.
        for (int level = 0; level < 4; ++level) {
            QDir().mkpath(m_fixture->path(path));
            Write(Path(path + QStringLiteral("/f.txt")), QByteArray::number(level));
            path += QStringLiteral("/d%1").arg(level);
        }
        std::atomic_bool stop{false};
        // With 2 as the limit, deep, d0 and d1 are taken. d2 is listed as one problem, and its
        // file is not reported separately.
        const TFolderScan::Plan plan = TFolderScan::Scan(Path(QStringLiteral("deep")), true, 2, stop);
        QCOMPARE(plan.folders.size(), 3);
        QCOMPARE(plan.problems.size(), 1);
        QCOMPARE(plan.problems[0].path, QStringLiteral("deep/d0/d1/d2"));
        QVERIFY(plan.problems[0].reason.contains(QStringLiteral("层数")));
    }

    // Cancel or a failure in a folder: the folders before it are in whole,
    // nothing of it or after it is.
    void oneTransactionPerFolder_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("cancel") << false;
        QTest::newRow("database refuses") << true;
    }
    void oneTransactionPerFolder()
    {
        QFETCH(bool, fail);
        // Folders a, b and c, each with 1.txt and 2.txt, whose text is the folder's own path, such
        // as "f/a".
        for (const char *folder : {"f/a", "f/b", "f/c"}) {
            QDir().mkpath(m_fixture->path(QString::fromLatin1(folder)));
            for (const char *file : {"1.txt", "2.txt"})
                Write(Path(QString::fromLatin1(folder) + u'/' + QString::fromLatin1(file)), folder);
        }
        auto dm = Connect();
        TScriptedProgress progress;
        // Steps: the chosen folder (no files), then each folder before it
        // starts and after its one batch was read.
        const int inFolderB = 5;
        // With fail set, the table is renamed away on the step just before folder b is written, so
        // b's batch fails in the database. Otherwise the progress stops the import at that same
        // step.
        if (fail) {
            progress.onStep = [this](int step) {
                if (step == inFolderB - 1)
                    ExecDatabase(m_db, {QStringLiteral("ALTER TABLE TMYBOOK RENAME TO TMYBOOK_AWAY")});
            };
        } else {
            progress.stopAfter = inFolderB - 1;
        }
        const TFolderImport::Result result = Import(*dm, QStringLiteral("f"), QStringLiteral("10"), progress);
        // The table is renamed back so that Collection can read what was committed.
        if (fail)
            ExecDatabase(m_db, {QStringLiteral("ALTER TABLE TMYBOOK_AWAY RENAME TO TMYBOOK")});
        QCOMPARE(result.cancelled, !fail);
        QCOMPARE(result.failure.isEmpty(), !fail);
        QCOMPARE(result.stoppedAt, QStringLiteral("b"));
        // Two folders were committed: f itself, which has no files, and a.
        QCOMPARE(result.folders, 2);
        QCOMPARE(result.articles, 2);
        QCOMPARE(Collection(QStringLiteral("10")), (QStringList{QStringLiteral("/a|1||%1|f/a").arg(m_today),
                                                                QStringLiteral("/a|2||%1|f/a").arg(m_today)}));
        // Three categories in total: 10 and 20 from init plus the one for a. Neither b nor c left
        // a category behind.
        QCOMPARE(QueryDatabase(m_db, QStringLiteral("SELECT COUNT(*) FROM TMYGROUP")).value(0).value(0),
                 QStringLiteral("3"));
    }

    // Each folder's transaction, its commit included, waits for another
    // program without holding up the thread that asked for the import.
    void waitsForAnotherProgramOffTheCallingThread()
    {
        QDir().mkpath(m_fixture->path(QStringLiteral("f/a")));
        Write(Path(QStringLiteral("f/1.txt")), "one");
        Write(Path(QStringLiteral("f/a/2.txt")), "two");
        auto dm = Connect();
        // The other program holds the database and lets go by itself after 200 ms. The import
        // therefore has to wait for it rather than fail.
        OtherProgramLock other(m_fixture->Database().ConnectionString(), OnServer());
        other.ReleaseLater(200);
        TScriptedProgress progress;
        const TFolderImport::Result result = Import(*dm, QStringLiteral("f"), QStringLiteral("10"), progress);
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        // The lock reports that it was let go, so the import ran while the lock was held.
        QVERIFY(other.Released());
        QCOMPARE(result.folders, 2);
        QCOMPARE(Collection(QStringLiteral("10")),
                 (QStringList{QStringLiteral("/a|2||%1|two").arg(m_today), QStringLiteral("|1||%1|one").arg(m_today)}));
    }

    // Names already in the folder: asked once; Cancel leaves the folder as
    // it was, "keep both" numbers the new files, overwrite replaces files
    // (a link in place of one is replaced, never followed).
    void exportAsksBeforeOverwriting_data()
    {
        QTest::addColumn<int>("choice");
        QTest::newRow("cancel") << int(TFolderExport::Collision::Cancel);
        QTest::newRow("keep both") << int(TFolderExport::Collision::KeepBoth);
        QTest::newRow("overwrite") << int(TFolderExport::Collision::Overwrite);
    }
    void exportAsksBeforeOverwriting()
    {
        QFETCH(int, choice);
        // Category 10 holds 甲 and 乙, and its child 子 holds 丙. Each text starts with 新, while the
        // files already in the folder hold 旧 texts.
        ExecDatabase(
            m_db,
            {QStringLiteral("INSERT INTO TMYGROUP VALUES (11,'子',11,10)"),
             QStringLiteral(
                 "INSERT INTO TMYBOOK VALUES (1,'甲','','2024-01-01','新甲',1,10),(2,'乙','','2024-01-01','新乙',2,10),"
                 "(3,'丙','','2024-01-01','新丙',3,11)")});
        const QString out = m_fixture->path(QStringLiteral("out"));
        QDir().mkpath(out + QStringLiteral("/子"));
        Write(Path(QStringLiteral("out/甲.txt")), "旧甲");
        Write(Path(QStringLiteral("outside.txt")), "外面的文件");
        // 乙.txt is a link to a file outside the folder. FilesBelow reads through it, so the
        // outside content counts as 乙.txt.
        QVERIFY(QFile::link(m_fixture->path(QStringLiteral("outside.txt")), out + QStringLiteral("/乙.txt")));
        Write(Path(QStringLiteral("out/子/丙.txt")), "旧丙");
        const QMap<QString, QByteArray> before = FilesBelow(out);
        auto dm = Connect();
        int asked = 0;
        int names = 0;
        QString example;
        TScriptedProgress progress;
        const TFolderExport::Result result =
            TFolderExport::Run(*dm, Branch(QStringLiteral("10")), out, progress, [&](int count, const QString &one) {
                ++asked;
                names = count;
                example = one;
                return TFolderExport::Collision(choice);
            });
        QCOMPARE(asked, 1);
        // All three clashes, including 子/丙.txt in the subfolder, are reported in one question.
        QCOMPARE(names, 3);
        QVERIFY(example.startsWith(out));
        const QMap<QString, QByteArray> after = FilesBelow(out);
        const QByteArray head = "\r\n作者: \r\n日期: 2024-01-01\r\n\r\n";
        switch (TFolderExport::Collision(choice)) {
        case TFolderExport::Collision::Cancel:
            QCOMPARE(result.outcome, TFolderExport::Outcome::Declined);
            QCOMPARE(after, before);
            break;
        case TFolderExport::Collision::KeepBoth:
            QCOMPARE(result.outcome, TFolderExport::Outcome::Exported);
            // Three old files plus three new ones named with " (2)".
            QCOMPARE(after.size(), 6);
            QCOMPARE(after.value(QStringLiteral("甲.txt")), QByteArray("旧甲"));
            QCOMPARE(after.value(QStringLiteral("甲 (2).txt")), "标题: 甲" + head + "新甲");
            QCOMPARE(after.value(QStringLiteral("乙 (2).txt")), "标题: 乙" + head + "新乙");
            QCOMPARE(after.value(QStringLiteral("子/丙 (2).txt")), "标题: 丙" + head + "新丙");
            break;
        case TFolderExport::Collision::Overwrite:
            QCOMPARE(result.outcome, TFolderExport::Outcome::Exported);
            // Still three files, now holding the new texts. 子/丙.txt is replaced as well.
            QCOMPARE(after.size(), 3);
            QCOMPARE(after.value(QStringLiteral("甲.txt")), "标题: 甲" + head + "新甲");
            QCOMPARE(after.value(QStringLiteral("乙.txt")), "标题: 乙" + head + "新乙");
            QVERIFY(!QFileInfo(out + QStringLiteral("/乙.txt")).isSymLink());
            break;
        }
        // Whichever choice was made, the file the link pointed to keeps its content.
        QFile outside(m_fixture->path(QStringLiteral("outside.txt")));
        QVERIFY(outside.open(QIODevice::ReadOnly));
        QCOMPARE(outside.readAll(), QStringLiteral("外面的文件").toUtf8());
        // No entry whose name contains ".folianta" is left at the top of the folder.
        QCOMPARE(QDir(out)
                     .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                     .filter(QStringLiteral(".folianta"))
                     .size(),
                 0);
    }

    // Titles and category names of any kind become names that stay inside
    // the folder, unique, short enough for every file system.
    void exportMakesSafeNames()
    {
        // Categories '..' and 'a/b', and two categories named 同名. Articles with a path-like title,
        // an empty title, a title starting with '-', and two with the same title in one category.
        ExecDatabase(
            m_db,
            {QStringLiteral(
                 "INSERT INTO TMYGROUP VALUES (11,'..',11,10),(12,'a/b',12,10),(13,'同名',13,10),(14,'同名',14,10)"),
             QStringLiteral("INSERT INTO TMYBOOK VALUES (1,'../../etc/passwd','','2024-01-01','x',1,10),"
                            "(2,'','','2024-01-01','x',2,10),(3,'-rf','','2024-01-01','x',3,11),"
                            "(4,'同题','','2024-01-01','x',4,12),(5,'同题','','2024-01-01','x',5,12)")});
        // Longer than the column: a file keeps it, a server refuses it.
        const QString longTitle(OnServer() ? 100 : 300, QChar(u'长'));
        QueryDatabase(m_db, QStringLiteral("INSERT INTO TMYBOOK VALUES (6,?,'','2024-01-01','x',6,13)"), {longTitle});
        const QString out = m_fixture->path(QStringLiteral("out"));
        QVERIFY(QDir().mkdir(out));
        auto dm = Connect();
        TScriptedProgress progress;
        // The folder is new, so no name collides and no callback is given.
        QCOMPARE(TFolderExport::Run(*dm, Branch(QStringLiteral("10")), out, progress, {}).outcome,
                 TFolderExport::Outcome::Exported);
        QStringList names = FilesBelow(out).keys();
        // Six files: the five articles inserted above plus the long title.
        QCOMPARE(names.size(), 6);
        for (const QString &name : std::as_const(names)) {
            for (const QString &part : name.split(u'/')) {
                QVERIFY2(!part.startsWith(u'.') && !part.startsWith(u'-'), qPrintable(name));
                QVERIFY2(part.toUtf8().size() <= 200, qPrintable(name));
            }
        }
        QVERIFY(names.contains(QStringLiteral("_.._etc_passwd.txt")));
        QVERIFY(names.contains(QStringLiteral("未命名.txt")));
        // The category '..' gets the same name as an empty title, and '-rf' loses its leading
        // dash.
        QVERIFY(names.contains(QStringLiteral("未命名/rf.txt")));
        QVERIFY(names.contains(QStringLiteral("a_b/同题.txt")));
        QVERIFY(names.contains(QStringLiteral("a_b/同题 (2).txt")));
        // The second 同名 category holds no articles, yet it still becomes its own folder under a
        // numbered name.
        QVERIFY(QDir(out + QStringLiteral("/同名 (2)")).exists());
        // 65 characters of 3 UTF-8 bytes each are 195 bytes. With ".txt" that makes 199 bytes,
        // within the 200-byte limit checked above.
        QVERIFY(names.contains(QStringLiteral("同名/") + QString(65, QChar(u'长')) + QStringLiteral(".txt")));
    }

    // A folder that cannot be written, or a disk that fills: nothing is
    // left behind, the folder is as it was.
    void exportFailures_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("read-only folder") << false;
        QTest::newRow("full disk") << true;
    }
    void exportFailures()
    {
        QFETCH(bool, full);
        // A text of 40000 characters, 120000 bytes in UTF-8, so the write needs real disk space.
        QueryDatabase(m_db, QStringLiteral("INSERT INTO TMYBOOK VALUES (1,'大','','2024-01-01',?,1,10)"),
                      {QString(40000, QChar(u'文'))});
        const QString out = m_fixture->path(QStringLiteral("out"));
        QVERIFY(QDir().mkdir(out));
        Write(Path(QStringLiteral("out/已有.txt")), "已有");
        auto dm = Connect();
        std::unique_ptr<DatabaseDamage> readOnly;
        std::unique_ptr<FullDisk> disk;
        if (full) {
            disk = std::make_unique<FullDisk>(16 * 1024);
        } else {
            readOnly = std::make_unique<DatabaseDamage>(out, TDatabaseDamage::ReadOnly);
            // Some environments cannot make the folder read-only. The case is then skipped with
            // the reason given.
            if (!readOnly->Failure().isEmpty())
                QSKIP(qPrintable(readOnly->Failure()));
        }
        TScriptedProgress progress;
        const TFolderExport::Result result = TFolderExport::Run(*dm, Branch(QStringLiteral("10")), out, progress, {});
        // The disk and the folder's permissions are restored before checking, so the listing and
        // the cleanup can work.
        disk.reset();
        readOnly.reset();
        QCOMPARE(result.outcome, TFolderExport::Outcome::Failed);
        QVERIFY2(result.failure.contains(full ? QStringLiteral("磁盘可能已满") : QStringLiteral("不能在文件夹")),
                 qPrintable(result.failure));
        // Only the file that was already there remains. No partial or temporary file is left.
        QCOMPARE(QDir(out).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("已有.txt")});
    }
};

// Runs every test case once per backend, a database file and a server.
int main(int argc, char **argv)
{
    return RunOnBothBackends<QCoreApplication, TestImportExport>(argc, argv);
}

#include "test_import_export.moc"
