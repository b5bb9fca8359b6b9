#include "platform/error/LogCategories.h"
#include "platform/error/SoftAssert.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Counts how often the assertion's action ran.
int Checked(bool holds, int &actions)
{
    SOFT_ASSERT(lcDb, holds, ++actions; return -1);
    return 1;
}

} // namespace

class TestSoftAssert : public QObject
{
    Q_OBJECT

private slots:
    // Without the strict setting (or with it set to "0") a broken
    // assumption is logged with its condition, file and line, and the
    // action runs; one that holds says nothing and does nothing.
    void logsAndCarriesOn()
    {
        const QByteArray strict = qgetenv("FOLIANTA_STRICT_ASSERT");
        const auto restore = qScopeGuard([&strict] { qputenv("FOLIANTA_STRICT_ASSERT", strict); });
        for (const QByteArray &setting : {QByteArray(), QByteArray("0")}) {
            qputenv("FOLIANTA_STRICT_ASSERT", setting);
            int actions = 0;
            QCOMPARE(Checked(true, actions), 1);
            QCOMPARE(actions, 0);
            QTest::ignoreMessage(
                QtCriticalMsg,
                QRegularExpression(QStringLiteral("^Assumption broken: \"holds\" in .*test_soft_assert\\.cpp:\\d+$")));
            QCOMPARE(Checked(false, actions), -1);
            QCOMPARE(actions, 1);
        }
    }

    // The run's setting turns a broken assumption into an abort; without
    // it the same program logs and goes on through the action.
    void abortsWhenStrict_data()
    {
        QTest::addColumn<QString>("strict");
        QTest::addColumn<bool>("aborts");
        QTest::newRow("strict") << QStringLiteral("1") << true;
        QTest::newRow("unset") << QString() << false;
        QTest::newRow("zero") << QStringLiteral("0") << false;
    }
    void abortsWhenStrict()
    {
        QFETCH(QString, strict);
        QFETCH(bool, aborts);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("FOLIANTA_STRICT_ASSERT"));
        if (!strict.isEmpty())
            environment.insert(QStringLiteral("FOLIANTA_STRICT_ASSERT"), strict);
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(SOFT_ASSERT_PROBE), QStringList());
        QVERIFY(probe.waitForFinished(10000));
        const QString log = QString::fromUtf8(probe.readAllStandardError());
        QVERIFY2(log.contains(QRegularExpression(
                     QStringLiteral("Assumption broken: \"value != nullptr\" in .*soft_assert_probe\\.cpp:\\d+"))),
                 qPrintable(log));
        if (aborts) {
            QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        } else {
            QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
            QCOMPARE(probe.exitCode(), 3);
        }
    }
};

QTEST_GUILESS_MAIN(TestSoftAssert)
#include "test_soft_assert.moc"
