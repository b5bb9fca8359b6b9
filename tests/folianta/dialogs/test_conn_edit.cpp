/*
 * Tests the connection-string dialog and its helpers with Qt Test. Each test gets a fresh
 * temporary XDG_DATA_HOME, so the data-link folder that the dialog lists and shortens paths
 * against lies inside it; data rows write that folder as %F, and Expand fills it in. The dialog
 * runs modally inside EditConnString or SelectConnectionString, so each test queues its steps with
 * ModalDialogAnswerer before the call. The steps act as a user would, often through Play's move
 * language. TScriptedPrompt stands in for the file and message dialogs the form opens.
 */
#include "AccessibleTree.h"
#include "ClickRadio.h"
#include "Find.h"
#include "ModalDialogAnswerer.h"
#include "TScriptedPrompt.h"
#include "folianta/dialogs/DataLinkFolder.h"
#include "folianta/dialogs/SelectConnectionString.h"
#include "folianta/dialogs/TFrmConnEdit.h"
#include "folianta/dialogs/TFrmDataLinkProperties.h"
#include "folianta/store/TdmFolianta.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// A reference to the store's default string, which the rows use as a typical starting value.
const QString &kDefault = TdmFolianta::DefaultConnectionString;

// Creates an empty file. QVERIFY returns from this helper on failure: the failure is recorded, but
// the caller goes on.
void Touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Moves joined by "|".
QStringList Moves(const QString &joined)
{
    return joined.split(u'|');
}

// "%F" in a test row stands for the data-link folder.
QString Expand(QString text, const QString &folder)
{
    // Replaces every %F, so a row may name the folder more than once.
    return text.replace(QStringLiteral("%F"), folder);
}

// Acts on the open dialog as a user would: "pick:NAME" (from the list),
// "type:TEXT" (into the data-link field), "string:TEXT" (into the
// connection string field), "file"/"conn" (choose a source), "default",
// then one of "ok", "cancel", "escape".
void Play(TFrmConnEdit *d, const QStringList &moves)
{
    auto *DataLinkFile = Find<QComboBox>(d, "DataLinkFile");
    for (const QString &move : moves) {
        // Everything after the first colon, later colons included: "string:a:b" gives "a:b". Moves
        // without a colon give the empty text.
        const QString arg = move.section(u':', 1);
        // findText returns -1 for a name not in the list, which clears the selection.
        if (move.startsWith(QLatin1String("pick:")))
            DataLinkFile->setCurrentIndex(DataLinkFile->findText(arg));
        else if (move.startsWith(QLatin1String("type:")))
            DataLinkFile->setEditText(arg);
        else if (move.startsWith(QLatin1String("string:")))
            Find<QLineEdit>(d, "ConnectionString")->setText(arg);
        else if (move == QLatin1String("file"))
            ClickRadio(Find<QRadioButton>(d, "UseDataLinkFile"));
        else if (move == QLatin1String("conn"))
            ClickRadio(Find<QRadioButton>(d, "UseConnectionString"));
        else if (move == QLatin1String("default"))
            QTest::mouseClick(Find<QPushButton>(d, "btnDefault"), Qt::LeftButton);
        else if (move == QLatin1String("ok"))
            QTest::mouseClick(Find<QPushButton>(d, "OkButton"), Qt::LeftButton);
        else if (move == QLatin1String("cancel"))
            QTest::mouseClick(Find<QPushButton>(d, "CancelButton"), Qt::LeftButton);
        else if (move == QLatin1String("escape"))
            QTest::keyClick(d, Qt::Key_Escape);
        else
            QFAIL(qPrintable(QStringLiteral("unknown move ") + move));
    }
}

} // namespace

