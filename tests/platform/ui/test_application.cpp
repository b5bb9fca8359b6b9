// The application object as both programs start it: Qt's texts in Chinese,
// Shift+F10, termination signals, dropped errors in the log.
#include "ModalDialogAnswerer.h"
#include "TScriptedPrompt.h"

#include "platform/error/AppError.h"
#include "platform/ui/DesignFont.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TApplicationEvents.h"
#include "platform/ui/TPopupMenu.h"
#include "platform/ui/TQtPrompt.h"
#include "platform/ui/TerminationSignals.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <csignal>

namespace {

struct LogLine {
    QtMsgType type;
    QString category;
    QString text;
};

QList<LogLine> g_log;

// Whether a library of that file name is loaded into this process.
bool PluginLoaded(const QString &fileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(maps.readAll()).contains(u'/' + fileName);
}

void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_log.append({type, QString::fromUtf8(context.category), text});
}

// Collects what is logged while it lives.
struct LogCapture {
    QtMessageHandler previous = qInstallMessageHandler(collect);
    LogCapture() { g_log.clear(); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    QStringList linesIn(const QString &category) const
    {
        QStringList lines;
        for (const LogLine &line : g_log)
            if (line.category == category)
                lines << line.text;
        return lines;
    }
};

QString uiCategory()
{
    return QCoreApplication::applicationName() + QStringLiteral(".ui");
}

// A window with a list under a context menu of our own and a line edit with
// Qt's standard one.
struct MenuWindow : QWidget {
    QListWidget *list = new QListWidget(this);
    QLineEdit *edit = new QLineEdit(QStringLiteral("text"), this);
    TPopupMenu *listMenu = new TPopupMenu(QStringLiteral("listMenu"), this);
    int popups = 0;

    MenuWindow()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(list);
        layout->addWidget(edit);
        list->addItem(QStringLiteral("one"));
        list->setCurrentRow(0);
        listMenu->addAction(QStringLiteral("entry"));
        listMenu->AttachTo(list, [this] { ++popups; });
    }
};

