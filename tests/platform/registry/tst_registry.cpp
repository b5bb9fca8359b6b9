/*
 * Tests TRegistry, a registry of root keys, backslash key paths and typed values kept in an SQLite
 * file, and the RegistryFile beneath it. QTest calls init() before each test, which gives it a
 * fresh temporary folder, and storePath() puts the store in a mochuan subfolder of that folder, so
 * no test sees another's values. Most tests write through one TRegistry and read back through a
 * second instance or program, so the values must have reached the file. The cases cover path
 * spellings, case folding, separate roots, unwritable, read-only, damaged and busy stores, and
 * writers in two threads and in two processes.
 */
#include "platform/error/AppError.h"
#include "platform/registry/RegistryFile.h"
#include "platform/registry/TRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Key path used by most tests. The leading backslash makes it absolute, and CurrentPath() reports
// it without that backslash, as keyPaths checks.
const QString FoliantaKey = QStringLiteral("\\SOFTWARE\\墨川工作室\\Folianta");

// Returns an empty array when the file cannot be opened, so a comparison with expected bytes then
// fails instead of throwing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE inside a void helper return only from this helper on failure. QTest still
// records the failure, but the calling test goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Lists the files the store has set aside after finding damage, sorted by name. The pattern needs
// the .damaged- part, so the live store file is never counted.
QStringList damagedFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.damaged-*")}, QDir::Files, QDir::Name);
}

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaultStorePath();
    void typedValues();
    void missingValues();
    void keyPaths_data();
    void keyPaths();
    void openWithoutCreate();
    void caseInsensitive_data();
    void caseInsensitive();
    void rootKeysAreSeparate();
    void otherInstanceSeesWrites();
    void unwritableStore_data();
    void unwritableStore();
    void readOnlyStoreFile();
    void writeFailureAfterOpenThrows();
    void damagedStoreSetAside_data();
    void damagedStoreSetAside();
    void damagedStoreThatCannotBeSetAside();
    void storeReplacedMeanwhileIsNotSetAside();
    void busyStoreIsNotDamage();
    void concurrentWriters();
    void concurrentPrograms();

