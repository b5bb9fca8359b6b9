/*
 * Tests the main window's open-database command from end to end. The acFileOpen action opens the
 * modal connection dialog, a ModalDialogAnswerer drives that dialog with a scripted callback, and
 * the test then checks the saved ConnectionString setting, the live connection string, the rebuilt
 * category tree and the prompts captured by TScriptedPrompt. init gives each test a fresh fixture:
 * the default database, a second database with the schema and one top category, a database without
 * the schema tables, and several data-link files in the folder under XDG_DATA_HOME that the
 * dialog's file list offers. Three tests follow: choices that must change nothing, choices that
 * switch and persist, and choices that must warn once and fall back to the default.
 */
#include "ClickRadio.h"
#include "Find.h"
#include "MainWindowFixture.h"
#include "ModalDialogAnswerer.h"
#include "OpenMainWindow.h"
#include "TScriptedPrompt.h"
#include "TestBackend.h"
#include "folianta/dialogs/TFrmConnEdit.h"
#include "folianta/main/TGroupTreeModel.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TDataLinkFile.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TTreeView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The store's default string. Tests compare against it to show that the connection was kept or was
// restored.
const QString &kDefault = TdmFolianta::DefaultConnectionString;

// Builds a provider connection string for one data source, e.g. Jet("other.mdb") gives
// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=other.mdb".
QString Jet(const QString &dataSource)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(dataSource);
}

// Collects the display text of column 0 for each top-level row of the tree's model, in row order;
// a model with no rows gives an empty list.
QStringList TopNames(TfrmFoliantaMain &w)
{
    QStringList names;
    for (int row = 0; row < Find<TGroupTreeModel>(&w, "tvLeftNodes")->rowCount(); ++row)
        names << Find<TGroupTreeModel>(&w, "tvLeftNodes")->index(row, 0).data().toString();
    return names;
}

// Creates or truncates the file and writes the bytes as given, so an empty array leaves a file of
// 0 bytes.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Top-level category names of the database built by MakeDatabase(true), in the order the tree
// shows them.
const QStringList kSampleTop{QStringLiteral("读书笔记"), QStringLiteral("技术文档"), QStringLiteral("生活随笔")};

} // namespace

// The open-database command from the main window through the connection
// dialog to the new connection, its setting and the rebuilt tree.
class TestOpenDatabase : public QObject
{
    Q_OBJECT

private slots:
    // XDG_DATA_HOME is set before any window opens, so the data-link folder resolves inside this
    // test's fixture.
    void init()
    {
        m_fixture = std::make_unique<MainWindowFixture>();
        qputenv("XDG_DATA_HOME", m_fixture->path(QStringLiteral("data")).toUtf8());
        m_links = m_fixture->path(QStringLiteral("data/oledb/data-links"));
        QDir().mkpath(m_links);
        m_fixture->MakeDatabase(true);
        TFoliantaSchema::Create(m_fixture->path(QStringLiteral("other.mdb")), false);
        // The row has parent -1, so it shows as the only top-level category once other.mdb is
        // open.
        ExecDatabase(m_fixture->path(QStringLiteral("other.mdb")),
                     {QStringLiteral("INSERT INTO TMYGROUP VALUES (0, '别的库', 0, -1)")});
        // This database gets only an unrelated table, so it connects but lacks the tables the
        // program reads.
        ExecDatabase(m_fixture->path(QStringLiteral("notables.mdb")),
                     {QStringLiteral("CREATE TABLE OTHER(X INTEGER)")});
        TDataLinkFile::Write(m_links + QStringLiteral("/other.udl"), Jet(m_fixture->path(QStringLiteral("other.mdb"))));
        WriteBytes(m_links + QStringLiteral("/empty.udl"), QByteArray());
        QByteArray noise(1024, '\0');
        // The fixed seed makes the 1024 bytes (256 words) the same on every run.
        QRandomGenerator(3).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        WriteBytes(m_links + QStringLiteral("/noise.udl"), noise);
        // This link names its own file, so following it would loop.
        TDataLinkFile::Write(m_links + QStringLiteral("/self.udl"),
                             QStringLiteral("File Name=") + m_links + QStringLiteral("/self.udl"));
    }

    // Destroys the fixture after each test so that no state carries into the next one.
    void cleanup() { m_fixture.reset(); }

