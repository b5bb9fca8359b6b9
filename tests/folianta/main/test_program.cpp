// The article manager as its program entry starts it (the application
// object of both programs): the caption whatever the settings hold, Shift+F10
// on every control with a context menu, ending by signal with the state kept.
#include "Find.h"
#include "MainWindowFixture.h"
#include "OpenMainWindow.h"
#include "TScriptedPrompt.h"
#include "TestBackend.h"
#include "TypeText.h"

#include "folianta/main/TFrmFoliantaDetailEdit.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/dbui/TDBEdit.h"
#include "platform/dbui/TDBGrid.h"
#include "platform/dbui/TDBMemo.h"
#include "platform/registry/TRegistry.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TPopupMenu.h"
#include "platform/ui/TTreeView.h"
#include "platform/ui/TerminationSignals.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

QStringList g_log;

void collect(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    g_log.append(QString::fromUtf8(context.category) + QStringLiteral(": ") + text);
}

const QString kTitle = QStringLiteral("墨川文章管理 2.0");
const QString kCategory = QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'Cat',1,-1)");
const QString kArticle = QStringLiteral("INSERT INTO TMYBOOK VALUES (5,'原题','作者甲','2024-02-03','原文',5,1)");

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing has set the application title before.
    void captionDespiteWrongTypedWindowState_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::newRow("integer") << false;
        QTest::newRow("binary") << true;
    }
    void captionDespiteWrongTypedWindowState()
    {
        QFETCH(bool, binary);
        MainWindowFixture fixture;
        fixture.MakeDatabase(true);
        TScriptedPrompt prompt;
        {
            TRegistry reg;
            reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
            QVERIFY(reg.OpenKey(TdmFolianta::SettingsKey, true));
            if (binary)
                reg.WriteBinaryData(QStringLiteral("MAINFORM_STATE"), QByteArray("1"));
            else
                reg.WriteInteger(QStringLiteral("MAINFORM_STATE"), 1);
        }
        g_log.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        auto w = std::make_unique<TfrmFoliantaMain>();
        qInstallMessageHandler(previous);
        QCOMPARE(w->windowTitle(), kTitle);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->windowTitle(), kTitle);
        QVERIFY(!w->isMaximized());
        QVERIFY(prompt.messages.isEmpty());
        // Not shown, but logged.
        QCOMPARE(g_log.size(), 1);
        QVERIFY2(g_log[0].startsWith(QCoreApplication::applicationName() + QStringLiteral(".ui: Error dropped: ")),
                 qPrintable(g_log[0]));
        QVERIFY2(g_log[0].contains(QLatin1String("MAINFORM_STATE")), qPrintable(g_log[0]));
    }

    void shiftF10OpensEachContextMenu()
    {
        MainWindowFixture fixture;
        const QString db = fixture.MakeDatabase();
        TScriptedPrompt prompt;
        auto w = OpenMainWindow(db, {kCategory, kArticle});
        auto *tvLeft = Find<TTreeView>(w.get(), "tvLeft");
        auto *pmLeft = Find<TPopupMenu>(w.get(), "pmLeft");
        QTRY_COMPARE(Find<TDBGrid>(w.get(), "cgBook")->model()->rowCount(), 1);
        const QList<QPair<QWidget *, TPopupMenu *>> controls = {
            {tvLeft, pmLeft},
            {Find<TDBGrid>(w.get(), "cgBook"), Find<TPopupMenu>(w.get(), "pmPaperTitle")},
            {Find<TDBMemo>(w.get(), "dmPaperDetail"), Find<TPopupMenu>(w.get(), "pmDetailEdit")}};
        for (const auto &[control, menu] : controls) {
            control->setFocus();
            QTest::keyClick(control, Qt::Key_F10, Qt::ShiftModifier);
            QTRY_VERIFY2(menu->isVisible(), qPrintable(menu->objectName()));
            menu->close();
        }
        // The entries are up to date when the menu opens by key too.
        tvLeft->setFocus();
        QTest::keyClick(tvLeft, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(pmLeft->isVisible());
        QVERIFY(pmLeft->findChild<QAction *>(QStringLiteral("M1"))->isEnabled());
        pmLeft->close();
    }

    // A signal while the article dialog is open: the dialog is cancelled
    // (nothing half typed is stored), the window closes and keeps its state.
    void signalCancelsTheDialogAndClosesTheWindow()
    {
        MainWindowFixture fixture;
        const QString db = fixture.MakeDatabase();
        TScriptedPrompt prompt;
        auto w = OpenMainWindow(db, {kCategory});
        TerminationSignals::CloseOnSignal(w.get());
        bool typed = false;
        QTimer::singleShot(0, w.get(), [&typed] {
            QTRY_VERIFY(qobject_cast<TFrmFoliantaDetailEdit *>(QApplication::activeModalWidget()));
            auto *dialog = qobject_cast<TFrmFoliantaDetailEdit *>(QApplication::activeModalWidget());
            TypeText(Find<TDBEdit>(dialog, "dbeTitle"), QStringLiteral("半截"));
            TypeText(Find<TDBMemo>(dialog, "dbeMemo"), QStringLiteral("正文"));
            typed = true;
            std::raise(SIGTERM);
        });
        QVERIFY(Find<TAction>(w.get(), "acEditNewPaper")->Execute());
        QVERIFY(typed);
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(QueryDatabase(db, QStringLiteral("SELECT COUNT(*) FROM TMYBOOK")),
                 (QList<QStringList>{{QStringLiteral("0")}}));
        QCOMPARE(TdmFolianta(nullptr).ReadSetting(QStringLiteral("MAINFORM_STATE")), QString());
        w.reset();
        QCOMPARE(TdmFolianta(nullptr).ReadSetting(QStringLiteral("MAINFORM_STATE")), QStringLiteral("0"));
    }

    // The program itself, ended by each signal as a desktop or a terminal
    // would: it closes normally and stores the window state.
    void programEndsNormallyOnSignal_data()
    {
        QTest::addColumn<int>("signo");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void programEndsNormallyOnSignal()
    {
        QFETCH(int, signo);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        TFoliantaSchema::Create(home.filePath(QStringLiteral("Folianta.mdb")), true);
        const QString store = home.filePath(QStringLiteral("config/mochuan/registry.sqlite"));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("HOME"), home.path());
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(FOLIANTA_EXECUTABLE), {});
        QVERIFY(program.waitForStarted());
        // The store is first read while the window is made, after the
        // application object has started catching signals.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(store), 20000);
        QVERIFY(::kill(program.processId(), signo) == 0);
        QVERIFY(program.waitForFinished(20000));
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(errors.contains(QStringLiteral("Signal %1 received").arg(signo)), qPrintable(errors));
        TRegistry reg(store);
        reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
        QVERIFY(reg.OpenKey(TdmFolianta::SettingsKey, false));
        QCOMPARE(reg.ReadString(QStringLiteral("MAINFORM_STATE")), QStringLiteral("0"));
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    // The test library's crash handler sees the signals first; it hands
    // them on to ours, without a debugger's stack dump in between.
    qputenv("QTEST_DISABLE_STACK_DUMP", "1");
    TestProgram test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_program.moc"