private:
    // The store sits one folder below the temporary folder, so tests can replace that folder or
    // lock it down through storeFolder() without touching m_dir itself.
    QString storePath() const { return m_dir->filePath(QStringLiteral("mochuan/registry.sqlite")); }
    QString storeFolder() const { return m_dir->filePath(QStringLiteral("mochuan")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder and the
// store in it. Each data row therefore also starts with no store.
void TestRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestRegistry::defaultStorePath()
{
    // With XDG_CONFIG_HOME set, the store goes under it; with it unset, under ~/.config. Both
    // cases end in mochuan/registry.sqlite, and the variable is restored afterwards for later
    // tests.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    QCOMPARE(TRegistry::DefaultStorePath(), QStringLiteral("/somewhere/config/mochuan/registry.sqlite"));
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(TRegistry::DefaultStorePath(), QDir::homePath() + QStringLiteral("/.config/mochuan/registry.sqlite"));
    qputenv("XDG_CONFIG_HOME", saved);
}

void TestRegistry::typedValues()
{
    TRegistry reg(storePath());
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    QVERIFY(reg.OpenKey(FoliantaKey, true));

    // Eight raw bytes that include zero bytes, so the binary round trip must keep embedded zeros
    // and the exact length.
    const QByteArray date("\x00\x00\x00\x00\x40\x1b\xe6\x40", 8);
    reg.WriteString(QStringLiteral("ViewFontName"), QStringLiteral("宋体"));
    // A null string and an empty byte array still create values of their own type, as ValueExists
    // and GetDataType show below.
    reg.WriteString(QStringLiteral("Empty"), QString());
    reg.WriteInteger(QStringLiteral("Count"), -7);
    reg.WriteBinaryData(QStringLiteral("v2.0"), date);
    reg.WriteBinaryData(QStringLiteral("NoBytes"), QByteArray());
    reg.CloseKey();

    // A second instance reads back, so the values must be in the store file and not only held by
    // the first instance.
    TRegistry again(storePath());
    again.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    QVERIFY(again.OpenKey(FoliantaKey, false));
    QCOMPARE(again.ReadString(QStringLiteral("ViewFontName")), QStringLiteral("宋体"));
    QCOMPARE(again.GetDataType(QStringLiteral("ViewFontName")), TRegDataType::rdString);
    QVERIFY(again.ValueExists(QStringLiteral("Empty")));
    QCOMPARE(again.GetDataType(QStringLiteral("Empty")), TRegDataType::rdString);
    QCOMPARE(again.ReadString(QStringLiteral("Empty")), QString(QStringLiteral("")));
    QCOMPARE(again.ReadInteger(QStringLiteral("Count")), -7);
    QCOMPARE(again.GetDataType(QStringLiteral("Count")), TRegDataType::rdInteger);
    QCOMPARE(again.ReadBinaryData(QStringLiteral("v2.0")), date);
    QCOMPARE(again.GetDataType(QStringLiteral("v2.0")), TRegDataType::rdBinary);
    QVERIFY(again.ValueExists(QStringLiteral("NoBytes")));
    QCOMPARE(again.GetDataType(QStringLiteral("NoBytes")), TRegDataType::rdBinary);

    // A value read as another type fails; the value stays as it was.
    QVERIFY_THROWS_EXCEPTION(AppError, again.ReadString(QStringLiteral("Count")));
    QVERIFY_THROWS_EXCEPTION(AppError, again.ReadString(QStringLiteral("v2.0")));
    QVERIFY_THROWS_EXCEPTION(AppError, again.ReadInteger(QStringLiteral("ViewFontName")));
    QVERIFY_THROWS_EXCEPTION(AppError, again.ReadBinaryData(QStringLiteral("ViewFontName")));
    QCOMPARE(again.ReadInteger(QStringLiteral("Count")), -7);

    // Writing a value of another type replaces it whole.
    again.WriteString(QStringLiteral("Count"), QStringLiteral("12"));
    QCOMPARE(again.GetDataType(QStringLiteral("Count")), TRegDataType::rdString);
    QCOMPARE(again.ReadString(QStringLiteral("Count")), QStringLiteral("12"));

    // DeleteValue reports whether something was removed: true the first time, false once the value
    // is gone.
    QVERIFY(again.DeleteValue(QStringLiteral("ViewFontName")));
    QVERIFY(!again.ValueExists(QStringLiteral("ViewFontName")));
    QVERIFY(!again.DeleteValue(QStringLiteral("ViewFontName")));
}

void TestRegistry::missingValues()
{
    // No SetRootKey call here, so this runs under whatever root a new TRegistry starts with.
    TRegistry reg(storePath());
    QVERIFY(reg.OpenKey(FoliantaKey, true));
    QVERIFY(!reg.ValueExists(QStringLiteral("Nothing")));
    QCOMPARE(reg.GetDataType(QStringLiteral("Nothing")), TRegDataType::rdUnknown);
    // A missing string or binary value reads as empty, while a missing integer throws AppError.
    QCOMPARE(reg.ReadString(QStringLiteral("Nothing")), QString());
    QCOMPARE(reg.ReadBinaryData(QStringLiteral("Nothing")), QByteArray());
    QVERIFY_THROWS_EXCEPTION(AppError, reg.ReadInteger(QStringLiteral("Nothing")));
}

// Each row gives a path opened with create and an optional second path opened without create from
// where the first left off. Every row must end at the same key.
void TestRegistry::keyPaths_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("absolute") << FoliantaKey << QString();
    QTest::newRow("relative to the root") << QStringLiteral("SOFTWARE\\墨川工作室\\Folianta") << QString();
    // Empty parts from doubled, leading or trailing separators are dropped, so this reaches the
    // same key.
    QTest::newRow("trailing and doubled separators")
        << QStringLiteral("\\\\SOFTWARE\\\\墨川工作室\\Folianta\\\\") << QString();
    // A path without a leading backslash is taken relative to the open key, so opening \SOFTWARE
    // and then the rest reaches the key. The trailing backslash is ignored.
    QTest::newRow("relative to the open key")
        << QStringLiteral("\\SOFTWARE") << QStringLiteral("墨川工作室\\Folianta\\");
    // A leading backslash starts again from the root even while \Other\Key is open.
    QTest::newRow("absolute while another key is open") << QStringLiteral("\\Other\\Key") << FoliantaKey;
}

// Every spelling of the path reaches the one key that holds the value.
void TestRegistry::keyPaths()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    {
        // The writer is destroyed before the read starts, so the value is already in the store
        // when reg opens the key.
        TRegistry writer(storePath());
        QVERIFY(writer.OpenKey(FoliantaKey, true));
        writer.WriteString(QStringLiteral("MAINFORM_STATE"), QStringLiteral("1"));
    }
    TRegistry reg(storePath());
    // Opened with create, so the first path of every row exists even when it is not the key being
    // checked.
    QVERIFY(reg.OpenKey(first, true));
    if (!second.isEmpty())
        QVERIFY(reg.OpenKey(second, false));
    QCOMPARE(reg.CurrentPath(), QStringLiteral("SOFTWARE\\墨川工作室\\Folianta"));
    QCOMPARE(reg.ReadString(QStringLiteral("MAINFORM_STATE")), QStringLiteral("1"));
}

