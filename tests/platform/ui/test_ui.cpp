#include "platform/error/AppError.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TActionList.h"
#include "platform/ui/TApplicationEvents.h"
#include "platform/ui/TEditAction.h"
#include "platform/ui/TMenuItem.h"
#include "platform/ui/TPopupMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <QtTest>

// A window with three controls and a command list whose keys clash on
// purpose, to see which one the resolution order picks.
struct KeyWindow : QWidget {
    QListWidget *list; // context menu: Ctrl+N runs newItem, Ctrl+D is disabled
    QWidget *frame;    // context menu: Ctrl+M runs frameItem
    QLineEdit *inner;  // inside frame, no menu of its own
    QLineEdit *edit;   // no menu
    TActionList *commands;
    TAction *quit, *search, *newCommand, *dCommand, *newItem, *deleteItem, *frameItem;
    TEditAction *copy, *del;
    QMap<QString, int> runs;

    KeyWindow()
    {
        auto *layout = new QVBoxLayout(this);
        list = new QListWidget(this);
        frame = new QWidget(this);
        inner = new QLineEdit(frame);
        (new QVBoxLayout(frame))->addWidget(inner);
        edit = new QLineEdit(this);
        layout->addWidget(list);
        layout->addWidget(frame);
        layout->addWidget(edit);

        commands = new TActionList(QStringLiteral("commands"), this);
        const auto command = [this](const char *name, QKeySequence key, bool handler = true) {
            auto *a = new TAction(QString::fromLatin1(name), QString::fromLatin1(name), key, this);
            if (handler)
                a->SetOnExecute([this, a] { ++runs[a->objectName()]; });
            a->SetEnabled(true);
            return a;
        };
        quit = commands->Add(command("quit", QKeySequence(Qt::CTRL | Qt::Key_Q)));
        search = commands->Add(command("search", QKeySequence(Qt::CTRL | Qt::Key_Q)));
        newCommand = commands->Add(command("newCommand", QKeySequence(Qt::CTRL | Qt::Key_N)));
        dCommand = commands->Add(command("dCommand", QKeySequence(Qt::CTRL | Qt::Key_D)));
        copy = new TEditAction(TEditAction::Copy, QStringLiteral("copy"), QStringLiteral("copy"),
                               QKeySequence(Qt::CTRL | Qt::Key_C), this);
        commands->Add(copy);
        del = new TEditAction(TEditAction::Delete, QStringLiteral("del"), QStringLiteral("del"),
                              QKeySequence(Qt::Key_Delete), this);
        commands->Add(del);
        newItem = command("newItem", {});
        deleteItem = command("deleteItem", {}, false);
        frameItem = command("frameItem", {});

        auto *listMenu = new TPopupMenu(QStringLiteral("listMenu"), this);
        listMenu->AddItem(new TMenuItem(QStringLiteral("n"), newItem, QKeySequence(Qt::CTRL | Qt::Key_N), listMenu));
        listMenu->AddItem(new TMenuItem(QStringLiteral("d"), deleteItem, QKeySequence(Qt::CTRL | Qt::Key_D), listMenu));
        listMenu->AttachTo(list);
        auto *frameMenu = new TPopupMenu(QStringLiteral("frameMenu"), this);
        frameMenu->AddItem(
            new TMenuItem(QStringLiteral("m"), frameItem, QKeySequence(Qt::CTRL | Qt::Key_M), frameMenu));
        frameMenu->AttachTo(frame);
    }
};

