/*
 * Checks how the program's connection layer parses connection strings, reads and writes data-link
 * files, and opens and closes its database, each against a fresh copy of an empty database.
 * initTestCase builds that empty database once in m_template, and init copies it to m_db in m_dir
 * before every test. Failure cases work in the same way: they set up files in m_dir, take a
 * snapshot of the folder and of Qt's connection names, and then expect an AppError, a closed
 * connection and no change to either snapshot. Data-driven tests pair each *_data table with the
 * slot of the same name through QFETCH.
 */
#include "SqliteFile.h"
#include "platform/db/ConnectionSecrets.h"
#include "platform/db/SqliteHandle.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TConnectionString.h"
#include "platform/db/TDataLinkFile.h"
#include "platform/error/AppError.h"
#include "platform/protect/TDataProtection.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Builds the same connection string the program stores for its database, with path as the Data
// Source, so that parse expectations and real connects to m_db start from identical text.
QString JetString(const QString &path)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False").arg(path);
}

// Pairs as "key=value|key=value" for compact expectations.
QString Flatten(const TConnectionString &cs)
{
    QStringList parts;
    for (const auto &[key, value] : cs.Pairs())
        parts.append(key + u'=' + value);
    return parts.join(u'|');
}

// Global because a Qt message handler is a plain function with no context pointer through which it
// could reach the test object.
QStringList g_warnings;

void CollectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Every message that is not debug or info is collected, so warnings, critical and fatal
    // messages all fail closeClosesDataSets.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
}

// Writes raw bytes with no encoding or header added. This lets the data-link tests build files
// that TDataLinkFile::Write would never produce: other encodings, missing marks, odd lengths and
// noise.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void parse_data();
    void parse();
    void keysIgnoreCase();
    void toStringRoundTrip_data();
    void toStringRoundTrip();
    void dataLinkRoundTrip();
    void protectedPasswordInDataLink();
    void dataLinkNotARegularFile_data();
    void dataLinkNotARegularFile();
    void handMadeDataLink_data();
    void handMadeDataLink();
    void badDataLink_data();
    void badDataLink();
    void connectFailures_data();
    void connectFailures();
    void relativePathAndProviderCase();
    void sqliteLibraryMismatch_data();
    void sqliteLibraryMismatch();
    void closeClosesDataSets();
    void twoConnectionsOnOneFile();
    void deletedConnectionLeavesDataSetClosed();

private:
    // The names in the test folder.
    QStringList Entries() const { return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
    // A table's text with "%1" standing for the test folder.
    QString InFolder(const QString &text) const
    {
        // Substitutes only when a placeholder is present, because QString::arg on text without one
        // prints a warning and returns the text unchanged. Rows such as "garbage" or the empty
        // string therefore pass through untouched.
        return text.contains(QLatin1String("%1")) ? text.arg(m_dir.path()) : text;
    }

    // m_template holds the pristine empty database built once. m_dir is the working folder where
    // each test gets its copy and creates its own files. Both folders are removed along with the
    // object.
    QTemporaryDir m_template;
    QTemporaryDir m_dir;
    // Path of the current test's database copy, set again by every init.
    QString m_db;
};

void TestConnection::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The schema is run once into empty.mdb, so init only has to copy a file instead of building
    // the tables again.
    QVERIFY(SqliteFile::Exec(m_template.filePath(QStringLiteral("empty.mdb")), SqliteFile::Schema()));
}

// Every test starts from a fresh copy of the empty database.
void TestConnection::init()
{
    m_db = m_dir.filePath(QStringLiteral("Folianta.mdb"));
    // QFile::copy does not overwrite an existing file, so the previous test's copy, possibly
    // modified, is removed first.
    QFile::remove(m_db);
    QVERIFY(QFile::copy(m_template.filePath(QStringLiteral("empty.mdb")), m_db));
}