void TestRegistry::openWithoutCreate()
{
    TRegistry reg(storePath());
    // Without create, a missing key fails; the next call creates A, B and C in one step.
    QVERIFY(!reg.OpenKey(QStringLiteral("\\A\\B\\C"), false));
    QVERIFY(reg.OpenKey(QStringLiteral("\\A\\B\\C"), true));
    reg.CloseKey();
    // Creating a key creates the keys above it.
    QVERIFY(reg.OpenKey(QStringLiteral("\\A\\B"), false));
    QVERIFY(reg.OpenKey(QStringLiteral("C"), false));
    QCOMPARE(reg.CurrentPath(), QStringLiteral("A\\B\\C"));
    QVERIFY(!reg.OpenKey(QStringLiteral("\\A\\X"), false));
    // A failed open leaves the open key as it was.
    QCOMPARE(reg.CurrentPath(), QStringLiteral("A\\B\\C"));
}

// Each row writes under one spelling and reads under another that differs only in letter case. The
// rows run from plain ASCII to accented Latin, the one-character Ǆ digraph, a final sigma read
// against a capital sigma, and Cyrillic.
void TestRegistry::caseInsensitive_data()
{
    QTest::addColumn<QString>("writtenKey");
    QTest::addColumn<QString>("writtenName");
    QTest::addColumn<QString>("readKey");
    QTest::addColumn<QString>("readName");

    QTest::newRow("ASCII") << FoliantaKey << "ConnectionString" << QStringLiteral("\\software\\墨川工作室\\FOLIANTA")
                           << "CONNECTIONSTRING";
    QTest::newRow("Latin letters with marks") << QStringLiteral("\\Ärger\\Ǆ") << QStringLiteral("Größe")
                                              << QStringLiteral("\\äRGER\\ǆ") << QStringLiteral("GRÖßE");
    QTest::newRow("Greek final sigma and Cyrillic")
        << QStringLiteral("\\ΟΔΟΣ") << QStringLiteral("Имя") << QStringLiteral("\\οδος") << QStringLiteral("иМЯ");
}

// Besides reading, a write and a delete made under the other spelling must reach the original
// value instead of creating a second one.
void TestRegistry::caseInsensitive()
{
    QFETCH(QString, writtenKey);
    QFETCH(QString, writtenName);
    QFETCH(QString, readKey);
    QFETCH(QString, readName);

    TRegistry reg(storePath());
    QVERIFY(reg.OpenKey(writtenKey, true));
    reg.WriteString(writtenName, QStringLiteral("first"));
    reg.CloseKey();

    QVERIFY(reg.OpenKey(readKey, false));
    // The key keeps the spelling it was created with.
    QCOMPARE(reg.CurrentPath(), writtenKey.mid(1));
    QVERIFY(reg.ValueExists(readName));
    QCOMPARE(reg.ReadString(readName), QStringLiteral("first"));
    reg.WriteString(readName, QStringLiteral("second"));
    QCOMPARE(reg.ReadString(writtenName), QStringLiteral("second"));
    QVERIFY(reg.DeleteValue(readName));
    QVERIFY(!reg.ValueExists(writtenName));
}

