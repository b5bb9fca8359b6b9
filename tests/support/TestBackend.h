#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariantList>

// The two kinds of article database the tests run against: an SQLite file
// and a database on the private PostgreSQL server of scripts/with-postgres.sh
// (FOLIANTA_TEST_PG, FOLIANTA_TEST_PG_ADMIN).
enum class TBackend { File, Server };

// The backend of the run in progress (RunOnBothBackends).
TBackend CurrentBackend();
void SetCurrentBackend(TBackend backend);
inline bool OnServer()
{
    return CurrentBackend() == TBackend::Server;
}

// Why a test cannot reach the server, or empty when it can: no server in
// the environment. With CI set a missing server is a failure, else a skip.
QString MissingServer();

// Runs the test object's functions once on a database file and once on the
// server, with the same arguments; the result is the number of failures.
template <typename App, typename Test>
int RunOnBothBackends(int argc, char **argv)
{
    App app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    int failures = 0;
    for (TBackend backend : {TBackend::File, TBackend::Server}) {
        SetCurrentBackend(backend);
        Test test;
        test.setObjectName(backend == TBackend::File ? QStringLiteral("file") : QStringLiteral("server"));
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}

// Skips (or, with CI set, fails) a test that needs the server when there
// is none.
#define REQUIRE_SERVER()                                                                                               \
    do {                                                                                                               \
        const QString missing_ = MissingServer();                                                                      \
        if (!missing_.isEmpty()) {                                                                                     \
            if (qEnvironmentVariableIsSet("CI"))                                                                       \
                QFAIL(qPrintable(missing_));                                                                           \
            QSKIP(qPrintable(missing_));                                                                               \
        }                                                                                                              \
    } while (false)

// In init(): a server run without a server goes no further.
#define REQUIRE_BACKEND()                                                                                              \
    do {                                                                                                               \
        if (OnServer())                                                                                                \
            REQUIRE_SERVER();                                                                                          \
    } while (false)

// For cases that only a database file can show (its path, its removal,
// SQLite's loose column types).
#define SKIP_ON_SERVER(why)                                                                                            \
    do {                                                                                                               \
        if (OnServer())                                                                                                \
            QSKIP(why);                                                                                                \
    } while (false)

// How a server database sorts and maps letter case: as the server's own
// databases (ICU), or with the C library's rules, as a database made
// without an ICU locale.
enum class TServerCollation { Icu, Libc };

// A database of its own for one test, dropped when it goes: a new empty
// SQLite file in folder, or a new empty database on the server owned by the
// test role (so that tests running at once never share tables).
class TestDatabase
{
public:
    TestDatabase(TBackend backend, const QString &folder, const QString &fileName = QStringLiteral("Folianta.mdb"),
                 TServerCollation collation = TServerCollation::Icu);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // The file's path or the server database's connection string: what
    // Query and Exec take.
    QString Name() const { return m_name; }
    QString ConnectionString() const;
    // A connection string to the same server database with a wrong
    // password.
    QString WithWrongPassword() const;

private:
    QString m_name;
    QString m_serverDatabase;
};

// SQL on a database (a file path, or a server connection string) through a
// connection of its own, the way another program sees it. A statement that
// fails ends the test run.
QList<QStringList> QueryDatabase(const QString &database, const QString &sql, const QVariantList &binds = {});
// The same with the values as the driver gives them (nulls stay null).
QList<QVariantList> QueryValues(const QString &database, const QString &sql, const QVariantList &binds = {});
void ExecDatabase(const QString &database, const QStringList &statements);

// A port on 127.0.0.1 where nothing listens.
int UnusedPort();