void TestConnection::parse_data()
{
    QTest::addColumn<QString>("text");
    // The pairs as Flatten prints them; for valid rows they are what Parse must produce.
    QTest::addColumn<QString>("pairs"); // empty with valid=false: must throw
    QTest::addColumn<bool>("valid");

    QTest::newRow("default") << JetString(QStringLiteral("Folianta.mdb"))
                             << "Provider=Microsoft.Jet.OLEDB.4.0|Data Source=Folianta.mdb|Persist Security Info=False"
                             << true;
    // Blanks around keys and values are trimmed, but the blank inside "a b.db" is kept.
    QTest::newRow("blanks trimmed") << " Provider = X ;  Data Source =  a b.db  "
                                    << "Provider=X|Data Source=a b.db" << true;
    // Empty and blank-only segments are skipped instead of being rejected.
    QTest::newRow("empty segments") << ";;Provider=X;; ;"
                                    << "Provider=X" << true;
    // An empty string is valid and yields no pairs at all.
    QTest::newRow("empty text") << ""
                                << "" << true;
    QTest::newRow("empty value") << "User ID=;Password="
                                 << "User ID=|Password=" << true;
    // Inside quotes a ';' is part of the value and does not end the segment.
    QTest::newRow("double quoted ;") << "Data Source=\"/a;b.mdb\";X=1"
                                     << "Data Source=/a;b.mdb|X=1" << true;
    // Inside quotes, a doubled quote character stands for one literal quote, for single and double
    // quotes alike.
    QTest::newRow("single quoted doubled") << "Data Source='it''s.db'"
                                           << "Data Source=it's.db" << true;
    QTest::newRow("double quotes doubled") << "P=\"say \"\"hi\"\"\""
                                           << "P=say \"hi\"" << true;
    // Blanks outside the quotes are dropped, while blanks inside them are kept: the value is
    // exactly "  padded  ".
    QTest::newRow("quoted keeps blanks") << "P=  \"  padded  \"  ;X=1"
                                         << "P=  padded  |X=1" << true;
    QTest::newRow("other quote inside") << "P=\"it's\""
                                        << "P=it's" << true;
    // Only the first '=' separates key from value, so a password may contain '='.
    QTest::newRow("= in value") << "Password=a=b"
                                << "Password=a=b" << true;
    // Keys match regardless of letter case. The later value replaces the earlier one, but the
    // first spelling of the key is kept, which gives "A=2".
    QTest::newRow("later key wins") << "A=1;a=2"
                                    << "A=2" << true;
    QTest::newRow("data link") << "FILE NAME=/x/y.udl"
                               << "FILE NAME=/x/y.udl" << true;

    // The rows from here on must make Parse throw: a segment without '=', an empty key, an
    // unclosed quote, or text after a closing quote.
    QTest::newRow("no =") << "Provider"
                          << "" << false;
    QTest::newRow("segment without =") << "Provider=X;garbage"
                                       << "" << false;
    QTest::newRow("no key") << "=value"
                            << "" << false;
    QTest::newRow("unterminated quote") << "Data Source=\"open"
                                        << "" << false;
    QTest::newRow("text after quote") << "Data Source=\"a\"b"
                                      << "" << false;
}

void TestConnection::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, pairs);
    QFETCH(bool, valid);
    // Valid rows are compared through Flatten; invalid rows must throw AppError instead of
    // returning a partial result.
    if (valid)
        QCOMPARE(Flatten(TConnectionString::Parse(text)), pairs);
    else
        QVERIFY_THROWS_EXCEPTION(AppError, TConnectionString::Parse(text));
}

void TestConnection::keysIgnoreCase()
{
    TConnectionString cs = TConnectionString::Parse(QStringLiteral("Provider=P;Data Source=a.db;Mode=Share Deny None"));
    // Lookups, Contains, SetValue and Remove all match keys regardless of letter case. A missing
    // key reads as an empty QString rather than throwing.
    QCOMPARE(cs.Value(QStringLiteral("DATA source")), QStringLiteral("a.db"));
    QVERIFY(cs.Contains(QStringLiteral("mode")));
    QVERIFY(!cs.Contains(QStringLiteral("User ID")));
    QCOMPARE(cs.Value(QStringLiteral("User ID")), QString());
    cs.SetValue(QStringLiteral("data source"), QStringLiteral("b.db"));
    cs.Remove(QStringLiteral("PROVIDER"));
    // SetValue on an existing key keeps the key's original spelling ("Data Source") and its
    // position, and only the value changes.
    QCOMPARE(Flatten(cs), QStringLiteral("Data Source=b.db|Mode=Share Deny None"));
}