// Each root has its own tree, so the same path holds different values under each root.
void TestRegistry::rootKeysAreSeparate()
{
    TRegistry reg(storePath());
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    QVERIFY(reg.OpenKey(FoliantaKey, true));
    reg.WriteString(QStringLiteral("ConnectionString"), QStringLiteral("machine"));

    // Switching the root closes the open key, so CurrentPath is empty.
    reg.SetRootKey(TRootKey::HKEY_CURRENT_USER);
    QCOMPARE(reg.CurrentPath(), QString());
    // Fails even in lower case, because nothing exists yet under this root. Case folding does not
    // reach across roots.
    QVERIFY(!reg.OpenKey(FoliantaKey.toLower(), false));
    QVERIFY(reg.OpenKey(FoliantaKey, true));
    QVERIFY(!reg.ValueExists(QStringLiteral("ConnectionString")));
    reg.WriteString(QStringLiteral("ConnectionString"), QStringLiteral("user"));

    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    QVERIFY(reg.OpenKey(FoliantaKey, false));
    QCOMPARE(reg.ReadString(QStringLiteral("ConnectionString")), QStringLiteral("machine"));
}

// Each write and delete by one instance must be visible to the other at once, without the reader
// reopening its key.
void TestRegistry::otherInstanceSeesWrites()
{
    TRegistry writer(storePath());
    TRegistry reader(storePath());
    QVERIFY(writer.OpenKey(FoliantaKey, true));
    QVERIFY(reader.OpenKey(FoliantaKey, false));

    writer.WriteString(QStringLiteral("MAINFORM_STATE"), QStringLiteral("1"));
    QCOMPARE(reader.ReadString(QStringLiteral("MAINFORM_STATE")), QStringLiteral("1"));
    writer.WriteString(QStringLiteral("MAINFORM_STATE"), QStringLiteral("0"));
    QCOMPARE(reader.ReadString(QStringLiteral("MAINFORM_STATE")), QStringLiteral("0"));
    QVERIFY(writer.DeleteValue(QStringLiteral("MAINFORM_STATE")));
    QVERIFY(!reader.ValueExists(QStringLiteral("MAINFORM_STATE")));
}

void TestRegistry::unwritableStore_data()
{
    QTest::addColumn<QString>("path");
    // Permission bits do not stop root, so each case is a place that cannot
    // be written by anyone.
    QTest::newRow("folder is a regular file") << QStringLiteral("blocker/mochuan/registry.sqlite");
    // The kernel refuses to create folders under /proc, even for root.
    QTest::newRow("inside /proc") << QStringLiteral("/proc/self/mochuan/registry.sqlite");
}

void TestRegistry::unwritableStore()
{
    QFETCH(QString, path);
    // Created for every row. In the first row the store path runs into this regular file where a
    // folder is needed; the last check shows the file was left untouched.
    writeAll(m_dir->filePath(QStringLiteral("blocker")), "not a folder");
    const QString store = QDir::isAbsolutePath(path) ? path : m_dir->filePath(path);

    TRegistry reg(store);
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    // Both opens fail by returning false rather than throwing, and no key stays open afterwards.
    QVERIFY(!reg.OpenKey(FoliantaKey, true));
    QVERIFY(!reg.OpenKey(FoliantaKey, false));
    QCOMPARE(reg.CurrentPath(), QString());
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("blocker"))), QByteArray("not a folder"));
}

