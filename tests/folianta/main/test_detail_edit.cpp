/*
 * Tests the article detail dialog on its own, without the main window. Each case opens a data
 * module on the test database and puts its book dataset into edit or insert state, as EditBook
 * does. It then shows the dialog over that record and checks the layout, the rule that enables OK,
 * field lengths, text import, find presets and the saved window state. The dialog edits the
 * dataset's current record directly, so checks read the fields back through field() and post or
 * cancel on the dataset themselves. AppError messages raised during a case are caught by the
 * application exception hook and collected in m_errors.
 */
#include "AccessibleTree.h"
#include "ArticleWindowTest.h"
#include "Find.h"
#include "TestBackend.h"
#include "TypeText.h"

#include "folianta/main/TFrmFoliantaDetailEdit.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"
#include "platform/dbui/TDBDateEdit.h"
#include "platform/dbui/TDBEdit.h"
#include "platform/dbui/TDBMemo.h"
#include "platform/error/AppError.h"
#include "platform/ui/TApplicationEvents.h"
#include "platform/ui/TEditAction.h"
#include "platform/ui/TFindDialog.h"
#include "platform/ui/TMenuItem.h"
#include "platform/ui/TPopupMenu.h"
#include "platform/ui/TSearchFind.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

void selectInMemo(TDBMemo *memo, int start, int end)
{
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
}

} // namespace

class TestDetailEdit : public ArticleWindowTest
{
    Q_OBJECT

    std::unique_ptr<TdmFolianta> m_dm;
    // Messages of the AppError exceptions reported through TApplicationEvents during the current
    // case; init clears it.
    QStringList m_errors;

    // The data module on the test database with category 0 listed.
    void connect()
    {
        // Replaces any earlier data module, so a second call rereads the list from the database.
        m_dm = std::make_unique<TdmFolianta>(nullptr);
        if (!m_dm->ConnectSaved())
            qFatal("cannot connect to the test database");
        m_dm->OpenBookList(QStringLiteral("0"));
    }

    // The dialog over the current record, as EditBook shows it.
    std::unique_ptr<TFrmFoliantaDetailEdit> open()
    {
        // The dialog binds to the data module's current record. qFatal stops the run if the dialog
        // never becomes active, since key clicks would go elsewhere.
        auto dialog = std::make_unique<TFrmFoliantaDetailEdit>(nullptr, m_dm.get());
        dialog->show();
        if (!QTest::qWaitForWindowActive(dialog.get()))
            qFatal("dialog not active");
        return dialog;
    }

    // A new article as EditBook prepares it.
    std::unique_ptr<TFrmFoliantaDetailEdit> openNew()
    {
        // Appends a record and fills in the date, id, order and category 0, leaving the title,
        // author and text empty for the case to type.
        TADODataSet *books = m_dm->Books();
        books->Append();
        books->FieldByName(QStringLiteral("BOOK_DATE")).SetAsDate(QDate::currentDate());
        books->FieldByName(QStringLiteral("BOOK_ID")).SetAsString(m_dm->NextId(IdKind::Book));
        books->FieldByName(QStringLiteral("BOOK_ORDER")).SetAsString(m_dm->NextId(IdKind::Book));
        books->FieldByName(QStringLiteral("BOOK_GROUP")).SetAsString(QStringLiteral("0"));
        return open();
    }

    std::unique_ptr<TFrmFoliantaDetailEdit> openStored(const QString &title, const QString &memo)
    {
        // Stores an article with id 7, author Ann and category 0, with the title and text bound as
        // parameters. It then reconnects, because the list was read before the insert, and puts
        // that record in edit state.
        QueryDatabase(m_db, QStringLiteral("INSERT INTO TMYBOOK VALUES (7, ?, 'Ann', '2024-03-05', ?, 7, 0)"),
                      {title, memo});
        connect();
        m_dm->Books()->Edit();
        return open();
    }

    QString field(const char *name) { return m_dm->Books()->FieldByName(QString::fromLatin1(name)).AsString(); }