void TestConnection::toStringRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "/data/Folianta.mdb";
    QTest::newRow("semicolon") << "/a;b.mdb";
    QTest::newRow("blanks") << "  x  ";
    QTest::newRow("double quote") << "\"q\"";
    QTest::newRow("single quote") << "'q'";
    QTest::newRow("both quotes and ;") << "a\"b'c;d";
    QTest::newRow("chinese") << "/数据/文章.mdb";
    QTest::newRow("empty") << "";
}

void TestConnection::toStringRoundTrip()
{
    QFETCH(QString, value);
    TConnectionString cs;
    cs.SetValue(QStringLiteral("Provider"), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    // Each table value is placed between two other pairs. The round trip only succeeds if ToString
    // quotes whatever Parse would otherwise split, trim or unquote, and if the value does not
    // swallow the "Next" pair that follows it.
    cs.SetValue(QStringLiteral("Data Source"), value);
    cs.SetValue(QStringLiteral("Next"), QStringLiteral("1"));
    const TConnectionString back = TConnectionString::Parse(cs.ToString());
    QCOMPARE(back.Pairs(), cs.Pairs());
}

void TestConnection::dataLinkRoundTrip()
{
    // The file name holds Chinese characters and a blank, to check that names are not mangled on
    // the way to the file system.
    const QString udl = m_dir.filePath(QStringLiteral("文章 link.udl"));
    const QString inner = JetString(m_db);
    TDataLinkFile::Write(udl, inner);

    QFile file(udl);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Data-link files begin with the UTF-16 little-endian byte-order mark FF FE, and the rest of
    // the text is decoded as UTF-16LE.
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    QStringDecoder decode(QStringDecoder::Utf16LE);
    // The exact layout the writer must produce: the header line, the fixed comment line, then the
    // connection string, each ended by CR LF.
    QCOMPARE(QString(decode(bytes.mid(2))),
             QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") + inner
                 + QStringLiteral("\r\n"));
    QCOMPARE(TDataLinkFile::Read(udl), inner);

    // Connect through it, the prefix in any letter case.
    for (const QString &prefix : {QStringLiteral("FILE NAME="), QStringLiteral("File name=")}) {
        TADOConnection connection;
        connection.SetConnectionString(prefix + udl);
        connection.SetConnected(true);
        QVERIFY(connection.Connected());
    }
}

// A data-link file keeps its password protected; the connection restores
// it. One protected with another key (another user's) fails the connect
// with a message that says so, and names no secret.
void TestConnection::protectedPasswordInDataLink()
{
    // The protection key of this test's own, never the user's.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    // The password mixes ';', both quote characters and '=', so quoting must survive protection,
    // storage and restoration.
    const QString udl = m_dir.filePath(QStringLiteral("protected.udl"));
    TConnectionString settings = TConnectionString::Parse(JetString(m_db));
    settings.SetValue(QStringLiteral("Jet OLEDB:Database Password"), QStringLiteral("s3cr3t;\"'=Pw"));
    TDataLinkFile::Write(udl, ProtectConnectionSecrets(settings.ToString()));
    // The stored text must not contain the password in plain form. The connect that follows shows
    // that it is still restored correctly.
    QVERIFY(!TDataLinkFile::Read(udl).contains(QStringLiteral("s3cr3t")));
    {
        TADOConnection connection;
        connection.SetConnectionString(QStringLiteral("FILE NAME=") + udl);
        connection.SetConnected(true);
        QVERIFY(connection.Connected());
    }

    // Another key in place of the one the password was protected with.
    QVERIFY(QFile::remove(TDataProtection::DefaultKeyPath()));
    TDataProtection().Protect(QStringLiteral("makes a new key"));
    TADOConnection connection;
    connection.SetConnectionString(QStringLiteral("FILE NAME=") + udl);
    try {
        connection.SetConnected(true);
        QFAIL("connected with a password protected by another key");
    } catch (const AppError &error) {
        // The message must contain the fixed Chinese phrase and the data-link path, so the user
        // learns which file failed. The next check makes sure the password never appears in it.
        QVERIFY2(error.message().contains(QStringLiteral("密码无法解密")) && error.message().contains(udl),
                 qPrintable(error.message()));
        QVERIFY(!error.message().contains(QStringLiteral("s3cr3t")));
    }
    // A failed connect must leave the connection closed rather than half open.
    QVERIFY(!connection.Connected());
}

void TestConnection::handMadeDataLink_data()
{
    // Each row's text is encoded below, byte-order mark first, so every variant differs only in
    // its line layout.
    QTest::addColumn<QString>("text"); // the file's text after its byte-order mark
    const QString string = JetString(QStringLiteral("文章/库.mdb"));
    const QString comment = QStringLiteral("; Everything after this line is an OLE DB initstring");
    QTest::newRow("as written") << QStringLiteral("[oledb]\r\n") + comment + QStringLiteral("\r\n") + string
                                       + QStringLiteral("\r\n");
    // The reader must accept variations of the written form: a missing final line end, LF-only
    // line ends, a header in another letter case, blank lines, or no comment line at all.
    QTest::newRow("no final line end") << QStringLiteral("[oledb]\r\n") + comment + QStringLiteral("\r\n") + string;
    QTest::newRow("LF line ends") << QStringLiteral("[oledb]\n") + comment + QStringLiteral("\n") + string + u'\n';
    QTest::newRow("header in lower case, blank lines")
        << QStringLiteral("[OLEDB]\r\n\r\n") + comment + QStringLiteral("\r\n\r\n") + string;
    QTest::newRow("no comment line") << QStringLiteral("[oledb]\r\n") + string + QStringLiteral("\r\n");
}

void TestConnection::handMadeDataLink()
{
    QFETCH(QString, text);
    const QString udl = m_dir.filePath(QStringLiteral("hand.udl"));
    // WriteBom prepends the same FF FE mark that written data-link files carry.
    QStringEncoder encode(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    WriteBytes(udl, encode(text));
    QCOMPARE(TDataLinkFile::Read(udl), JetString(QStringLiteral("文章/库.mdb")));
}

void TestConnection::badDataLink_data()
{
    // With exists false no file is written, and the connect is aimed at a path that does not
    // exist.
    QTest::addColumn<QByteArray>("bytes"); // empty name: the file does not exist
    QTest::addColumn<bool>("exists");
    QStringEncoder encode(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    // A valid header and comment line with no connection string after them. Several rows below
    // build on it.
    const QByteArray good =
        encode(QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"));

    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    // Correct text in UTF-8 without the mark must still be refused, because data-link files are
    // UTF-16LE.
    QTest::newRow("utf-8 without mark") << QByteArray(
        "[oledb]\r\n; c\r\nProvider=Microsoft.Jet.OLEDB.4.0;Data Source=x\r\n")
                                        << true;
    // One extra byte leaves an odd byte count, which cannot be whole UTF-16 code units.
    QTest::newRow("odd byte count") << QByteArray(good + "x") << true;
    QTest::newRow("no header") << QByteArray(
        encode(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x\r\n")))
                               << true;
    QTest::newRow("no connection string") << good << true;
    QTest::newRow("garbage string") << QByteArray(good
                                                  + QByteArray(encode(QStringLiteral("not a connection string\r\n"))))
                                    << true;
    // 4096 zero bytes overwritten with 1024 random 32-bit words (4096 / 4). Seed 11 makes the
    // noise the same on every run.
    QByteArray noise(4096, '\0');
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    QTest::newRow("random bytes") << noise << true;
    // The byte-order mark followed by noise, so the reader gets past the mark check and fails on
    // the content.
    QTest::newRow("random bytes after the mark") << QByteArray("\xFF\xFE" + noise) << true;
}

void TestConnection::badDataLink()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    const QString udl = m_dir.filePath(QStringLiteral("bad.udl"));
    // The file from the previous data row is removed, so the "missing" row really has no file.
    QFile::remove(udl);
    if (exists)
        WriteBytes(udl, bytes);
    const QStringList before = Entries();

    TADOConnection connection;
    connection.SetConnectionString(QStringLiteral("FILE NAME=") + udl);
    QVERIFY_THROWS_EXCEPTION(AppError, connection.SetConnected(true));
    QVERIFY(!connection.Connected());
    // The failed connect must not create anything next to the data link, such as a new database
    // file.
    QCOMPARE(Entries(), before);
}

void TestConnection::dataLinkNotARegularFile_data()
{
    QTest::addColumn<QString>("link"); // "%1" stands for the test folder
    QTest::newRow("endless device") << QStringLiteral("/dev/zero");
    // zero.udl is a symbolic link to /dev/zero, so the check must look at what the link points to,
    // not at the link itself.
    QTest::newRow("link to an endless device") << QStringLiteral("%1/zero.udl");
    QTest::newRow("fifo without a writer") << QStringLiteral("%1/fifo.udl");
    QTest::newRow("folder") << QStringLiteral("%1");
    QTest::newRow("too large") << QStringLiteral("%1/large.udl");
}

// Start-up reads the data link named by the stored connection string: what
// is not a regular file of a data link's size fails the connect at once,
// instead of reading forever or waiting for a writer.
void TestConnection::dataLinkNotARegularFile()
{
    QFETCH(QString, link);
    // QFile::link fails when the name already exists, and m_dir persists across data rows, so the
    // old link is removed first.
    QFile::remove(m_dir.filePath(QStringLiteral("zero.udl")));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m_dir.filePath(QStringLiteral("zero.udl"))));
    const QByteArray fifo = QFile::encodeName(m_dir.filePath(QStringLiteral("fifo.udl")));
    // The fifo also persists across rows. An EEXIST failure on later rows is accepted, and mode
    // 0600 limits the fifo to the user.
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0 || errno == EEXIST);
    // A valid data link, padded past the size limit with a long comment.
    TDataLinkFile::Write(m_dir.filePath(QStringLiteral("large.udl")), QStringLiteral("\r\n; ")
                                                                          + QString(TDataLinkFile::MaxSize, u'x')
                                                                          + QStringLiteral("\r\n") + JetString(m_db));
    // Confirms that the long comment pushed the file past TDataLinkFile::MaxSize before the
    // connect is tried. Otherwise the "too large" row would test nothing.
    QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("large.udl"))).size() > TDataLinkFile::MaxSize);

    TADOConnection connection;
    connection.SetConnectionString(QStringLiteral("FILE NAME=") + InFolder(link));
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(AppError, connection.SetConnected(true));
    QVERIFY(!connection.Connected());
    // Reading /dev/zero to its end or opening a fifo without a writer would block. The two-second
    // limit turns such a hang into a failure.
    QVERIFY(clock.elapsed() < 2000);
}