// Keys are opened for reading and writing, so a store the user may only
// read opens no key: every setting then takes its default.
void TestRegistry::readOnlyStoreFile()
{
    {
        TRegistry reg(storePath());
        QVERIFY(reg.OpenKey(FoliantaKey, true));
        reg.WriteString(QStringLiteral("MAINFORM_STATE"), QStringLiteral("1"));
    }
    // The folders stay writable by their owner so that m_dir can still be deleted afterwards. Only
    // the store file loses its write bits.
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto exe = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(m_dir->path(), readable | exe | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(storeFolder(), readable | exe | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(storePath(), readable));

    // Root ignores permission bits, so the check runs as an unprivileged user.
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(3);
        // Exit 2 when the new user cannot read the file at all. The parent turns that into a skip,
        // because the folders above the temporary folder may be closed to that user.
        if (access(QFile::encodeName(storePath()).constData(), R_OK) != 0)
            _exit(2);
        TRegistry reg(storePath());
        _exit(reg.OpenKey(FoliantaKey, false) ? 1 : 0);
    }
    QVERIFY(pid > 0);
    int status = 0;
    QCOMPARE(waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        QSKIP("The folders above the test folder are closed to other users here.");
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestRegistry::writeFailureAfterOpenThrows()
{
    TRegistry reg(storePath());
    QVERIFY(reg.OpenKey(FoliantaKey, true));
    reg.WriteString(QStringLiteral("MAINFORM_STATE"), QStringLiteral("1"));

    // The store's folder is replaced by a file while the key is open.
    QVERIFY(QDir(storeFolder()).removeRecursively());
    writeAll(storeFolder(), "blocked");
    // Once a key is open, failing writes and deletes throw AppError, unlike OpenKey, which reports
    // failure by returning false.
    QVERIFY_THROWS_EXCEPTION(AppError, reg.WriteString(QStringLiteral("MAINFORM_STATE"), QStringLiteral("0")));
    QVERIFY_THROWS_EXCEPTION(AppError, reg.WriteBinaryData(QStringLiteral("v2.0"), QByteArray(8, '\0')));
    QVERIFY_THROWS_EXCEPTION(AppError, reg.DeleteValue(QStringLiteral("MAINFORM_STATE")));
    // The store neither removes nor overwrites the blocking file while trying to recover.
    QCOMPARE(readAll(storeFolder()), QByteArray("blocked"));
}

void TestRegistry::damagedStoreSetAside_data()
{
    // false writes a file that is not SQLite at all; true builds a real store and then overwrites
    // one page inside it.
    QTest::addColumn<bool>("corruptPage");
    QTest::newRow("not a database") << false;
    QTest::newRow("corrupt table page") << true;
}

void TestRegistry::damagedStoreSetAside()
{
    QFETCH(bool, corruptPage);
    if (corruptPage) {
        {
            TRegistry reg(storePath());
            QVERIFY(reg.OpenKey(FoliantaKey, true));
            // Twenty values of 1000 characters make the file larger than three 4096-byte pages, so
            // there is a page past the first one to overwrite.
            for (int i = 0; i < 20; ++i)
                reg.WriteString(QStringLiteral("Value%1").arg(i), QString(1000, QLatin1Char('x')));
        }
        QFile f(storePath());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 3 * 4096);
        // Overwrites the third 4096-byte page with 0x7f bytes and leaves the first page intact, so
        // the damage only shows when the stored data is read.
        QVERIFY(f.seek(2 * 4096));
        f.write(QByteArray(4096, '\x7f'));
    } else {
        QVERIFY(QDir().mkpath(storeFolder()));
        writeAll(storePath(), QByteArray("this is not a database").repeated(100));
    }
    // Kept to check that the set-aside file holds exactly the damaged bytes.
    const QByteArray damaged = readAll(storePath());

    TRegistry reg(storePath());
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    // The open succeeds because the damaged file is moved aside and a fresh, empty store takes its
    // place, so Value1 is gone.
    QVERIFY(reg.OpenKey(FoliantaKey, true));
    QVERIFY(!reg.ValueExists(QStringLiteral("Value1")));
    reg.WriteString(QStringLiteral("ConnectionString"), QStringLiteral("fresh"));
    QCOMPARE(reg.ReadString(QStringLiteral("ConnectionString")), QStringLiteral("fresh"));

    const QStringList aside = damagedFiles(storeFolder());
    QCOMPARE(aside.size(), 1);
    // The set-aside name is the store's file name, then .damaged-, then exactly fourteen digits.
    QVERIFY(
        QRegularExpression(QStringLiteral("^registry\\.sqlite\\.damaged-\\d{14}$")).match(aside.first()).hasMatch());
    QCOMPARE(readAll(QDir(storeFolder()).filePath(aside.first())), damaged);

    // Damage found by a later operation (most likely within the same second,
    // so the name must not collide): the write lands in a fresh store and the
    // earlier damaged file is kept as it was.
    writeAll(storePath(), QByteArray("garbage again").repeated(100));
    reg.WriteString(QStringLiteral("ConnectionString"), QStringLiteral("after"));
    QCOMPARE(reg.ReadString(QStringLiteral("ConnectionString")), QStringLiteral("after"));
    const QStringList twice = damagedFiles(storeFolder());
    // The second damage gives a second set-aside file with its own name, while the first keeps its
    // bytes.
    QCOMPARE(twice.size(), 2);
    QCOMPARE(readAll(QDir(storeFolder()).filePath(aside.first())), damaged);
    QVERIFY(twice.contains(aside.first()));
}

void TestRegistry::damagedStoreThatCannotBeSetAside()
{
    // The name leaves no room for the ".damaged-..." suffix, so the rename
    // fails even for root.
    const QString store = m_dir->filePath(QString(240, QLatin1Char('r')));
    const QByteArray garbage = QByteArray("not a database").repeated(50);
    writeAll(store, garbage);

    TRegistry reg(store);
    // The rename fails, so OpenKey returns false and leaves the damaged file where it was, with no
    // other file created beside it.
    QVERIFY(!reg.OpenKey(FoliantaKey, true));
    QCOMPARE(readAll(store), garbage);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 1);
}

