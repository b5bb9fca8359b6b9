/*
 * Tests the application's about box with Qt Test: its fixed texts and sizes, opening its two links
 * by mouse and by keyboard, and the main window's about command. init replaces TShell's opener
 * with one that only records targets, so no browser starts and each test can compare the exact
 * list of opened addresses; cleanup removes it again. The last test drives the modal box through
 * ModalDialogAnswerer and uses QPointer to see each box freed.
 */
#include "Find.h"
#include "MainWindowFixture.h"
#include "ModalDialogAnswerer.h"
#include "OpenMainWindow.h"
#include "TScriptedPrompt.h"

#include "folianta/dialogs/TfrmFoliantaAbout.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TShell.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

class TestAbout : public QObject
{
    Q_OBJECT

    QStringList m_opened;

private slots:
    void init()
    {
        m_opened.clear();
        // Returning true reports every open as successful to the dialog.
        TShell::SetOpener([this](const QString &target) {
            m_opened << target;
            return true;
        });
    }
    void cleanup() { TShell::SetOpener(nullptr); }

    void linesAndLinks()
    {
        TfrmFoliantaAbout about(nullptr);
        auto *Label4 = Find<QLabel>(&about, "Label4");
        auto *Label5 = Find<QLabel>(&about, "Label5");
        QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
        QCOMPARE(Find<QLabel>(&about, "lbVer")->text(), QStringLiteral("版本: V2.0 Build20040309"));
        QCOMPARE(Find<QLabel>(&about, "Label8")->text(), QStringLiteral("关于墨川文章管理II"));
        QCOMPARE(Find<QLabel>(&about, "Label1")->text(), QStringLiteral("墨川文章管理 II"));
        // Heights and image sizes are checked against fixed values; Image1 must also hold a real
        // image, not just have a size.
        QCOMPARE(Find<QWidget>(&about, "Panel3")->height(), 38);
        QCOMPARE(Find<QWidget>(&about, "Panel2")->height(), 35);
        QCOMPARE(Find<QLabel>(&about, "Image2")->pixmap().deviceIndependentSize(), QSizeF(32, 32));
        QCOMPARE(Find<QLabel>(&about, "Image1")->pixmap().deviceIndependentSize(), QSizeF(49, 48));
        QVERIFY(!Find<QLabel>(&about, "Image1")->pixmap().toImage().isNull());
        QVERIFY(about.WebUrl().startsWith(QLatin1String("http")));
        // The web label shows only the host part of WebUrl, not the whole address.
        QCOMPARE(Label4->text(), QStringLiteral("网址: ") + QUrl(about.WebUrl()).host());
        QVERIFY(about.MailUrl().startsWith(QLatin1String("mailto:")));
        // mid(7) drops the seven characters of "mailto:", so the label shows the bare address.
        QCOMPARE(Label5->text(), QStringLiteral("E-mail: ") + about.MailUrl().mid(7));
        QVERIFY(Find<QLabel>(&about, "Label6")->text().startsWith(QStringLiteral("地址: ")));
        QCOMPARE(Label4->cursor().shape(), Qt::PointingHandCursor);
        // Equal minimum and maximum sizes mean the box cannot be resized.
        QCOMPARE(about.minimumSize(), about.maximumSize());

        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::mouseClick(Label4, Qt::LeftButton);
        QTest::mouseClick(Label5, Qt::LeftButton);
        // The address label is not a link, and a right click opens nothing. So exactly two targets
        // are expected, web before mail.
        QTest::mouseClick(Find<QLabel>(&about, "Label6"), Qt::LeftButton);
        QTest::mouseClick(Label5, Qt::RightButton);
        QCOMPARE(m_opened, (QStringList{about.WebUrl(), about.MailUrl()}));
        QTest::mouseClick(Find<QPushButton>(&about, "sbExit"), Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }

    // By keyboard alone: the box opens on "确定(&O)", Tab reaches both links,
    // Enter or Space opens them, Enter on the button closes the box.
    void keyboardOnly()
    {
        TfrmFoliantaAbout about(nullptr);
        about.show();
        QVERIFY(QTest::qWaitForWindowActive(&about));
        auto *web = about.findChild<QLabel *>(QStringLiteral("Label4"));
        auto *mail = about.findChild<QLabel *>(QStringLiteral("Label5"));
        auto *ok = about.findChild<QAbstractButton *>(QStringLiteral("sbExit"));
        QCOMPARE(QApplication::focusWidget(), ok);
        // Sends Tab to whatever has focus and returns the widget that has focus afterwards.
        const auto tab = [] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            return QApplication::focusWidget();
        };
        QCOMPARE(tab(), web);
        // Opening a link by keyboard must leave the box open.
        QTest::keyClick(web, Qt::Key_Return);
        QVERIFY(about.isVisible());
        QCOMPARE(tab(), mail);
        QTest::keyClick(mail, Qt::Key_Space);
        QCOMPARE(m_opened, (QStringList{about.WebUrl(), about.MailUrl()}));
        QCOMPARE(tab(), ok);
        QVERIFY(about.isVisible());
        QTest::keyClick(ok, Qt::Key_Return);
        QVERIFY(!about.isVisible());
    }

    // Each command shows a fresh box and frees it; the caption is the
    // application's title afterwards.
    void commandShowsAFreshBox()
    {
        MainWindowFixture fixture;
        TScriptedPrompt prompt;
        auto w = OpenMainWindow(fixture.MakeDatabase(true));
        // QPointer turns null once a box is deleted, which is how the test sees each box freed.
        QList<QPointer<TfrmFoliantaAbout>> shown;
        int closedByButton = 0;
        const auto close = [&](TfrmFoliantaAbout *about) {
            shown << about;
            QTest::mouseClick(Find<QPushButton>(about, "sbExit"), Qt::LeftButton);
            // Counts one only if the exit button actually hid the box.
            closedByButton += about->isVisible() ? 0 : 1;
        };
        // Two answer steps, one for each round of the loop.
        ModalDialogAnswerer<TfrmFoliantaAbout> answer({close, close});
        for (int i = 0; i < 2; ++i) {
            // A different title is set first, so the check below proves the command restores the
            // application's title.
            w->setWindowTitle(QStringLiteral("other"));
            QVERIFY(Find<TAction>(w.get(), "acHelpAbout")->Execute());
            QCOMPARE(shown.size(), i + 1);
            // The box shown in this round must already be gone by the time Execute returns.
            QVERIFY(shown.last().isNull());
            QCOMPARE(closedByButton, i + 1);
            QCOMPARE(w->windowTitle(), TApplication::Title());
        }
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