    // Five ways through the dialog that must leave everything as it was. "file" switches to
    // data-link mode without choosing a file, and "blank" sets a connection string of only
    // whitespace.
    void nothingChanges_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("OK unchanged") << "ok";
        QTest::newRow("OK, data-link file chosen, field empty") << "file";
        QTest::newRow("OK, blank string") << "blank";
    }

    void nothingChanges()
    {
        QFETCH(QString, how);
        TScriptedPrompt prompt;
        auto w = OpenMainWindow(m_fixture->path(QStringLiteral("Folianta.mdb")));
        const QModelIndex selected = Find<TTreeView>(w.get(), "tvLeft")->Selected();
        QVERIFY(selected.isValid());
        // Counts model resets, which would show that the tree was rebuilt.
        QSignalSpy resets(Find<TGroupTreeModel>(w.get(), "tvLeftNodes"), &QAbstractItemModel::modelReset);
        const int rowsBefore = Find<TADODataSet>(w.get(), "adsBook")->RecordCount();
        // Before acting, the callback checks that the dialog opens in connection-string mode on
        // the default string.
        ModalDialogAnswerer<TFrmConnEdit> answer({[&](TFrmConnEdit *d) {
            QVERIFY(Find<QRadioButton>(d, "UseConnectionString")->isChecked());
            QCOMPARE(Find<QLineEdit>(d, "ConnectionString")->text(), kDefault);
            if (how == QLatin1String("cancel"))
                QTest::mouseClick(Find<QPushButton>(d, "CancelButton"), Qt::LeftButton);
            else if (how == QLatin1String("escape"))
                QTest::keyClick(d, Qt::Key_Escape);
            else {
                if (how == QLatin1String("file"))
                    ClickRadio(Find<QRadioButton>(d, "UseDataLinkFile"));
                if (how == QLatin1String("blank"))
                    Find<QLineEdit>(d, "ConnectionString")->setText(QStringLiteral(" \t "));
                QTest::mouseClick(Find<QPushButton>(d, "OkButton"), Qt::LeftButton);
            }
        }});
        Find<TAction>(w.get(), "acFileOpen")->Execute();
        QCOMPARE(prompt.messages.size(), 0);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(Find<TTreeView>(w.get(), "tvLeft")->Selected(), selected);
        QCOMPARE(Find<TADODataSet>(w.get(), "adsBook")->RecordCount(), rowsBefore);
        // An empty setting shows that nothing was saved. After a failed open, the setting is the
        // default string instead.
        QCOMPARE(Find<TdmFolianta>(w.get(), "dmFolianta")->ReadSetting(QStringLiteral("ConnectionString")), QString());
        QCOMPARE(Find<TADOConnection>(w.get(), "acMain")->ConnectionString(), kDefault);
    }

    void opensAnotherDatabase_data()
    {
        QTest::addColumn<bool>("byFile");
        QTest::newRow("data-link file from the list") << true;
        QTest::newRow("connection string") << false;
    }

    void opensAnotherDatabase()
    {
        QFETCH(bool, byFile);
        TScriptedPrompt prompt;
        auto w = OpenMainWindow(m_fixture->path(QStringLiteral("Folianta.mdb")));
        QCOMPARE(TopNames(*w), kSampleTop);
        // For a file choice, the dialog is expected to store "FILE NAME=" plus the link's full
        // path. The string choice uses a relative data source.
        const QString chosen = byFile ? QStringLiteral("FILE NAME=") + m_links + QStringLiteral("/other.udl")
                                      : Jet(QStringLiteral("other.mdb"));
        ModalDialogAnswerer<TFrmConnEdit> answerOk({[&](TFrmConnEdit *d) {
            if (byFile) {
                ClickRadio(Find<QRadioButton>(d, "UseDataLinkFile"));
                Find<QComboBox>(d, "DataLinkFile")
                    ->setCurrentIndex(Find<QComboBox>(d, "DataLinkFile")->findText(QStringLiteral("other.udl")));
            } else {
                Find<QLineEdit>(d, "ConnectionString")->setText(chosen);
            }
            QTest::mouseClick(Find<QPushButton>(d, "OkButton"), Qt::LeftButton);
        }});
        Find<TAction>(w.get(), "acFileOpen")->Execute();
        QCOMPARE(prompt.messages.size(), 0);
        QCOMPARE(Find<TdmFolianta>(w.get(), "dmFolianta")->ReadSetting(QStringLiteral("ConnectionString")), chosen);
        QCOMPARE(Find<TADOConnection>(w.get(), "acMain")->ConnectionString(), chosen);
        // The tree now holds only the one category seeded into other.mdb.
        QCOMPARE(TopNames(*w), QStringList{QStringLiteral("别的库")});
        // Adding a category is possible again, since the new database's groups are open.
        QVERIFY(Find<TAction>(w.get(), "acEditNewMainFL")->isEnabled());

        // The dialog opens on the new string next time.
        answerOk.Finish();
        ModalDialogAnswerer<TFrmConnEdit> answerAgain({[&](TFrmConnEdit *d) {
            QCOMPARE(Find<QRadioButton>(d, "UseDataLinkFile")->isChecked(), byFile);
            // In file mode the combo shows only the link's file name, not its folder.
            QCOMPARE(byFile ? Find<QComboBox>(d, "DataLinkFile")->currentText()
                            : Find<QLineEdit>(d, "ConnectionString")->text(),
                     byFile ? QStringLiteral("other.udl") : chosen);
        }});
        Find<TAction>(w.get(), "acFileOpen")->Execute();
    }

    void failedConnectFallsBack_data()
    {
        // Each row is a choice that must fail. defaultThere tells whether the default database is
        // still there to fall back to.
        QTest::addColumn<QString>("chosen"); // "%L": the data-link folder; "%D": the test folder
        QTest::addColumn<bool>("defaultThere");
        QTest::newRow("unbalanced quotes") << "Provider='Microsoft.Jet.OLEDB.4.0;Data Source=other.mdb" << true;
        QTest::newRow("duplicate keys, the last one missing")
            << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=other.mdb;Data Source=none.mdb" << true;
        QTest::newRow("unknown provider") << "Provider=SQLOLEDB;Data Source=other.mdb" << true;
        QTest::newRow("missing database") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=none.mdb" << true;
        QTest::newRow("database without the tables")
            << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=notables.mdb" << true;
        QTest::newRow("data link of 0 bytes") << "FILE NAME=%L/empty.udl" << true;
        QTest::newRow("data link of random bytes") << "FILE NAME=%L/noise.udl" << true;
        QTest::newRow("data link naming itself") << "FILE NAME=%L/self.udl" << true;
        QTest::newRow("missing data link") << "FILE NAME=%L/none.udl" << true;
        // A device that never ends; reading it as a data link must not hang.
        QTest::newRow("endless device") << "FILE NAME=/dev/zero" << true;
        // The default database is renamed after the window opens, so the fallback connect fails as
        // well.
        QTest::newRow("default database gone too") << "FILE NAME=%L/empty.udl" << false;
    }

    void failedConnectFallsBack()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, defaultThere);
        chosen.replace(QStringLiteral("%L"), m_links);
        TScriptedPrompt prompt;
        auto w = OpenMainWindow(m_fixture->path(QStringLiteral("Folianta.mdb")));
        // The rename comes after OpenMainWindow so that the window starts on a working default.
        if (!defaultThere)
            QVERIFY(QFile::rename(m_fixture->path(QStringLiteral("Folianta.mdb")),
                                  m_fixture->path(QStringLiteral("gone.mdb"))));
        // Snapshot of notables.mdb, used to show that trying it does not change the file.
        const QByteArray notablesBefore = [&] {
            QFile f(m_fixture->path(QStringLiteral("notables.mdb")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        ModalDialogAnswerer<TFrmConnEdit> answer({[&](TFrmConnEdit *d) {
            if (chosen.startsWith(QLatin1String("FILE NAME="))) {
                ClickRadio(Find<QRadioButton>(d, "UseDataLinkFile"));
                // mid(10) drops the 10 characters of "FILE NAME=". setEditText also accepts paths
                // that are not in the list, such as a missing file or /dev/zero.
                Find<QComboBox>(d, "DataLinkFile")->setEditText(chosen.mid(10));
            } else {
                Find<QLineEdit>(d, "ConnectionString")->setText(chosen);
            }
            QTest::mouseClick(Find<QPushButton>(d, "OkButton"), Qt::LeftButton);
        }});
        Find<TAction>(w.get(), "acFileOpen")->Execute();

        // Exactly one warning is shown, and its owner is the main window.
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(prompt.messages[0].text, QStringLiteral("不能连接到数据库!请重新设置数据连接!"));
        QCOMPARE(prompt.messages[0].caption, QStringLiteral("警告"));
        QCOMPARE(prompt.messages[0].icon, TMsgIcon::Warning);
        QCOMPARE(prompt.messages[0].buttons, TMsgButtons::OK);
        QCOMPARE(prompt.messages[0].owner, w.get());
        // The failed choice is not saved; the setting holds the default string.
        QCOMPARE(Find<TdmFolianta>(w.get(), "dmFolianta")->ReadSetting(QStringLiteral("ConnectionString")), kDefault);
        // The groups are open again only when the default database could be reached.
        QCOMPARE(Find<TADODataSet>(w.get(), "adsGroup")->Active(), defaultThere);
        QCOMPARE(TopNames(*w), defaultThere ? kSampleTop : QStringList());
        QCOMPARE(Find<TAction>(w.get(), "acEditNewMainFL")->isEnabled(), defaultThere);
        // The command stays enabled so that the user can try again.
        QVERIFY(Find<TAction>(w.get(), "acFileOpen")->isEnabled());
        // The database that was tried is as it was.
        QFile notables(m_fixture->path(QStringLiteral("notables.mdb")));
        QVERIFY(notables.open(QIODevice::ReadOnly));
        QCOMPARE(notables.readAll(), notablesBefore);
        // A failed attempt on a missing file must not create it.
        QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("none.mdb"))));
    }

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
    QString m_links;
};

QTEST_MAIN(TestOpenDatabase)
#include "test_open_database.moc"