// A main window that counts how it was closed.
struct MainWindow : QWidget {
    int closes = 0;
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
};

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void qtTextsAreChinese()
    {
        QFontDialog fontDialog;
        QCOMPARE(fontDialog.windowTitle(), QStringLiteral("选择字体"));
        QFileDialog fileDialog;
        fileDialog.setOption(QFileDialog::DontUseNativeDialog);
        const auto *lookIn = fileDialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
        QVERIFY(lookIn);
        QCOMPARE(lookIn->text(), QStringLiteral("查找范围："));
        QCOMPARE(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text(),
                 QStringLiteral("取消"));
    }

    // The file and font dialogs are Qt's own and speak Chinese whatever the
    // desktop's theme: a theme's own dialogs (GTK's under GNOME) would speak
    // the desktop's language. test_application_gtk runs this under the GTK
    // theme, in a display of its own.
    void standardDialogsAreQtsOwn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open") << QStringLiteral("open");
        QTest::newRow("save") << QStringLiteral("save");
        QTest::newRow("font") << QStringLiteral("font");
    }
    void standardDialogsAreQtsOwn()
    {
        QFETCH(QString, kind);
        if (qgetenv("QT_QPA_PLATFORMTHEME") == "gtk3")
            QVERIFY2(PluginLoaded(QStringLiteral("libqgtk3.so")),
                     "the GTK platform theme (qt6-gtk-platformtheme) is not loaded");
        bool onScreen = false;
        QStringList labels;
        const auto look = [&](QDialog *dialog) {
            onScreen = !dialog->testAttribute(Qt::WA_DontShowOnScreen);
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                if (label->isVisible())
                    labels << label->text();
        };
        TQtPrompt prompt;
        QString chinese;
        if (kind == QLatin1String("font")) {
            ModalDialogAnswerer<QFontDialog> answer({look});
            QFont font;
            QVERIFY(!prompt.ChooseFont(nullptr, font));
            chinese = QStringLiteral("字体(&F)");
        } else {
            ModalDialogAnswerer<QFileDialog> answer({look});
            const QString filter = QStringLiteral("文本文件(*.TXT)|*.TXT");
            const QString title = QStringLiteral("导入文本内容");
            QVERIFY((kind == QLatin1String("open") ? prompt.OpenFileName(nullptr, title, filter, QStringLiteral("TXT"))
                                                   : prompt.SaveFileName(nullptr, title, filter, QStringLiteral("TXT")))
                        .isEmpty());
            chinese = QStringLiteral("查找范围：");
        }
        QVERIFY(onScreen);
        QVERIFY2(labels.contains(chinese), qPrintable(labels.join(u'|')));
    }

    // The font dialog opens on the font the control really shows, also for
    // a design font named in pixels through a substitute.
    void fontDialogOpensOnTheGivenFont_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("design font in pixels") << DesignFont(QStringLiteral("Fixedsys"), 16);
        QFont song(QStringLiteral("宋体"));
        song.setPointSize(15);
        QTest::newRow("substituted name in points") << song;
    }
    void fontDialogOpensOnTheGivenFont()
    {
        QFETCH(QFont, font);
        const QFontInfo shown(font);
        QFont preset;
        ModalDialogAnswerer<QFontDialog> answer({[&preset](QFontDialog *dialog) { preset = dialog->currentFont(); }});
        QFont chosen = font;
        QVERIFY(!TQtPrompt().ChooseFont(nullptr, chosen));
        answer.Finish();
        QCOMPARE(chosen, font);
        QCOMPARE(preset.family(), shown.family());
        QCOMPARE(preset.pointSize(), shown.pointSize());
    }

    void shiftF10OpensTheContextMenu()
    {
        MenuWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.list->setFocus();
        QTest::keyClick(w.list, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(w.listMenu->isVisible());
        QCOMPARE(w.popups, 1);
        w.listMenu->close();

        // Qt's own menu of a line edit opens the same way.
        w.edit->setFocus();
        QTest::keyClick(w.edit, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        QApplication::activePopupWidget()->close();
        QCOMPARE(w.edit->text(), QStringLiteral("text"));
        // F10 alone is no menu key.
        QTest::keyClick(w.list, Qt::Key_F10);
        QVERIFY(!w.listMenu->isVisible());
    }

    void droppedErrorsAreLogged()
    {
        TScriptedPrompt prompt;
        LogCapture log;
        int handled = 0;
        TApplicationEvents::SetOnException([&](std::exception_ptr) { ++handled; });
        TAction command(QStringLiteral("command"), QStringLiteral("command"), {}, nullptr);
        command.SetOnExecute([] { throw AppError(QStringLiteral("数据库只读")); });
        command.SetEnabled(true);
        QVERIFY(command.Execute());
        // Out of an event handler, through the application object.
        QTimer::singleShot(0, [] { throw std::runtime_error("out of memory"); });
        QTRY_COMPARE(handled, 2);
        TApplicationEvents::SetOnException([](std::exception_ptr) { throw std::logic_error("handler broke"); });
        command.Execute();
        TApplicationEvents::SetOnException(nullptr);
        QCOMPARE(log.linesIn(uiCategory()), (QStringList{QStringLiteral("Error dropped: 数据库只读"),
                                                         QStringLiteral("Error dropped: out of memory"),
                                                         QStringLiteral("Error dropped: 数据库只读"),
                                                         QStringLiteral("The error handler failed: handler broke")}));
        for (const LogLine &line : g_log)
            if (line.category == uiCategory())
                QCOMPARE(line.type, QtWarningMsg);
        QVERIFY(prompt.messages.isEmpty());
    }

    // Each signal answers the open modal dialog as Cancel, then closes the
    // main window as its close box would.
    void terminationSignalClosesTheWindow_data()
    {
        QTest::addColumn<int>("signo");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void terminationSignalClosesTheWindow()
    {
        QFETCH(int, signo);
        MainWindow w;
        TerminationSignals::CloseOnSignal(&w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        int result = -1;
        bool visibleAfterDialog = false;
        QTimer::singleShot(0, [&] {
            QDialog dialog(&w);
            QTimer::singleShot(0, &dialog, [signo] { std::raise(signo); });
            result = dialog.exec();
            // The window closes only after the dialog's caller has carried on.
            visibleAfterDialog = w.isVisible();
        });
        QTRY_COMPARE(w.closes, 1);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(visibleAfterDialog);
        QVERIFY(!w.isVisible());
    }

    // A signal before the main window is known closes it once it is given.
    void signalBeforeTheWindowIsKnown()
    {
        TerminationSignals::CloseOnSignal(nullptr);
        QSignalSpy received(TerminationSignals::Instance(), &TerminationSignals::TerminationRequested);
        std::raise(SIGTERM);
        QTRY_COMPARE(received.size(), 1);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TerminationSignals::CloseOnSignal(&w);
        QTRY_COMPARE(w.closes, 1);
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    // The test library's crash handler sees the signals first; it hands
    // them on to ours, without a debugger's stack dump in between.
    qputenv("QTEST_DISABLE_STACK_DUMP", "1");
    TestApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_application.moc"