// Two programs can find the same damaged file at once; the second must not
// move the fresh store that the first has put in its place.
void TestRegistry::storeReplacedMeanwhileIsNotSetAside()
{
    // RegistryFile is used directly so the test can act between finding the damage and setting the
    // file aside.
    QVERIFY(QDir().mkpath(storeFolder()));
    writeAll(storePath(), QByteArray("not a database").repeated(50));
    RegistryFile file(storePath());
    // Open throws on the damaged file and marks it as damaged, but does not move it yet.
    QVERIFY_THROWS_EXCEPTION(AppError, file.Open());
    QVERIFY(file.IsDamaged());

    // Plays the other program, which sets the damaged file aside itself and then creates a fresh
    // store at the same path.
    QVERIFY(QFile::rename(storePath(), storePath() + QStringLiteral(".damaged-by-the-other-program")));
    {
        TRegistry other(storePath());
        QVERIFY(other.OpenKey(FoliantaKey, true));
        other.WriteString(QStringLiteral("ConnectionString"), QStringLiteral("fresh"));
    }
    // SetAside must see that the file now at the path is not the one found damaged, and leave it
    // where it is.
    file.SetAside();

    QCOMPARE(damagedFiles(storeFolder()), QStringList{QStringLiteral("registry.sqlite.damaged-by-the-other-program")});
    TRegistry reg(storePath());
    QVERIFY(reg.OpenKey(FoliantaKey, false));
    QCOMPARE(reg.ReadString(QStringLiteral("ConnectionString")), QStringLiteral("fresh"));
}