void TestConnection::connectFailures_data()
{
    QTest::addColumn<QString>("connectionString"); // "%1" stands for the test folder
    QTest::newRow("missing file") << JetString(QStringLiteral("%1/none.mdb"));
    QTest::newRow("missing folder") << JetString(QStringLiteral("%1/no/where.mdb"));
    QTest::newRow("folder") << JetString(QStringLiteral("%1"));
    QTest::newRow("text file") << JetString(QStringLiteral("%1/readme.txt"));
    QTest::newRow("garbage") << QStringLiteral("this is not; a connection string");
    QTest::newRow("empty") << QString();
    // Well-formed strings that are still unusable: an unknown provider, or a missing Provider or
    // Data Source.
    QTest::newRow("unknown provider") << QStringLiteral("Provider=SQLOLEDB;Data Source=%1/Folianta.mdb");
    QTest::newRow("no provider") << QStringLiteral("Data Source=%1/Folianta.mdb");
    QTest::newRow("no data source") << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0");
    // A data link whose string names itself; the connect must fail instead of following it again
    // and again.
    QTest::newRow("data link to data link") << QStringLiteral("FILE NAME=%1/loop.udl");
}

void TestConnection::connectFailures()
{
    QFETCH(QString, connectionString);
    // 200 'x' bytes plus the 28-byte text line make 228 bytes. The size check at the end proves
    // the connect neither wrote to nor truncated the file it refused.
    WriteBytes(m_dir.filePath(QStringLiteral("readme.txt")), QByteArray(200, 'x') + "\nplain text, not a database\n");
    TDataLinkFile::Write(m_dir.filePath(QStringLiteral("loop.udl")),
                         QStringLiteral("File Name=%1/loop.udl").arg(m_dir.path()));
    const QStringList before = Entries();
    // Snapshot of Qt's named database connections, so a connection registered and then left behind
    // by the failure would show up.
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();

    TADOConnection connection;
    connection.SetConnectionString(InFolder(connectionString));
    try {
        connection.SetConnected(true);
        QFAIL("connected");
    } catch (const AppError &error) {
        // Said in Chinese, whatever the layers below said in English.
        QVERIFY2(error.message().contains(QRegularExpression(QStringLiteral("\\p{Han}"))), qPrintable(error.message()));
    }
    QVERIFY(!connection.Connected());
    // Nothing was created, and no Qt connection was left behind.
    QCOMPARE(Entries(), before);
    QCOMPARE(QSqlDatabase::connectionNames(), connectionsBefore);
    QCOMPARE(QFileInfo(m_dir.filePath(QStringLiteral("readme.txt"))).size(), 228);
}

