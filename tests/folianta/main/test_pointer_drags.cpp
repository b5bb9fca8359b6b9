// Drags by the real pointer, on a database file and on the server: the main
// window runs in an X display of its own (Xvfb), and xdotool presses, moves
// and releases the mouse button as a user's hand does, from rows of the
// article grid onto a category and from one category onto another; the
// database is read back afterwards. Without Xvfb or xdotool the cases skip.
#include "ArticleWindowTest.h"
#include "TestBackend.h"

#include "folianta/main/TfrmFoliantaMain.h"
#include "platform/dbui/TDBGrid.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeView>
#include <QtTest>

#include <csignal>
#include <memory>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Categories 甲 (1) with child 甲一 (2), 乙 (3), 丙 (4); in 甲 the articles
// 一 to 三, newest first, so row r holds article r + 1.
const QStringList kSeed{
    QStringLiteral("INSERT INTO TMYGROUP VALUES (1,'甲',1,-1),(2,'甲一',2,1),(3,'乙',3,-1),(4,'丙',4,-1)"),
    QStringLiteral("INSERT INTO TMYBOOK VALUES (1,'一','作者','2024-01-09','正文一',1,1),"
                   "(2,'二','作者','2024-01-08','正文二',2,1),(3,'三','作者','2024-01-07','正文三',3,1)")};

// An X server of the test's own on a display number nobody else uses; why
// there is none, when there is none.
class OwnDisplay
{
public:
    OwnDisplay()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            m_missing = QStringLiteral("xdotool is not installed");
            return;
        }
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            m_missing = QStringLiteral("Xvfb is not installed");
            return;
        }
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 10 && m_pid <= 0; ++attempt) {
            const int number = 300 + int(random() % 600);
            const QByteArray display = ':' + QByteArray::number(number);
            const pid_t pid = fork();
            if (pid == 0) {
                execl(xvfb.toLocal8Bit().constData(), "Xvfb", display.constData(), "-screen", "0", "1280x1024x24",
                      "-nolisten", "tcp", static_cast<char *>(nullptr));
                _exit(127);
            }
            // Up when its socket is there; gone at once when the display
            // number was taken.
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            for (int wait = 0; wait < 100; ++wait) {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid)
                    break;
                if (QFileInfo::exists(socket)) {
                    m_pid = pid;
                    qputenv("DISPLAY", display);
                    qputenv("QT_QPA_PLATFORM", "xcb");
                    break;
                }
                usleep(50'000);
            }
            if (m_pid <= 0 && kill(pid, SIGTERM) == 0)
                waitpid(pid, nullptr, 0);
        }
        if (m_pid <= 0)
            m_missing = QStringLiteral("Xvfb did not start");
    }
    ~OwnDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    OwnDisplay(const OwnDisplay &) = delete;
    OwnDisplay &operator=(const OwnDisplay &) = delete;

    static QString Missing() { return m_missing; }

private:
    pid_t m_pid = -1;
    static inline QString m_missing;
};

} // namespace

class TestPointerDrags : public ArticleWindowTest
{
    Q_OBJECT

    std::unique_ptr<TfrmFoliantaMain> m_window;

    QTreeView *Tree() const { return m_window->findChild<QTreeView *>(QStringLiteral("tvLeft")); }
    TDBGrid *Grid() const { return m_window->findChild<TDBGrid *>(QStringLiteral("cgBook")); }
    QModelIndex Node(const QString &caption) const
    {
        const QAbstractItemModel *model = Tree()->model();
        return model->match(model->index(0, 0), Qt::DisplayRole, caption, 1, Qt::MatchExactly | Qt::MatchRecursive)
            .value(0);
    }
    // Screen positions of a category and of a grid row.
    QPoint AtNode(const QString &caption) const
    {
        return Tree()->viewport()->mapToGlobal(Tree()->visualRect(Node(caption)).center());
    }
    QPoint AtRow(int row) const
    {
        return Grid()->viewport()->mapToGlobal(Grid()->visualRect(Grid()->model()->index(row, 0)).center());
    }
    QString GroupOf(const char *table, int id) const
    {
        const bool book = QByteArray(table) == "TMYBOOK";
        return QueryDatabase(m_db,
                             book ? QStringLiteral("SELECT BOOK_GROUP FROM TMYBOOK WHERE BOOK_ID=?")
                                  : QStringLiteral("SELECT GROUP_PARENT FROM TMYGROUP WHERE GROUP_ID=?"),
                             {id})
            .value(0)
            .value(0);
    }
    // Presses the left button at from, moves past the drag distance and on
    // to to in steps, and releases it there, while this thread runs the
    // drag's own event loop.
    static bool DragByPointer(const QPoint &from, const QPoint &to)
    {
        QStringList arguments{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                              QStringLiteral("sleep"),     QStringLiteral("0.2"),     QStringLiteral("mousedown"),
                              QStringLiteral("1")};
        for (int step = 1; step <= 5; ++step) {
            const QPoint at = from + (to - from) * step / 5;
            arguments << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
                      << QString::number(at.x()) << QString::number(at.y());
        }
        arguments << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup")
                  << QStringLiteral("1");
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), arguments);
        return QTest::qWaitFor([&xdotool] { return xdotool.state() == QProcess::NotRunning; }, 20000)
               && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
    }