    // Writes bytes to a fixture file and returns its path; a failed or short write ends the run.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_fixture->path(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void init()
    {
        SetUpCase();
        m_errors.clear();
        // Rethrows the reported exception to read an AppError's message, so a case can check what
        // a failed command reported.
        TApplicationEvents::SetOnException([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const AppError &error) {
                m_errors << error.message();
            }
        });
        connect();
    }

    void cleanup()
    {
        // The hook captures this, so it is removed before the data module and the case's database
        // go away.
        TApplicationEvents::SetOnException(nullptr);
        m_dm.reset();
        TearDownCase();
    }

    void looksAsDesigned()
    {
        // The geometry, default button, wrapping and focus order are checked against fixed values
        // from the dialog's design.
        auto d = openStored(QStringLiteral("标题"), QStringLiteral("正文"));
        auto *dbeDate = Find<TDBDateEdit>(d.get(), "dbeDate");
        auto *dbeTitle = Find<TDBEdit>(d.get(), "dbeTitle");
        auto *dbeMemo = Find<TDBMemo>(d.get(), "dbeMemo");
        QCOMPARE(d->windowTitle(), QStringLiteral("文章明细编辑"));
        QCOMPARE(d->size(), QSize(610, 485));
        QCOMPARE(Find<QWidget>(d.get(), "Panel2")->height(), 41);
        QCOMPARE(Find<QWidget>(d.get(), "Panel1")->height(), 58);
        QCOMPARE(dbeDate->width(), 168);
        QCOMPARE(dbeDate->geometry().right(), dbeTitle->geometry().right());
        QVERIFY(Find<QPushButton>(d.get(), "btnOk")->isDefault());
        QCOMPARE(dbeMemo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(dbeMemo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Focus order: title, author, date, text, OK, Cancel.
        QCOMPARE(QApplication::focusWidget(), dbeTitle);
        QList<QWidget *> order;
        // Five Tab presses from the title visit the other five controls in turn.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        QCOMPARE(order,
                 (QList<QWidget *>{Find<TDBEdit>(d.get(), "dbeAutor"), dbeDate, dbeMemo,
                                   Find<QPushButton>(d.get(), "btnOk"), Find<QPushButton>(d.get(), "btnCancel")}));
        // The context menu of the text, in its order.
        QStringList items;
        // Separators become -, and any shortcut text after a tab is cut off, so only the captions
        // are compared.
        for (QAction *a : Find<TPopupMenu>(d.get(), "pmBookEdit")->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text().section(u'\t', 0, 0));
        QCOMPARE(items, (QStringList{QStringLiteral("复制(&C)"), QStringLiteral("剪切(&T)"), QStringLiteral("删除(&D)"),
                                     QStringLiteral("粘贴(&P)"), QStringLiteral("-"), QStringLiteral("内容查找(&F)"),
                                     QStringLiteral("导入文本内容(&I)"), QStringLiteral("-"),
                                     QStringLiteral("选择所有(&A)"), QStringLiteral("取消(&U)")}));
        QCOMPARE(TPopupMenu::MenuOf(dbeMemo), Find<TPopupMenu>(d.get(), "pmBookEdit"));
        QCOMPARE(Find<TMenuItem>(d.get(), "miImport")->ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_I));
        QVERIFY(Find<TAction>(d.get(), "EditImport")->ShortCut().isEmpty());
        QVERIFY(Find<TAction>(d.get(), "EditDelete")->ShortCut().isEmpty());
        // Named for screen readers: the fields after their labels, the text
        // as the reading pane.
        QCOMPARE(AccessibleTree::Name(dbeTitle), QStringLiteral("标题(T):"));
        QCOMPARE(AccessibleTree::Name(dbeMemo), QStringLiteral("文章内容"));
    }

    // OK is on only when the title and the text both hold something besides blanks, tabs and line
    // breaks; blanks around real content do not matter.
    void okRuleOnOpening_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<bool>("ok");
        QTest::newRow("both empty") << QString() << QString() << false;
        QTest::newRow("no text") << QStringLiteral("标题") << QString() << false;
        QTest::newRow("no title") << QString() << QStringLiteral("正文") << false;
        QTest::newRow("title of blanks") << QStringLiteral(" \t ") << QStringLiteral("正文") << false;
        QTest::newRow("text of line breaks") << QStringLiteral("标题") << QStringLiteral("\r\n \r\n\t") << false;
        QTest::newRow("both present") << QStringLiteral("标题") << QStringLiteral("正文") << true;
        QTest::newRow("blanks around") << QStringLiteral(" 标题 ") << QStringLiteral("\r\n正文\r\n") << true;
    }

    void okRuleOnOpening()
    {
        QFETCH(QString, title);
        QFETCH(QString, memo);
        QFETCH(bool, ok);
        // The fields show the stored values unchanged, blanks included, and OK follows the rule
        // right on opening.
        auto d = openStored(title, memo);
        QCOMPARE(Find<TDBEdit>(d.get(), "dbeTitle")->text(), title);
        QCOMPARE(Find<TDBMemo>(d.get(), "dbeMemo")->Text(), memo);
        QCOMPARE(Find<QPushButton>(d.get(), "btnOk")->isEnabled(), ok);
    }

    void okRuleFollowsEveryChange()
    {
        // A new record starts with an empty title and text, so OK is off.
        auto d = openNew();
        auto *btnOk = Find<QPushButton>(d.get(), "btnOk");
        auto *dbeTitle = Find<TDBEdit>(d.get(), "dbeTitle");
        auto *dbeMemo = Find<TDBMemo>(d.get(), "dbeMemo");
        QVERIFY(!btnOk->isEnabled());
        TypeText(dbeTitle, QStringLiteral("   "));
        QTest::keyClick(dbeTitle, Qt::Key_Return); // a disabled OK is not pressed
        QVERIFY(d->isVisible());
        // Return in the memo adds a line break, stored as CRLF, so the text becomes two blanks and
        // a break before the typed words.
        TypeText(dbeMemo, QStringLiteral("  "));
        QTest::keyClick(dbeMemo, Qt::Key_Return);
        QVERIFY(!btnOk->isEnabled());
        TypeText(dbeMemo, QStringLiteral("正文"));
        QVERIFY(!btnOk->isEnabled());
        TypeText(dbeTitle, QStringLiteral("标题"));
        QVERIFY(btnOk->isEnabled());
        // Typed text is stored as typed, leading blanks kept.
        QCOMPARE(field("BOOK_NAME"), QStringLiteral("   标题"));
        QCOMPARE(field("BOOK_MEMO"), QStringLiteral("  \r\n正文"));

        // Cut and paste through the dialog's commands and keys.
        dbeTitle->selectAll();
        // Cutting the whole title empties it and turns OK off; pasting it back turns OK on again.
        QTest::keyClick(dbeTitle, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("   标题"));
        QVERIFY(!btnOk->isEnabled());
        QTest::keyClick(dbeTitle, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(btnOk->isEnabled());
        QCOMPARE(field("BOOK_NAME"), QStringLiteral("   标题"));
        dbeMemo->setFocus();
        dbeMemo->selectAll();
        // EditDelete removes the selected text. Ctrl+Z then undoes it like any edit and brings OK
        // back.
        Find<TAction>(d.get(), "EditDelete")->Execute();
        QVERIFY(!btnOk->isEnabled());
        QCOMPARE(field("BOOK_MEMO"), QString());
        QTest::keyClick(dbeMemo, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(btnOk->isEnabled());

        // Enter in a single-line field presses OK; nothing is stored by the
        // dialog itself.
        QTest::keyClick(Find<TDBEdit>(d.get(), "dbeAutor"), Qt::Key_Return);
        // Accepting leaves the record in insert state, because posting is the caller's job. It is
        // done here by hand, and the reread list holds the article once.
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(m_dm->Books()->State(), TDataSetState::dsInsert);
        m_dm->Books()->Post();
        m_dm->OpenBookList(QStringLiteral("0"));
        QCOMPARE(m_dm->Books()->RecordCount(), 1);
        QCOMPARE(field("BOOK_NAME"), QStringLiteral("   标题"));
    }

    // A screen reader sets each field's text through the accessibility
    // interface (AT-SPI's SetTextContents): the record takes it as typed.
    void fieldsTakeTextSetByScreenReader()
    {
        auto d = openNew();
        const QList<std::pair<const char *, QString>> values = {{"dbeTitle", QStringLiteral("标题")},
                                                                {"dbeAutor", QStringLiteral("作者")},
                                                                {"dbeDate", QStringLiteral("2024-03-05")},
                                                                {"dbeMemo", QStringLiteral("正文")}};
        for (const auto &[name, value] : values) {
            // Replacing the whole current text through the accessible interface, as a screen
            // reader does, must reach the record. Each field must expose editable text for this.
            QAccessibleInterface *node = AccessibleTree::Of(d->findChild<QWidget *>(QString::fromLatin1(name)));
            QVERIFY2(node && node->editableTextInterface() && node->textInterface(), name);
            node->editableTextInterface()->replaceText(0, node->textInterface()->characterCount(), value);
            QCOMPARE(node->text(QAccessible::Value), value);
        }
        // A title and text set this way are enough to turn OK on, and the date text 2024-03-05 is
        // stored as that date.
        QVERIFY(Find<QPushButton>(d.get(), "btnOk")->isEnabled());
        m_dm->Books()->Post();
        m_dm->OpenBookList(QStringLiteral("0"));
        QCOMPARE(m_dm->Books()->RecordCount(), 1);
        QCOMPARE(field("BOOK_NAME"), QStringLiteral("标题"));
        QCOMPARE(field("BOOK_AUTOR"), QStringLiteral("作者"));
        QCOMPARE(m_dm->Books()->FieldByName(QStringLiteral("BOOK_DATE")).AsDate(), QDate(2024, 3, 5));
        QCOMPARE(field("BOOK_MEMO"), QStringLiteral("正文"));
    }

    void resetRecordAppliesTheRule()
    {
        auto d = openStored(QStringLiteral("原题"), QStringLiteral("原文"));
        auto *btnOk = Find<QPushButton>(d.get(), "btnOk");
        auto *dbeTitle = Find<TDBEdit>(d.get(), "dbeTitle");
        QVERIFY(btnOk->isEnabled());
        dbeTitle->selectAll();
        QTest::keyClick(dbeTitle, Qt::Key_Delete);
        QVERIFY(!btnOk->isEnabled());
        // Cancel on the dataset brings back the stored values, and the dialog rechecks OK against
        // them.
        m_dm->Books()->Cancel();
        QCOMPARE(dbeTitle->text(), QStringLiteral("原题"));
        QVERIFY(btnOk->isEnabled());
        // The close box says Cancel.
        d->close();
        QCOMPARE(d->result(), int(QDialog::Rejected));
    }

    void fieldLengthsFromTheColumns()
    {
        // The maximum lengths 100 and 50 come from the column sizes; one character more is typed
        // into each field and dropped.
        auto d = openNew();
        QCOMPARE(Find<TDBEdit>(d.get(), "dbeTitle")->maxLength(), 100);
        QCOMPARE(Find<TDBEdit>(d.get(), "dbeAutor")->maxLength(), 50);
        TypeText(Find<TDBEdit>(d.get(), "dbeTitle"), QString(101, QChar(u'题')));
        TypeText(Find<TDBEdit>(d.get(), "dbeAutor"), QString(51, QChar(u'者')));
        TypeText(Find<TDBMemo>(d.get(), "dbeMemo"), QStringLiteral("正文"));
        QCOMPARE(field("BOOK_NAME"), QString(100, QChar(u'题')));
        QCOMPARE(field("BOOK_AUTOR"), QString(50, QChar(u'者')));
    }

    void importReplacesTheText()
    {
        auto d = openStored(QStringLiteral("标题"), QStringLiteral("旧的正文"));
        auto *dbeMemo = Find<TDBMemo>(d.get(), "dbeMemo");
        auto *btnOk = Find<QPushButton>(d.get(), "btnOk");
        dbeMemo->setFocus();
        // A file with LF breaks is stored with CRLF breaks, while the widget shows plain line
        // breaks.
        const QString lfFile = file(QStringLiteral("unix.txt"), QByteArray("第一行\n第二行\n"));
        m_prompt->fileAnswers << lfFile;
        QTest::keyClick(dbeMemo, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(m_prompt->fileRequests.size(), 1);
        const TScriptedPrompt::FileRequest &asked = m_prompt->fileRequests[0];
        // The file prompt is owned by the dialog and offers text files first, then all files.
        QCOMPARE(asked.owner, d.get());
        QCOMPARE(asked.title, QStringLiteral("导入文本内容"));
        QCOMPARE(asked.filter, QStringLiteral("文本文件(*.TXT)|*.TXT|所有文件(*.*)|*.*"));
        QCOMPARE(asked.defaultExt, QStringLiteral("TXT"));
        QCOMPARE(field("BOOK_MEMO"), QStringLiteral("第一行\r\n第二行\r\n"));
        QCOMPARE(dbeMemo->toPlainText(), QStringLiteral("第一行\n第二行\n"));

        // Undone like any edit; done again from the context menu.
        QTest::keyClick(dbeMemo, Qt::Key_Z, Qt::ControlModifier);
        // Ctrl+Z undoes the whole import in one step, back to the stored text.
        QCOMPARE(field("BOOK_MEMO"), QStringLiteral("旧的正文"));
        m_prompt->fileAnswers << file(QStringLiteral("dos.txt"), QByteArray("甲\r\n乙"));
        // The menu item runs the same import, and a file that already has CRLF breaks is stored as
        // it is.
        QVERIFY(Find<TMenuItem>(d.get(), "miImport")->Execute());
        QCOMPARE(field("BOOK_MEMO"), QStringLiteral("甲\r\n乙"));

        // Cancelling the file dialog changes nothing.
        QTest::keyClick(dbeMemo, Qt::Key_I, Qt::ControlModifier);
        // The third request has no queued file and acts as a cancelled file dialog, so the text is
        // unchanged.
        QCOMPARE(m_prompt->fileRequests.size(), 3);
        QCOMPARE(field("BOOK_MEMO"), QStringLiteral("甲\r\n乙"));

        // A file that cannot be read ends the command; the text stays.
        m_prompt->fileAnswers << m_fixture->path(QStringLiteral("missing.txt"));
        QTest::keyClick(dbeMemo, Qt::Key_I, Qt::ControlModifier);
        // The missing file is reported once through the exception hook, with its name in the
        // message.
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors[0].contains(QStringLiteral("missing.txt")));
        QCOMPARE(field("BOOK_MEMO"), QStringLiteral("甲\r\n乙"));

        // An empty file empties the text, and OK goes off.
        QVERIFY(btnOk->isEnabled());
        m_prompt->fileAnswers << file(QStringLiteral("empty.txt"), QByteArray());
        QTest::keyClick(dbeMemo, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(field("BOOK_MEMO"), QString());
        QVERIFY(!btnOk->isEnabled());

        // Cancel gives the stored text back.
        m_dm->Books()->Cancel();
        QCOMPARE(dbeMemo->Text(), QStringLiteral("旧的正文"));
        QVERIFY(btnOk->isEnabled());
    }

    void importKeyActsOnlyInTheText()
    {
        auto d = openNew();
        for (QWidget *w : {static_cast<QWidget *>(Find<TDBEdit>(d.get(), "dbeTitle")),
                           static_cast<QWidget *>(Find<TDBEdit>(d.get(), "dbeAutor")),
                           static_cast<QWidget *>(Find<TDBDateEdit>(d.get(), "dbeDate")),
                           static_cast<QWidget *>(Find<QPushButton>(d.get(), "btnOk"))}) {
            w->setFocus();
            QTest::keyClick(w, Qt::Key_I, Qt::ControlModifier);
        }
        QCOMPARE(m_prompt->fileRequests.size(), 0);
        QCOMPARE(field("BOOK_NAME"), QString());
        Find<TDBMemo>(d.get(), "dbeMemo")->setFocus();
        QTest::keyClick(Find<TDBMemo>(d.get(), "dbeMemo"), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(m_prompt->fileRequests.size(), 1);
    }

    void windowStateSurvivesRestart_data()
    {
        QTest::addColumn<int>("closedAs"); // Qt::WindowState
        QTest::addColumn<QString>("stored");
        QTest::newRow("maximised") << int(Qt::WindowMaximized) << QStringLiteral("1");
        QTest::newRow("normal") << int(Qt::WindowNoState) << QStringLiteral("0");
        QTest::newRow("minimised from maximised")
            << int(Qt::WindowMaximized | Qt::WindowMinimized) << QStringLiteral("0");
    }

    void windowStateSurvivesRestart()
    {
        QFETCH(int, closedAs);
        QFETCH(QString, stored);
        // The opposite value is written first, so the expected value can only come from the
        // dialog.
        m_dm->WriteDetailState(stored == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));
        {
            auto d = openNew();
            // The dialog is given the state and then destroyed at the end of the block, by which
            // time the state must be written.
            d->setWindowState(Qt::WindowStates(closedAs));
        }
        // Maximised stores 1; both normal and minimised from maximised store 0.
        QCOMPARE(m_dm->ReadDetailState(), stored);
        // A restart: a new data module on the same settings.
        m_dm.reset();
        // A new data module reads the stored state, and the next dialog opens maximised only when
        // 1 was stored.
        connect();
        auto d = openNew();
        QCOMPARE(d->isMaximized(), stored == QLatin1String("1"));
    }

    void findPresetFromTheText()
    {
        // The memo holds alpha, a blank, beta, a blank, two CRLF breaks, a blank, then gamma beta.
        // In the title, beta starts at index 3, after two characters and a blank.
        auto d = openStored(QStringLiteral("标题 beta"), QStringLiteral("alpha beta \r\n\r\n gamma beta"));
        auto *dbeMemo = Find<TDBMemo>(d.get(), "dbeMemo");
        auto *dbeTitle = Find<TDBEdit>(d.get(), "dbeTitle");
        TFindDialog *find = Find<TSearchFind>(d.get(), "SearchFind")->FindDialog();
        QCOMPARE(find->FindText(), QString());

        // A word with a blank on each side is preset as it is.
        dbeMemo->setFocus();
        // Positions 5 to 11 select the blank, beta and the blank after it.
        selectInMemo(dbeMemo, 5, 11);
        QTest::keyClick(dbeMemo, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(find->isVisible());
        QCOMPARE(find->FindText(), QStringLiteral(" beta "));
        QCOMPARE(find->Target(), dbeMemo);
        find->hide();

        // Blanks and line breaks only: the last search text stays.
        d->activateWindow();
        // The find dialog took activation, so the detail dialog is made active again before the
        // next key goes to it.
        QTRY_VERIFY(d->isActiveWindow());
        dbeMemo->setFocus();
        // Positions 10 to 14 cover a blank, two line breaks and another blank; SelText gives the
        // breaks back as CRLF.
        selectInMemo(dbeMemo, 10, 14);
        QCOMPARE(dbeMemo->SelText(), QStringLiteral(" \r\n\r\n "));
        QTest::keyClick(dbeMemo, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(find->FindText(), QStringLiteral(" beta "));
        find->hide();

        // From the title: preset from the text's selection, search in the title.
        d->activateWindow();
        QTRY_VERIFY(d->isActiveWindow());
        // The memo selection stays while focus moves to the title. The preset comes from that
        // selection, but the search runs in the title.
        selectInMemo(dbeMemo, 0, 5);
        dbeTitle->setFocus();
        dbeTitle->setCursorPosition(0);
        QTest::keyClick(dbeTitle, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(find->FindText(), QStringLiteral("alpha"));
        QCOMPARE(find->Target(), dbeTitle);
        find->SetFindText(QStringLiteral("beta"));
        // FindNext from position 0 finds beta at index 3 in the title and selects it.
        QVERIFY(find->FindNext());
        QCOMPARE(dbeTitle->selectionStart(), 3);
        QCOMPARE(dbeTitle->selectedText(), QStringLiteral("beta"));
    }
};

// QTEST_MAIN creates the application object and runs the TestDetailEdit cases.
QTEST_MAIN(TestDetailEdit)
#include "test_detail_edit.moc"