// The connect refuses a Qt SQLite plugin that runs on another SQLite
// library than the program's own calls; the library of this build passes
// (every connect of these tests runs the check).
void TestConnection::sqliteLibraryMismatch_data()
{
    // The version and source id of the SQLite library linked into this test, which is what the
    // real check must accept.
    const QString version = QString::fromLatin1(sqlite3_libversion());
    const QString sourceId = QString::fromLatin1(sqlite3_sourceid());
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("sourceId");
    QTest::addColumn<bool>("refused");
    QTest::newRow("same library") << version << sourceId << false;
    QTest::newRow("other version") << QStringLiteral("3.31.1") << sourceId << true;
    // The first ten characters of a source id are its check-in date. Replacing them keeps the
    // version but names another build, which must also be refused.
    QTest::newRow("same version, other build")
        << version << QString(sourceId).replace(0, 10, QStringLiteral("2020-01-27")) << true;
    // A driver that reports nothing is refused as well, rather than passed as matching.
    QTest::newRow("nothing reported") << QString() << QString() << true;
}

void TestConnection::sqliteLibraryMismatch()
{
    QFETCH(QString, version);
    QFETCH(QString, sourceId);
    QFETCH(bool, refused);
    // An empty reason means the libraries match; any text is the refusal shown to the user.
    const QString reason = SqliteLibraryMismatch(version, sourceId);
    QCOMPARE(!reason.isEmpty(), refused);
    // The reason starts with a fixed Chinese prefix and names this program's own library version,
    // so the user can see both sides of the mismatch.
    if (refused)
        QVERIFY2(reason.startsWith(QStringLiteral("Qt 的 SQLite 驱动所用的 SQLite 库("))
                     && reason.contains(QString::fromLatin1(sqlite3_libversion())),
                 qPrintable(reason));
}