private slots:
    void init()
    {
        if (!OwnDisplay::Missing().isEmpty())
            QSKIP(qPrintable(OwnDisplay::Missing()));
        REQUIRE_BACKEND();
        SetUpCase();
        ExecDatabase(m_db, kSeed);
        m_window = std::make_unique<TfrmFoliantaMain>();
        // No window manager places it: at the top left, where the pointer
        // finds it.
        m_window->move(0, 0);
        m_window->resize(900, 600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        Tree()->setCurrentIndex(Node(QStringLiteral("甲")));
        QTRY_COMPARE(Grid()->model()->rowCount(), 3);
    }
    void cleanup()
    {
        m_window.reset();
        TearDownCase();
    }

    // Two rows, selected by the pointer with Shift held, dragged onto 乙:
    // they move there and leave 甲's list; the third stays.
    void rowsOntoACategory()
    {
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->viewport()->mapFromGlobal(AtRow(0)));
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          Grid()->viewport()->mapFromGlobal(AtRow(1)));
        QCOMPARE(Grid()->selectionModel()->selectedRows().size(), 2);
        QVERIFY(DragByPointer(AtRow(1), AtNode(QStringLiteral("乙"))));
        QTRY_COMPARE(GroupOf("TMYBOOK", 1), QStringLiteral("3"));
        QCOMPARE(GroupOf("TMYBOOK", 2), QStringLiteral("3"));
        QCOMPARE(GroupOf("TMYBOOK", 3), QStringLiteral("1"));
        QTRY_COMPARE(Grid()->model()->rowCount(), 1);
        QCOMPARE(m_prompt->messages.size(), 0);
    }

    // A top category dragged onto another becomes its last child; one
    // dragged onto its own child is refused with the reason, and nothing
    // changes.
    void categoryOntoACategory()
    {
        QVERIFY(DragByPointer(AtNode(QStringLiteral("丙")), AtNode(QStringLiteral("乙"))));
        QTRY_COMPARE(GroupOf("TMYGROUP", 4), QStringLiteral("3"));
        QCOMPARE(Tree()->currentIndex(), Node(QStringLiteral("丙")));
        QCOMPARE(GroupOf("TMYGROUP", 2), QStringLiteral("1"));

        Tree()->expand(Node(QStringLiteral("甲")));
        QVERIFY(DragByPointer(AtNode(QStringLiteral("甲")), AtNode(QStringLiteral("甲一"))));
        QTRY_COMPARE(m_prompt->messages.size(), 1);
        QCOMPARE(m_prompt->messages.first().text, QStringLiteral("不能把分类 [甲] 移到它自己或它的下级分类之下!"));
        QCOMPARE(GroupOf("TMYGROUP", 1), QStringLiteral("-1"));
        QCOMPARE(GroupOf("TMYGROUP", 2), QStringLiteral("1"));
        QCOMPARE(Node(QStringLiteral("甲一")).parent(), Node(QStringLiteral("甲")));
    }
};

int main(int argc, char **argv)
{
    // Started before the application object, which connects to it.
    const OwnDisplay display;
    return RunOnBothBackends<QApplication, TestPointerDrags>(argc, argv);
}

#include "test_pointer_drags.moc"