class TestConnEdit : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Replacing the pointer removes the previous test's folder. The data folder is "data"
        // inside it, with the data-link folder two levels further down.
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", m_dir->filePath(QStringLiteral("data")).toUtf8());
        m_folder = m_dir->filePath(QStringLiteral("data/oledb/data-links"));
    }

    void dataLinkFolder_data()
    {
        // "%T/share/" checks that a trailing slash does not double the separator. "share" checks
        // that a relative value is ignored like an unset one.
        QTest::addColumn<QString>("dataHome"); // "-" unset; "%T" the test folder
        QTest::addColumn<QString>("expected"); // "~" the home folder
        QTest::newRow("set") << "%T/share"
                             << "%T/share/oledb/data-links";
        QTest::newRow("trailing slash") << "%T/share/"
                                        << "%T/share/oledb/data-links";
        QTest::newRow("unset") << "-"
                               << "~/.local/share/oledb/data-links";
        QTest::newRow("empty") << ""
                               << "~/.local/share/oledb/data-links";
        QTest::newRow("relative, ignored") << "share"
                                           << "~/.local/share/oledb/data-links";
    }

    void dataLinkFolder()
    {
        QFETCH(QString, dataHome);
        QFETCH(QString, expected);
        const QString home = m_dir->filePath(QStringLiteral("home"));
        // HOME points into the temporary folder, so the fallback under ~/.local/share is created
        // there too.
        qputenv("HOME", home.toUtf8());
        if (dataHome == QLatin1String("-"))
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome.replace(QStringLiteral("%T"), m_dir->path()).toUtf8());
        // Expands the placeholders in the expectation the same way as in the input: "~/.local/..."
        // becomes "<temp>/home/.local/...".
        expected.replace(QStringLiteral("%T"), m_dir->path()).replace(u'~', home);
        // The folder must not exist beforehand, so the next check shows DataLinkFolder creating
        // it.
        QVERIFY(!QFileInfo::exists(expected));
        QCOMPARE(DataLinkFolder(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        // The dialog's own member must agree with the free function.
        QCOMPARE(TFrmConnEdit().DataLinkFolder(), expected);
    }

    void listOfDataLinkFiles()
    {
        // A folder named d.udl must not be listed as a file.
        QDir().mkpath(m_folder + QStringLiteral("/d.udl"));
        // The list should take .udl in any letter case and leave out other extensions and the .bak
        // copy.
        for (const char *name : {"b.udl", "A.udl", "c.UDL", "readme.txt", "a.udl.bak", "文章.udl"})
            Touch(m_folder + u'/' + QString::fromUtf8(name));
        TFrmConnEdit d;
        auto *DataLinkFile = Find<QComboBox>(&d, "DataLinkFile");
        QStringList items;
        for (int i = 0; i < DataLinkFile->count(); ++i)
            items << DataLinkFile->itemText(i);
        // Sorted without regard to case: "A.udl" comes before "b.udl", and the name in Chinese
        // characters comes last.
        QCOMPARE(items, (QStringList{QStringLiteral("A.udl"), QStringLiteral("b.udl"), QStringLiteral("c.UDL"),
                                     QStringLiteral("文章.udl")}));
        // Typing a name adds nothing to the list.
        DataLinkFile->setEditText(QStringLiteral("new.udl"));
        QTest::keyClick(DataLinkFile, Qt::Key_Return);
        // Still the four files: Return in the editable field inserts nothing.
        QCOMPARE(DataLinkFile->count(), 4);
    }

    void opens_data()
    {
        // current is what the dialog opens with; the other columns are what it must show: which
        // source is chosen and the text in each field.
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("fileChosen");
        QTest::addColumn<QString>("fileText");
        QTest::addColumn<QString>("stringText");
        // "/long/" (6 characters) + 300 + ".udl" (4) = 310 characters, so the "path cut at 260"
        // row expects the first 260.
        const QString longPath = QStringLiteral("/long/") + QString(300, u'x') + QStringLiteral(".udl");
        QTest::newRow("default string") << kDefault << false << "" << kDefault;
        QTest::newRow("empty") << "" << false << ""
                               << "";
        // Only a file directly in the data-link folder is shown by its bare name. Files below it,
        // a doubled slash, or other folders keep the full path.
        QTest::newRow("file in the folder") << "FILE NAME=%F/a.udl" << true << "a.udl"
                                            << "";
        QTest::newRow("file elsewhere") << "FILE NAME=/srv/links/a.udl" << true << "/srv/links/a.udl"
                                        << "";
        QTest::newRow("file below the folder") << "FILE NAME=%F/sub/a.udl" << true << "%F/sub/a.udl"
                                               << "";
        QTest::newRow("folder with a trailing slash twice") << "FILE NAME=%F//a.udl" << true << "%F//a.udl"
                                                            << "";
        // The prefix is matched with its letter case, so "File Name=" is treated as a plain
        // connection string.
        QTest::newRow("prefix in another case") << "File Name=%F/a.udl" << false << ""
                                                << "File Name=%F/a.udl";
        // The prefix alone still picks the file source, with an empty file field.
        QTest::newRow("prefix without a path") << "FILE NAME=" << true << ""
                                               << "";
        QTest::newRow("path cut at 260") << QStringLiteral("FILE NAME=") + longPath << true << longPath.left(260) << "";
        // A string with an unbalanced quote is shown as it is, in the string field.
        QTest::newRow("unbalanced quotes") << "Provider='Microsoft.Jet.OLEDB.4.0;Data Source=a" << false << ""
                                           << "Provider='Microsoft.Jet.OLEDB.4.0;Data Source=a";
    }

    void opens()
    {
        QFETCH(QString, current);
        QFETCH(bool, fileChosen);
        QFETCH(QString, fileText);
        QFETCH(QString, stringText);
        TFrmConnEdit d;
        ModalDialogAnswerer<TFrmConnEdit> answer({[&](TFrmConnEdit *shown) {
            // The dialog shown must be the object the test made, not a new one.
            QCOMPARE(shown, &d);
            QCOMPARE(Find<QRadioButton>(shown, "UseDataLinkFile")->isChecked(), fileChosen);
            QCOMPARE(Find<QRadioButton>(shown, "UseConnectionString")->isChecked(), !fileChosen);
            QCOMPARE(Find<QComboBox>(shown, "DataLinkFile")->currentText(), Expand(fileText, m_folder));
            QCOMPARE(Find<QLineEdit>(shown, "ConnectionString")->text(), Expand(stringText, m_folder));
            // Focus goes to the field of whichever source is chosen.
            QCOMPARE(shown->focusWidget(), fileChosen ? static_cast<QWidget *>(Find<QComboBox>(shown, "DataLinkFile"))
                                                      : Find<QLineEdit>(shown, "ConnectionString"));
            QCOMPARE(shown->size(), QSize(472, 185));
            QCOMPARE(shown->windowTitle(), QStringLiteral("数据连接配置..."));
        }});
        const QString text = Expand(current, m_folder);
        QCOMPARE(d.EditConnString(text), text); // closed without OK
    }

    void results_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<QString>("expected");
        const QString other = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=b.mdb");
        // Cancel and Escape return the original even after edits; OK returns what the chosen
        // source's field holds.
        QTest::newRow("OK unchanged") << kDefault << Moves(QStringLiteral("ok")) << kDefault;
        QTest::newRow("cancel") << kDefault << Moves(QStringLiteral("string:x|cancel")) << kDefault;
        QTest::newRow("escape") << kDefault << Moves(QStringLiteral("file|pick:b.udl|escape")) << kDefault;
        QTest::newRow("pick from the list")
            << kDefault << Moves(QStringLiteral("file|pick:b.udl|ok")) << "FILE NAME=%F/b.udl";
        // A typed path is used as typed, spaces and relative paths included, after the "FILE
        // NAME=" prefix.
        QTest::newRow("type a full path")
            << kDefault << Moves(QStringLiteral("file|type:/srv/x y.udl|ok")) << "FILE NAME=/srv/x y.udl";
        QTest::newRow("type a relative path")
            << kDefault << Moves(QStringLiteral("file|type:sub/x.udl|ok")) << "FILE NAME=sub/x.udl";
        // OK with the file source chosen and its field empty gives the empty text, not a prefix
        // with no path.
        QTest::newRow("file chosen, field empty") << kDefault << Moves(QStringLiteral("file|ok")) << "";
        QTest::newRow("edit the string") << kDefault << Moves(QStringLiteral("string:") + other + QStringLiteral("|ok"))
                                         << other;
        QTest::newRow("empty string") << kDefault << Moves(QStringLiteral("string:|ok")) << "";
        // The default button fills in the string field but does not switch the source. So the file
        // is kept until "conn" chooses the string.
        QTest::newRow("default while the file is chosen")
            << "FILE NAME=%F/b.udl" << Moves(QStringLiteral("default|ok")) << "FILE NAME=%F/b.udl";
        QTest::newRow("default, then the string")
            << "FILE NAME=%F/b.udl" << Moves(QStringLiteral("default|conn|ok")) << kDefault;
        // Text typed into the string field is ignored once the file source is chosen.
        QTest::newRow("string typed, file chosen")
            << kDefault << Moves(QStringLiteral("string:") + other + QStringLiteral("|file|pick:A.udl|ok"))
            << "FILE NAME=%F/A.udl";
        QTest::newRow("file in the folder kept")
            << "FILE NAME=%F/b.udl" << Moves(QStringLiteral("ok")) << "FILE NAME=%F/b.udl";
    }

    void results()
    {
        QFETCH(QString, current);
        QFETCH(QStringList, moves);
        QFETCH(QString, expected);
        // b.udl and A.udl must exist so that "pick:" finds them in the list.
        QDir().mkpath(m_folder);
        Touch(m_folder + QStringLiteral("/b.udl"));
        Touch(m_folder + QStringLiteral("/A.udl"));
        TFrmConnEdit d;
        ModalDialogAnswerer<TFrmConnEdit> answer({[&](TFrmConnEdit *shown) { Play(shown, moves); }});
        QCOMPARE(d.EditConnString(Expand(current, m_folder)), Expand(expected, m_folder));
    }

    void selectConnectionString_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<QString>("expected");
        // SelectConnectionString gives the empty text when nothing changed or the dialog was
        // cancelled.
        QTest::newRow("unchanged") << kDefault << Moves(QStringLiteral("ok")) << "";
        QTest::newRow("cancelled") << kDefault << Moves(QStringLiteral("string:x|cancel")) << "";
        // The comparison is exact: a change in letter case alone, or an added leading blank,
        // counts as a change and is returned.
        QTest::newRow("letter case only")
            << kDefault << Moves(QStringLiteral("string:") + kDefault.toLower() + QStringLiteral("|ok"))
            << kDefault.toLower();
        QTest::newRow("blanks added") << kDefault
                                      << Moves(QStringLiteral("string: ") + kDefault + QStringLiteral("|ok"))
                                      << QStringLiteral(" ") + kDefault;
        // Picking the file that is already set counts as no change. Emptying the file field also
        // gives the empty text.
        QTest::newRow("same file picked") << "FILE NAME=%F/b.udl" << Moves(QStringLiteral("pick:b.udl|ok")) << "";
        QTest::newRow("file emptied") << "FILE NAME=%F/b.udl" << Moves(QStringLiteral("type:|ok")) << "";
    }

    void selectConnectionString()
    {
        QFETCH(QString, current);
        QFETCH(QStringList, moves);
        QFETCH(QString, expected);
        QDir().mkpath(m_folder);
        Touch(m_folder + QStringLiteral("/b.udl"));
        ModalDialogAnswerer<TFrmConnEdit> answer({[&](TFrmConnEdit *shown) {
            // SelectConnectionString makes its dialog without an owner.
            QCOMPARE(shown->parent(), nullptr);
            QCOMPARE(shown->windowTitle(), QStringLiteral("数据连接配置..."));
            Play(shown, moves);
        }});
        QCOMPARE(SelectConnectionString(Expand(current, m_folder)), Expand(expected, m_folder));
    }

    void passwordsShownMasked_data()
    {
        QTest::addColumn<QString>("current");
        // For example, "a.mdb>b.mdb" replaces a.mdb with b.mdb in the shown text before OK.
        QTest::addColumn<QString>("edit"); // "" leaves the field as shown; "a>b" replaces a by b
        QTest::addColumn<QString>("expected");
        const QString secret =
            QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Password=geheim;pwd=zwei");
        // Sending the masked text back unchanged must restore the real passwords, here under both
        // Password and pwd.
        QTest::newRow("unchanged") << secret << "" << secret;
        QTest::newRow("other value edited")
            << secret << "a.mdb>b.mdb"
            << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=b.mdb;Password=geheim;pwd=zwei";
        // Replacing the mask with a new value makes that value the password; the other password
        // keeps its value.
        QTest::newRow("password typed anew")
            << secret << "Password=***>Password=neu"
            << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Password=neu;pwd=zwei";
        // The password is double-quoted and contains a semicolon, so unmasking must keep the
        // quoting.
        const QString server = QStringLiteral("Provider=PostgreSQL;Data Source=h;Port=5432;Initial Catalog=d;User ID=u;"
                                              "Password=\"ge;heim\";SSL Mode=require");
        QTest::newRow("server, unchanged") << server << "" << server;
        QTest::newRow("server, other value edited")
            << server << "Port=5432>Port=6543"
            << QString(server).replace(QStringLiteral("5432"), QStringLiteral("6543"));
        // The unbalanced quote makes the string unparseable; it must still come back unchanged.
        const QString unreadable = QStringLiteral("Provider='x;Password=geheim");
        QTest::newRow("unreadable, unchanged") << unreadable << "" << unreadable;
    }

    void passwordsShownMasked()
    {
        QFETCH(QString, current);
        QFETCH(QString, edit);
        QFETCH(QString, expected);
        TFrmConnEdit d;
        ModalDialogAnswerer<TFrmConnEdit> answer({[&](TFrmConnEdit *shown) {
            QString text = Find<QLineEdit>(shown, "ConnectionString")->text();
            // Checked for every row, the unparseable one included: neither secret value may appear
            // in the field.
            QVERIFY2(!text.contains(QStringLiteral("geheim")) && !text.contains(QStringLiteral("zwei")),
                     qPrintable(text));
            if (!edit.isEmpty())
                text.replace(edit.section(u'>', 0, 0), edit.section(u'>', 1));
            Find<QLineEdit>(shown, "ConnectionString")->setText(text);
            QTest::mouseClick(Find<QPushButton>(shown, "OkButton"), Qt::LeftButton);
        }});
        QCOMPARE(d.EditConnString(current), expected);
    }

    // The chosen source's field is the live one, whether the source was
    // clicked or ticked by a screen reader.
    void sourceRule_data()
    {
        QTest::addColumn<bool>("byScreenReader");
        QTest::newRow("click") << false;
        QTest::newRow("screen reader") << true;
    }
    // Switches to the file source, then to the string source, then back to the file, so each
    // change is checked in both directions.
    void sourceRule()
    {
        QFETCH(bool, byScreenReader);
        TFrmConnEdit d;
        ModalDialogAnswerer<TFrmConnEdit> answer({[byScreenReader](TFrmConnEdit *shown) {
            auto *DataLinkFile = Find<QComboBox>(shown, "DataLinkFile");
            auto *ConnectionString = Find<QLineEdit>(shown, "ConnectionString");
            // The expected colours come from the application palette for the combo box: Base for
            // the live field and Button for the disabled one.
            const QColor field = QApplication::palette(DataLinkFile).color(QPalette::Active, QPalette::Base);
            const QColor face = QApplication::palette(DataLinkFile).color(QPalette::Active, QPalette::Button);
            for (bool file : {true, false, true}) {
                QRadioButton *source = file ? Find<QRadioButton>(shown, "UseDataLinkFile")
                                            : Find<QRadioButton>(shown, "UseConnectionString");
                if (!byScreenReader)
                    ClickRadio(source);
                else if (!source->isChecked())
                    QVERIFY(AccessibleTree::DoAction(source, QAccessibleActionInterface::toggleAction()));
                QCOMPARE(DataLinkFile->isEnabled(), file);
                QCOMPARE(Find<QPushButton>(shown, "Browse")->isEnabled(), file);
                QCOMPARE(ConnectionString->isEnabled(), !file);
                QCOMPARE(Find<QPushButton>(shown, "Build")->isEnabled(), !file);
                QCOMPARE(DataLinkFile->palette().color(QPalette::Base), file ? field : face);
                QCOMPARE(ConnectionString->palette().color(QPalette::Base), file ? face : field);
                QCOMPARE(shown->focusWidget(), file ? static_cast<QWidget *>(DataLinkFile) : ConnectionString);
            }
        }});
        d.EditConnString(kDefault);
    }

    void browse_data()
    {
        QTest::addColumn<QString>("before");
        // No answer is queued for an empty value, so the scripted prompt returns the empty text,
        // as a cancelled dialog does.
        QTest::addColumn<QString>("chosen"); // empty: the prompt is cancelled
        QTest::addColumn<QString>("initialDir");
        QTest::addColumn<QString>("after");
        // The browser starts in the folder part of the current text, with its trailing slash kept.
        // A bare name gives no starting folder.
        QTest::newRow("from a full path") << "/srv/links/a.udl"
                                          << "/srv/other/b.udl"
                                          << "/srv/links/"
                                          << "/srv/other/b.udl";
        QTest::newRow("from a bare name") << "a.udl"
                                          << "/srv/other/b.udl"
                                          << ""
                                          << "/srv/other/b.udl";
        QTest::newRow("cancelled") << "/srv/links/a.udl"
                                   << ""
                                   << "/srv/links/"
                                   << "/srv/links/a.udl";
    }

    void browse()
    {
        QFETCH(QString, before);
        QFETCH(QString, chosen);
        QFETCH(QString, initialDir);
        QFETCH(QString, after);
        TScriptedPrompt prompt;
        if (!chosen.isEmpty())
            prompt.fileAnswers << chosen;
        TFrmConnEdit d;
        ModalDialogAnswerer<TFrmConnEdit> answer({[&](TFrmConnEdit *shown) {
            Find<QComboBox>(shown, "DataLinkFile")->setEditText(before);
            QTest::mouseClick(Find<QPushButton>(shown, "Browse"), Qt::LeftButton);
            QCOMPARE(prompt.fileRequests.size(), 1);
            QCOMPARE(prompt.fileRequests[0].owner, shown);
            QCOMPARE(prompt.fileRequests[0].initialDir, initialDir);
            // The filter is passed as a description and a pattern separated by "|".
            QCOMPARE(prompt.fileRequests[0].filter, QStringLiteral("数据连接文件(*.udl)|*.udl"));
            QCOMPARE(Find<QComboBox>(shown, "DataLinkFile")->currentText(), after);
        }});
        // A FILE NAME string opens with the file source chosen, so Browse is enabled.
        d.EditConnString(QStringLiteral("FILE NAME=x"));
    }

    void build_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("after");
        QTest::newRow("confirmed")
            << kDefault << true << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=other.mdb;Persist Security Info=False";
        QTest::newRow("from an empty field")
            << "" << true << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=other.mdb;Persist Security Info=False";
        // Cancelling the editor leaves the field as it was.
        QTest::newRow("cancelled") << kDefault << false << kDefault;
    }

    void build()
    {
        QFETCH(QString, before);
        QFETCH(bool, confirm);
        QFETCH(QString, after);
        TFrmConnEdit d;
        bool built = false;
        ModalDialogAnswerer<TFrmConnEdit> answer({[&](TFrmConnEdit *shown) {
            Find<QLineEdit>(shown, "ConnectionString")->setText(before);
            // The editor is modal too, so its answer must be queued before Build is clicked.
            ModalDialogAnswerer<TFrmDataLinkProperties> editorAnswer({[&](TFrmDataLinkProperties *editor) {
                built = true;
                // The editor starts from the field's text. An empty field starts it from a Jet
                // string with an empty Data Source.
                QCOMPARE(editor->BuiltConnectionString(),
                         before.isEmpty() ? QStringLiteral(
                             "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=;Persist Security Info=False")
                                          : before);
                Find<QLineEdit>(editor, "edDataSource")->setText(QStringLiteral("other.mdb"));
                QTest::mouseClick(confirm ? Find<QPushButton>(editor, "OkButton")
                                          : Find<QPushButton>(editor, "CancelButton"),
                                  Qt::LeftButton);
            }});
            QTest::mouseClick(Find<QPushButton>(shown, "Build"), Qt::LeftButton);
            QCOMPARE(Find<QLineEdit>(shown, "ConnectionString")->text(), after);
        }});
        d.EditConnString(kDefault);
        // Proves the editor actually appeared; otherwise its checks would never have run.
        QVERIFY(built);
    }

    // A password typed on the editor's server page comes back masked in the
    // field, and whole in the dialog's result.
    void buildServerString()
    {
        TFrmConnEdit d;
        ModalDialogAnswerer<TFrmConnEdit> answer({[&](TFrmConnEdit *shown) {
            ModalDialogAnswerer<TFrmDataLinkProperties> editorAnswer({[&](TFrmDataLinkProperties *editor) {
                Find<QComboBox>(editor, "cbKind")
                    ->setCurrentIndex(Find<QComboBox>(editor, "cbKind")->findText(QStringLiteral("PostgreSQL 服务器")));
                Find<QLineEdit>(editor, "edHost")->setText(QStringLiteral("db.example"));
                Find<QLineEdit>(editor, "edDatabase")->setText(QStringLiteral("文章"));
                Find<QLineEdit>(editor, "edUserName")->setText(QStringLiteral("anna"));
                // The password has a semicolon and a quote, so the result must quote it; Port and
                // SSL Mode come from the editor's defaults.
                QTest::keyClicks(Find<QLineEdit>(editor, "edPassword"), QStringLiteral("geheim;'"));
                QTest::mouseClick(Find<QPushButton>(editor, "OkButton"), Qt::LeftButton);
            }});
            QTest::mouseClick(Find<QPushButton>(shown, "Build"), Qt::LeftButton);
            QCOMPARE(Find<QLineEdit>(shown, "ConnectionString")->text(),
                     QStringLiteral("Provider=PostgreSQL;Data Source=db.example;Port=5432;Initial Catalog=文章;"
                                    "User ID=anna;Password=***;SSL Mode=prefer"));
            QTest::mouseClick(Find<QPushButton>(shown, "OkButton"), Qt::LeftButton);
        }});
        QCOMPARE(d.EditConnString(kDefault),
                 QStringLiteral("Provider=PostgreSQL;Data Source=db.example;Port=5432;Initial Catalog=文章;"
                                "User ID=anna;Password=\"geheim;'\";SSL Mode=prefer"));
    }

    void help()
    {
        TScriptedPrompt prompt;
        TFrmConnEdit d;
        QCOMPARE(TFrmConnEdit::HelpContext, 27270);
        ModalDialogAnswerer<TFrmConnEdit> answer({[&](TFrmConnEdit *shown) {
            QTest::mouseClick(Find<QPushButton>(shown, "HelpButton"), Qt::LeftButton);
            // Help must not close the dialog.
            QVERIFY(shown->isVisible());
        }});
        d.EditConnString(kDefault);
        QCOMPARE(prompt.messages.size(), 1);
        // The help message is owned by the dialog itself, which the scripted prompt records.
        QCOMPARE(prompt.messages[0].owner, &d);
        QCOMPARE(prompt.messages[0].caption, QStringLiteral("提示"));
        QVERIFY(prompt.messages[0].text.contains(QStringLiteral("数据连接文件")));
    }

private:
    // Kept behind a pointer so init can replace it, which removes the previous test's folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The data-link folder under the current XDG_DATA_HOME, which %F stands for in the data rows.
    QString m_folder;
};

QTEST_MAIN(TestConnEdit)
#include "test_conn_edit.moc"