void TestConnection::relativePathAndProviderCase()
{
    const QString previous = QDir::currentPath();
    // The relative "Folianta.mdb" is resolved against the current directory at connect time, so it
    // is pointed at the test folder only for that call.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    TADOConnection connection;
    connection.SetConnectionString(QStringLiteral("provider=microsoft.jet.oledb.4.0;data source=Folianta.mdb"));
    connection.SetConnected(true);
    QVERIFY(QDir::setCurrent(previous));
    // Checked after the directory is restored, to show the connection keeps its file and does not
    // depend on the current directory later.
    QVERIFY(connection.Connected());

    TADODataSet dataSet;
    dataSet.SetConnection(&connection);
    dataSet.SetCommandText(QStringLiteral("SELECT * FROM TMYGROUP"));
    dataSet.Open(); // the tables of the file in the test folder are there
    // TMYGROUP exists and is empty, which shows the test folder's copy was opened.
    QVERIFY(dataSet.IsEmpty());
}

void TestConnection::closeClosesDataSets()
{
    g_warnings.clear();
    // Warnings raised while closing under open datasets are collected, and the collection is
    // checked only after the previous handler is restored.
    const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
    {
        TADOConnection connection;
        connection.SetConnectionString(JetString(m_db));
        connection.SetConnected(true);
        TADODataSet groups;
        TADODataSet books;
        groups.SetConnection(&connection);
        books.SetConnection(&connection);
        groups.SetCommandText(QStringLiteral("SELECT * FROM TMYGROUP"));
        books.SetCommandText(QStringLiteral("SELECT * FROM TMYBOOK"));
        groups.Open();
        books.Open();
        books.Append(); // a pending insert is discarded by the close

        // Closing the connection must close every dataset on it, discard the pending insert and
        // remove Qt's named connection.
        connection.SetConnected(false);
        QVERIFY(!connection.Connected());
        QVERIFY(!groups.Active());
        QVERIFY(!books.Active());
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());

        // Reconnecting does not reopen the datasets. groups is opened again so the scope also ends
        // with an open dataset on an open connection.
        connection.SetConnected(true);
        QVERIFY(connection.Connected());
        QVERIFY(!groups.Active());
        QVERIFY(!books.Active());
        groups.Open();
    }
    // The previous handler is restored before the verify, so a failure report goes through the
    // normal handler.
    qInstallMessageHandler(previous);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(u'\n')));
    QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    // The discarded Append must never have reached the file.
    QCOMPARE(SqliteFile::Rows(m_db, QStringLiteral("SELECT count(*) FROM TMYBOOK")), QStringList{QStringLiteral("0")});
}

