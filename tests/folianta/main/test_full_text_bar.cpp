#include "MainWindowFixture.h"
#include "OpenMainWindow.h"
#include "TestBackend.h"
#include "TypeText.h"

#include "folianta/main/TfrmFoliantaMain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QtTest>
#include <memory>

namespace {

// Categories 1 and 2; the texts hold "管理" and the ways of writing
// "Straße".
const QStringList kSeed = {
    QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'甲',1,-1), (2,'乙',2,-1)"),
    QStringLiteral("INSERT INTO TMYBOOK VALUES"
                   " (0,'甲一','王工','2024-01-03','文章管理，管理文章。',0,1),"
                   " (1,'甲二','Müller','2024-01-05','Straße und STRASSE, strasse',1,1),"
                   " (2,'乙一','管理员','2024-01-04','没有那个词',2,2),"
                   " (3,'乙二','李','2024-01-02','图书管理',3,2),"
                   " (4,'甲三','赵','2024-01-01','别的内容 100%_',4,1)"),
};

} // namespace

class TestFullTextBar : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;
    std::unique_ptr<TfrmFoliantaMain> m_window;

    template <typename T>
    T *Find(const char *name)
    {
        T *found = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no %s", name);
        return found;
    }

    // The titles the article list shows, in its order.
    QStringList Titles()
    {
        const QAbstractItemModel *model = Find<QAbstractItemView>("cgBook")->model();
        QStringList titles;
        for (int row = 0; row < model->rowCount(); ++row)
            titles << model->index(row, 0).data().toString();
        return titles;
    }

    QList<QPair<int, int>> Marks()
    {
        QList<QPair<int, int>> marks;
        for (const QTextEdit::ExtraSelection &mark : Find<QPlainTextEdit>("dmPaperDetail")->extraSelections())
            marks.append({mark.cursor.selectionStart(), mark.cursor.selectionEnd() - mark.cursor.selectionStart()});
        return marks;
    }

    QPair<int, int> Selection()
    {
        const QTextCursor cursor = Find<QPlainTextEdit>("dmPaperDetail")->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    }

    // Types text into the field (after what it holds) and waits for the
    // hits to be listed.
    void Search(const QString &text)
    {
        auto *hits = Find<QLabel>("sbFullTextHits");
        hits->clear();
        TypeText(Find<QLineEdit>("edFullText"), text);
        QTRY_VERIFY_WITH_TIMEOUT(hits->text().contains(QStringLiteral("找到")), 10000);
    }