void TestRegistry::busyStoreIsNotDamage()
{
    {
        TRegistry reg(storePath());
        QVERIFY(reg.OpenKey(FoliantaKey, true));
        reg.WriteString(QStringLiteral("MAINFORM_STATE"), QStringLiteral("1"));
    }
    // A raw SQLite connection holding an exclusive transaction locks the store, as another process
    // would.
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(storePath()).constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Another process holds the store longer than the wait allows.
    TRegistry reg(storePath());
    // A short wait keeps the test fast; the open then fails because the store stays locked.
    reg.SetBusyTimeout(std::chrono::milliseconds(100));
    QVERIFY(!reg.OpenKey(FoliantaKey, false));

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // A busy store must not be taken for damage: nothing is set aside, and once the lock is gone
    // the old value can be read again.
    QVERIFY(damagedFiles(storeFolder()).isEmpty());
    QVERIFY(reg.OpenKey(FoliantaKey, false));
    QCOMPARE(reg.ReadString(QStringLiteral("MAINFORM_STATE")), QStringLiteral("1"));
}

void TestRegistry::concurrentWriters()
{
    // Two threads, each with its own TRegistry on the same file, write names with different
    // prefixes under one key. Each read straight after a write must return that thread's own
    // value.
    constexpr int PerWriter = 40;
    // AppError is caught so that a failure only clears this thread's flag. An exception escaping a
    // std::thread would end the whole program.
    auto writeMany = [this](const QString &prefix, bool *ok) {
        try {
            TRegistry reg(storePath());
            *ok = reg.OpenKey(FoliantaKey, true);
            for (int i = 0; i < PerWriter && *ok; ++i) {
                reg.WriteString(prefix + QString::number(i), prefix);
                *ok = reg.ReadString(prefix + QString::number(i)) == prefix;
            }
        } catch (const AppError &) {
            *ok = false;
        }
    };
    bool okA = false;
    bool okB = false;
    // The flags are passed by pointer and read only after both joins, so no lock is needed.
    std::thread a(writeMany, QStringLiteral("A"), &okA);
    std::thread b(writeMany, QStringLiteral("B"), &okB);
    a.join();
    b.join();
    QVERIFY(okA);
    QVERIFY(okB);

    TRegistry reg(storePath());
    QVERIFY(reg.OpenKey(FoliantaKey, false));
    for (int i = 0; i < PerWriter; ++i) {
        QCOMPARE(reg.ReadString(QStringLiteral("A%1").arg(i)), QStringLiteral("A"));
        QCOMPARE(reg.ReadString(QStringLiteral("B%1").arg(i)), QStringLiteral("B"));
    }
}

// Two programs writing the store at once, 1,000 writes each (and every
// other write a second one of a value both change): no write fails, no
// value is lost.
void TestRegistry::concurrentPrograms()
{
    // Runs the writer program twice at once, so locking is tested between processes and not only
    // between threads.
    constexpr int Writes = 1000;
    const QString names[2] = {QStringLiteral("A"), QStringLiteral("B")};
    QProcess writers[2];
    for (int w = 0; w < 2; ++w)
        writers[w].start(QStringLiteral(REGISTRY_WRITER), {storePath(), names[w], QString::number(Writes)});
    for (QProcess &writer : writers) {
        // Waits up to five minutes for each program. If a writer crashes or exits non-zero, its
        // standard error becomes the failure message.
        QVERIFY(writer.waitForFinished(300000));
        const QByteArray errors = writer.readAllStandardError();
        QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0, errors.constData());
    }

    TRegistry reg(storePath());
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    for (const QString &name : names) {
        QVERIFY(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Writers\\") + name, false));
        // Each writer put its even indexes in its own key as strings, and its odd indexes in the
        // shared key as integers named by writer and index.
        for (int i = 0; i < Writes; i += 2)
            QCOMPARE(reg.ReadString(QStringLiteral("v%1").arg(i)), QStringLiteral("%1 %2").arg(name).arg(i));
        QVERIFY(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Writers\\Shared"), false));
        for (int i = 1; i < Writes; i += 2)
            QCOMPARE(reg.ReadInteger(QStringLiteral("%1-%2").arg(name).arg(i)), i);
    }
    // Both writers overwrite Last, so it must hold one writer's final odd write: index 999, from
    // either A or B.
    const QString last = reg.ReadString(QStringLiteral("Last"));
    QVERIFY2(last == QStringLiteral("A %1").arg(Writes - 1) || last == QStringLiteral("B %1").arg(Writes - 1),
             qPrintable(last));
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