void TestConnection::twoConnectionsOnOneFile()
{
    TADOConnection first;
    TADOConnection second;
    first.SetConnectionString(JetString(m_db));
    second.SetConnectionString(JetString(m_db));
    first.SetConnected(true);
    // Two connections are open on the same file at once; each dataset writes through its own
    // connection.
    second.SetConnected(true);

    TADODataSet a;
    TADODataSet b;
    a.SetConnection(&first);
    b.SetConnection(&second);
    a.SetCommandText(QStringLiteral("SELECT * FROM TMYGROUP"));
    b.SetCommandText(QStringLiteral("SELECT * FROM TMYGROUP"));
    a.Open();
    b.Open();
    a.Append();
    a.FieldByName(QStringLiteral("GROUP_ID")).SetAsString(QStringLiteral("0"));
    a.Post();
    b.Append();
    b.FieldByName(QStringLiteral("GROUP_ID")).SetAsString(QStringLiteral("1"));
    b.Post();

    b.Close();
    // b is reopened so it reads the table again and sees the row posted through first as well as
    // its own.
    b.Open();
    QCOMPARE(b.RecordCount(), 2);
    QCOMPARE(SqliteFile::Rows(m_db, QStringLiteral("SELECT GROUP_ID FROM TMYGROUP ORDER BY 1")),
             (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
}

void TestConnection::deletedConnectionLeavesDataSetClosed()
{
    // Allocated on the heap so it can be deleted while the dataset still refers to it.
    auto *connection = new TADOConnection;
    connection->SetConnectionString(JetString(m_db));
    connection->SetConnected(true);
    TADODataSet dataSet;
    dataSet.SetConnection(connection);
    dataSet.SetCommandText(QStringLiteral("SELECT * FROM TMYGROUP"));
    dataSet.Open();
    delete connection;
    // Deleting the connection must close the dataset and clear its connection pointer, and any
    // later Open must throw instead of using the freed object.
    QVERIFY(!dataSet.Active());
    QCOMPARE(dataSet.Connection(), nullptr);
    QVERIFY_THROWS_EXCEPTION(AppError, dataSet.Open());
}

// Runs the test class with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