private slots:
    void init()
    {
        REQUIRE_BACKEND();
        m_fixture = std::make_unique<MainWindowFixture>();
        m_window = OpenMainWindow(m_fixture->MakeDatabase(), kSeed);
    }
    void cleanup()
    {
        m_window.reset();
        m_fixture.reset();
    }

    // Ctrl+Shift+F opens the bar with the field focused; the command is in
    // the edit menu after the search and in the article list's menu.
    void commandOpensTheBar()
    {
        auto *bar = Find<QWidget>("pnlFullText");
        QVERIFY(!bar->isVisible());
        QMenu *edit = m_window->menuBar()->actions().at(1)->menu();
        QCOMPARE(edit->actions().at(0)->objectName(), QStringLiteral("acEditFind"));
        QCOMPARE(edit->actions().at(1)->objectName(), QStringLiteral("acEditFullText"));
        QCOMPARE(edit->actions().at(1)->text(), QStringLiteral("全文检索(&T)..."));
        QCOMPARE(edit->actions().at(1)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
        const QList<QAction *> gridMenu = Find<QMenu>("pmPaperTitle")->actions();
        QVERIFY(std::any_of(gridMenu.begin(), gridMenu.end(),
                            [](QAction *a) { return a->objectName() == QStringLiteral("T1"); }));

        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(bar->isVisible());
        QCOMPARE(QApplication::focusWidget(), Find<QLineEdit>("edFullText"));
        QCOMPARE(Find<QLineEdit>("edFullText")->accessibleName(), QStringLiteral("全文检索内容"));
        QCOMPARE(Find<QComboBox>("cbFullTextScope")->accessibleName(), QStringLiteral("检索范围"));
    }

    // The list shows the hits of the title, author and text, newest first,
    // counted in the status bar and in the header, which says where they
    // come from.
    void hitsReplaceTheList()
    {
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        Search(QStringLiteral("管理"));
        QCOMPARE(Titles(), (QStringList{QStringLiteral("乙一"), QStringLiteral("甲一"), QStringLiteral("乙二")}));
        QCOMPARE(Find<QLabel>("sbFullTextHits")->text(), QStringLiteral("全文检索找到 3 篇文章"));
        QCOMPARE(Find<QLabel>("pnlTitleCaption")->text(), QStringLiteral("所有类别中的全文检索结果(3)"));
        // Wildcards are characters; the scope narrows to the selected
        // category (甲, selected at start).
        Find<QLineEdit>("edFullText")->clear();
        Search(QStringLiteral("0%_"));
        QCOMPARE(Titles(), QStringList{QStringLiteral("甲三")});
        Find<QLineEdit>("edFullText")->clear();
        Search(QStringLiteral("管理"));
        Find<QLabel>("sbFullTextHits")->clear();
        Find<QComboBox>("cbFullTextScope")->setCurrentIndex(1);
        QTRY_COMPARE(Titles(), QStringList{QStringLiteral("甲一")});
        QCOMPARE(Find<QLabel>("pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(1)"));
        QTest::keyClick(Find<QLineEdit>("edFullText"), Qt::Key_Escape);
        QCOMPARE(Find<QLabel>("pnlTitleCaption")->text(), QStringLiteral("当前类别下所有文章列表(3)"));
    }

    // The current hit's occurrences are marked, the first selected; F3 and
    // Shift+F3 move through them, around the end.
    void occurrencesMarked()
    {
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        Search(QStringLiteral("strasse"));
        QCOMPARE(Titles(), QStringList{QStringLiteral("甲二")});
        const QList<QPair<int, int>> expected{{0, 6}, {11, 7}, {20, 7}};
        QCOMPARE(Marks(), expected);
        QCOMPARE(Selection(), expected[0]);
        QTest::keyClick(m_window.get(), Qt::Key_F3);
        QCOMPARE(Selection(), expected[1]);
        QTest::keyClick(m_window.get(), Qt::Key_F3);
        QTest::keyClick(m_window.get(), Qt::Key_F3);
        QCOMPARE(Selection(), expected[0]);
        QTest::keyClick(m_window.get(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(Selection(), expected[2]);
    }

    // Escape, or an empty field, gives the category's list back and clears
    // the marks; typing on drops the answer to the earlier text.
    void endingTheSearch()
    {
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        const QStringList category = {QStringLiteral("甲二"), QStringLiteral("甲一"), QStringLiteral("甲三")};
        QCOMPARE(Titles(), category);
        Search(QStringLiteral("管理"));
        QTest::keyClick(Find<QLineEdit>("edFullText"), Qt::Key_Escape);
        QVERIFY(!Find<QWidget>("pnlFullText")->isVisible());
        QCOMPARE(Titles(), category);
        QVERIFY(Marks().isEmpty());
        QVERIFY(Find<QLabel>("sbFullTextHits")->text().isEmpty());

        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(Find<QLineEdit>("edFullText")->text().isEmpty());
        Search(QStringLiteral("图书"));
        QCOMPARE(Titles(), QStringList{QStringLiteral("乙二")});
        Find<QLineEdit>("edFullText")->clear();
        QTRY_COMPARE(Titles(), category);

        // Two texts typed within the pause: only the second one's hits.
        TypeText(Find<QLineEdit>("edFullText"), QStringLiteral("管"));
        TypeText(Find<QLineEdit>("edFullText"), QStringLiteral("理员"));
        QTRY_COMPARE(Titles(), QStringList{QStringLiteral("乙一")});
        QTest::qWait(300);
        QCOMPARE(Titles(), QStringList{QStringLiteral("乙一")});
    }
};

int main(int argc, char **argv)
{
    return RunOnBothBackends<QApplication, TestFullTextBar>(argc, argv);
}
#include "test_full_text_bar.moc"
