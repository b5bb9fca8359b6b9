/*
 * Checks Find: a hit below an intermediate widget, also through a base type, and two lookups that
 * must fail. A failing Find fails the test and throws, so each failing case starts this program
 * again with "--child" and the case name. main then runs ChildRun, whose one slot makes that
 * lookup, and the parent reads the child's merged output.
 */
#include "Find.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWidget>

// Find's own behaviour. The missing name is tried in a child run of this
// program, because Find ends the run that it fails.
class TestFind : public QObject
{
    Q_OBJECT

private slots:
    void findsByNameAndType()
    {
        QWidget root;
        auto *panel = new QWidget(&root);
        auto *ok = new QPushButton(panel);
        ok->setObjectName(QStringLiteral("btnOk"));
        QCOMPARE(Find<QPushButton>(&root, "btnOk"), ok);
        // QWidget matches too, since findChild accepts any subclass of the type asked for.
        QCOMPARE(Find<QWidget>(&root, "btnOk"), ok);
    }

    void missingNameFailsWithThePathTried_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such name") << "name"
                                      << R"(no QPushButton named "btnNo" below root/panel)";
        QTest::newRow("name of another type") << "type"
                                              << R"(no QPushButton named "edtName" below root/panel)";
    }

    void missingNameFailsWithThePathTried()
    {
        QFETCH(QString, which);
        QFETCH(QString, message);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), which});
        QVERIFY(child.waitForFinished(30000));
        const QString output = QString::fromUtf8(child.readAll());
        // Either an abnormal end or a non-zero exit code counts, as long as the child did not
        // succeed.
        QVERIFY2(child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0, qPrintable(output));
        QVERIFY2(output.contains(message), qPrintable(output));
        // The child prints "went on" only if Find returned.
        QVERIFY2(!output.contains(QStringLiteral("went on")), qPrintable(output));
    }
};

// The child: one lookup that must fail.
static int runChild(const QString &which)
{
    QWidget root;
    root.setObjectName(QStringLiteral("root"));
    auto *panel = new QWidget(&root);
    panel->setObjectName(QStringLiteral("panel"));
    auto *name = new QWidget(panel);
    name->setObjectName(QStringLiteral("edtName"));
    // The lookup starts at panel, so the path in the message runs root/panel.
    Find<QPushButton>(panel, which == QLatin1String("type") ? "edtName" : "btnNo");
    qInfo("went on");
    return 0;
}

class ChildRun : public QObject
{
    Q_OBJECT
public:
    QString which;
private slots:
    void lookup() { runChild(which); }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--child") {
        ChildRun child;
        child.which = QString::fromLatin1(argv[2]);
        // The child's test run gets only the program name, so "--child" and the case never reach
        // QTest's option parsing.
        char *childArgs[] = {argv[0]};
        return QTest::qExec(&child, 1, childArgs);
    }
    TestFind test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_find.moc"