class TestUi : public QObject
{
    Q_OBJECT

private slots:
    void keyResolution_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("ran");
        QTest::newRow("first of two equal keys") << "edit" << (Qt::CTRL | Qt::Key_Q) << "quit";
        QTest::newRow("menu entry before command") << "list" << (Qt::CTRL | Qt::Key_N) << "newItem";
        QTest::newRow("command without menu") << "edit" << (Qt::CTRL | Qt::Key_N) << "newCommand";
        QTest::newRow("enclosing control's menu") << "inner" << (Qt::CTRL | Qt::Key_M) << "frameItem";
        QTest::newRow("disabled entry swallows") << "list" << (Qt::CTRL | Qt::Key_D) << "";
        QTest::newRow("same key elsewhere") << "edit" << (Qt::CTRL | Qt::Key_D) << "dCommand";
        QTest::newRow("nobody has the key") << "edit" << (Qt::CTRL | Qt::Key_M) << "";
    }
    void keyResolution()
    {
        QFETCH(QString, focus);
        QFETCH(QKeyCombination, key);
        QFETCH(QString, ran);
        KeyWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget *target = focus == QStringLiteral("list")    ? static_cast<QWidget *>(w.list)
                          : focus == QStringLiteral("inner") ? w.inner
                                                             : w.edit;
        target->setFocus();
        w.edit->setText(QStringLiteral("keep"));
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
        QCOMPARE(w.runs.keys(), ran.isEmpty() ? QStringList() : QStringList{ran});
        QCOMPARE(w.runs.value(ran, 0), ran.isEmpty() ? 0 : 1);
        // Swallowed keys never reach the control either.
        QCOMPARE(w.edit->text(), QStringLiteral("keep"));
    }

    void textCommandsFollowTheFocusedControl()
    {
        KeyWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.list->setFocus();
        w.commands->UpdateActions();
        QVERIFY(!w.copy->isEnabled());

        w.edit->setFocus();
        w.edit->setText(QStringLiteral("hello world"));
        w.commands->UpdateActions();
        QVERIFY(!w.copy->isEnabled());
        w.edit->setSelection(0, 5);
        QTest::keyClick(w.edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello"));
        QTest::keyClick(w.edit, Qt::Key_Delete);
        QCOMPARE(w.edit->text(), QStringLiteral(" world"));

        w.edit->setReadOnly(true);
        w.edit->selectAll();
        w.commands->UpdateActions();
        QVERIFY(w.copy->isEnabled());
        QVERIFY(!w.del->isEnabled());
        QVERIFY(!w.del->Execute());
        QCOMPARE(w.edit->text(), QStringLiteral(" world"));
    }

    void commandWithoutHandlerIsAlwaysDisabled()
    {
        KeyWindow w;
        w.deleteItem->SetEnabled(true);
        w.deleteItem->Update();
        QVERIFY(!w.deleteItem->isEnabled());
        QVERIFY(!w.deleteItem->Execute());
    }

    void errorEndsTheCommandOnly()
    {
        int handled = 0;
        QString message;
        TApplicationEvents::SetOnException([&](std::exception_ptr e) {
            ++handled;
            try {
                std::rethrow_exception(e);
            } catch (const AppError &error) {
                message = error.message();
            }
        });
        KeyWindow w;
        bool reached = false;
        w.quit->SetOnExecute([&] {
            throw AppError(QStringLiteral("失败"));
            reached = true;
        });
        QVERIFY(w.quit->Execute());
        w.quit->trigger();
        TApplicationEvents::SetOnException(nullptr);
        QCOMPARE(handled, 2);
        QCOMPARE(message, QStringLiteral("失败"));
        QVERIFY(!reached);
        QVERIFY(w.newCommand->Execute());
        QCOMPARE(w.runs.value(QStringLiteral("newCommand")), 1);
    }

    void checkedCommandFlipsOnceFromMenus()
    {
        KeyWindow w;
        w.newCommand->setCheckable(true);
        w.newCommand->SetOnExecute([&] { w.newCommand->SetChecked(!w.newCommand->Checked()); });
        w.newCommand->trigger();
        QVERIFY(w.newCommand->Checked());
        TMenuItem item(QStringLiteral("i"), w.newCommand, {}, nullptr);
        item.trigger();
        QVERIFY(!w.newCommand->Checked());
        QVERIFY(!item.isChecked());
    }
};

QTEST_MAIN(TestUi)
#include "test_ui.moc"
