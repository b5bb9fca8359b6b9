/*
 * Drives the data-aware controls (TDBEdit, TDBDateEdit, TDBMemo, and TDBGrid over TDBGridModel)
 * against a TADODataSet through one TDataSource. Before each test, init rebuilds a SQLite file
 * from the schema plus two seeded articles and connects to it. It then opens the articles ordered
 * by BOOK_ID and shows a Form bound to them; cleanup tears these down in reverse. Tests type
 * through simulated key events. They read unposted values from the dataset with field() and posted
 * values straight from the file with stored(). Together they cover following the current record,
 * write-through while editing, cancel, ignored input while browsing, column sizes, null dates,
 * memo line breaks, and grid rows that follow inserts and deletes.
 */
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TDataSource.h"
#include "platform/dbui/TDBDateEdit.h"
#include "platform/dbui/TDBEdit.h"
#include "platform/dbui/TDBGrid.h"
#include "platform/dbui/TDBGridModel.h"
#include "platform/dbui/TDBMemo.h"
#include "tests/platform/db/SqliteFile.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCalendarWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace {

// Two articles: a complete one and one with every optional column null.
const QString kSeed = QStringLiteral(
    "INSERT INTO TMYBOOK VALUES (0, 'First', 'Ann', '2024-03-05', 'line one' || char(13, 10) || 'line two', 0, 0),"
    " (1, 'Second', NULL, NULL, NULL, 1, 0);");

// Sends one Click per QChar, carrying the character as event text with Key_unknown. Characters
// that have no key code, such as Chinese, still arrive as typed text.
void typeText(QWidget *target, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A window with every data-aware control on the article list, and a second
// title control that shows what the first one writes.
struct Form : QWidget {
    // Each control is a child of the Form, so destroying the Form deletes them all.
    TDBEdit *title = new TDBEdit(QStringLiteral("title"), this);
    TDBEdit *titleMirror = new TDBEdit(QStringLiteral("titleMirror"), this);
    TDBEdit *author = new TDBEdit(QStringLiteral("author"), this);
    TDBDateEdit *date = new TDBDateEdit(QStringLiteral("date"), this);
    TDBMemo *memo = new TDBMemo(QStringLiteral("memo"), this);

    // titleMirror binds "book_name" in lower case while title binds "BOOK_NAME". The tests expect
    // both to show the same field, so field names here are matched regardless of case.
    explicit Form(TDataSource *source)
    {
        auto *layout = new QVBoxLayout(this);
        for (QWidget *w : {static_cast<QWidget *>(title), static_cast<QWidget *>(titleMirror),
                           static_cast<QWidget *>(author), static_cast<QWidget *>(date), static_cast<QWidget *>(memo)})
            layout->addWidget(w);
        title->SetDataSource(source, QStringLiteral("BOOK_NAME"));
        titleMirror->SetDataSource(source, QStringLiteral("book_name"));
        author->SetDataSource(source, QStringLiteral("BOOK_AUTOR"));
        date->SetDataSource(source, QStringLiteral("BOOK_DATE"));
        memo->SetDataSource(source, QStringLiteral("BOOK_MEMO"));
    }
};

} // namespace

class TestDbControls : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_db;
    std::unique_ptr<TADOConnection> m_connection;
    std::unique_ptr<TADODataSet> m_books;
    std::unique_ptr<TDataSource> m_source;
    std::unique_ptr<Form> m_form;

    // Reads the database file directly, so only posted changes are visible. It returns the first
    // result row, and a null column comes back as the text "NULL".
    QString stored(const QString &column, int id)
    {
        return SqliteFile::Rows(m_db, QStringLiteral("SELECT %1 FROM TMYBOOK WHERE BOOK_ID=%2").arg(column).arg(id))
            .value(0);
    }
    // The dataset's current record, including edits not yet posted.
    QString field(const char *name) { return m_books->FieldByName(QString::fromLatin1(name)).AsString(); }

private slots:
    void init()
    {
        // The same path is reused by every test. Removing it first means each test starts from
        // exactly the two seeded rows.
        m_db = m_dir.filePath(QStringLiteral("controls.mdb"));
        QFile::remove(m_db);
        QVERIFY(SqliteFile::Exec(m_db, SqliteFile::Schema() + kSeed));
        m_connection = std::make_unique<TADOConnection>();
        m_connection->SetConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(m_db));
        m_connection->SetConnected(true);
        m_books = std::make_unique<TADODataSet>();
        m_books->SetConnection(m_connection.get());
        m_books->SetCommandText(QStringLiteral("SELECT * FROM TMYBOOK ORDER BY BOOK_ID"));
        m_books->Open();
        m_source = std::make_unique<TDataSource>();
        m_source->SetDataSet(m_books.get());
        m_form = std::make_unique<Form>(m_source.get());
        m_form->show();
        // Waiting for an active window lets focus and key events reach the controls.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    void cleanup()
    {
        // The form goes first, so the controls are destroyed while the source and dataset they are
        // bound to still exist.
        m_form.reset();
        m_source.reset();
        m_books.reset();
        m_connection.reset();
    }

    void controlsFollowTheRecord()
    {
        Form &f = *m_form;
        QCOMPARE(f.title->text(), QStringLiteral("First"));
        QCOMPARE(f.author->text(), QStringLiteral("Ann"));
        QCOMPARE(f.date->text(), QStringLiteral("2024-03-05"));
        QCOMPARE(f.memo->toPlainText(), QStringLiteral("line one\nline two"));
        // The memo shows line breaks as "\n", while Text() gives the field's CR LF form back.
        QCOMPARE(f.memo->Text(), QStringLiteral("line one\r\nline two"));
        // The declared sizes of VARCHAR(100) and NVARCHAR(40).
        QCOMPARE(f.title->maxLength(), 100);
        QCOMPARE(f.author->maxLength(), 40);

        // The second record has null author, date and memo, which every control shows as empty
        // text.
        m_books->Next();
        QCOMPARE(f.title->text(), QStringLiteral("Second"));
        QCOMPARE(f.author->text(), QString());
        QCOMPARE(f.date->text(), QString());
        QCOMPARE(f.memo->toPlainText(), QString());

        // Once the dataset is closed, the controls show nothing.
        m_books->Close();
        QCOMPARE(f.title->text(), QString());
        QCOMPARE(f.memo->toPlainText(), QString());
    }

    void typingWritesThroughWithoutResettingTheControl()
    {
        Form &f = *m_form;
        // Without Edit, typed input is discarded, as changesOutsideEditingAreNotKept checks.
        m_books->Edit();
        f.title->setFocus();
        // Inserting one character at position 2 leaves the cursor at 3. The write to the field
        // must not reload this control's text and move the cursor.
        f.title->setCursorPosition(2);
        typeText(f.title, QStringLiteral("墨"));
        QCOMPARE(field("BOOK_NAME"), QStringLiteral("Fi墨rst"));
        // The control that typed keeps its cursor; the other one follows.
        QCOMPARE(f.title->cursorPosition(), 3);
        QCOMPARE(f.titleMirror->text(), QStringLiteral("Fi墨rst"));
        QTest::keyClick(f.title, Qt::Key_Backspace);
        QCOMPARE(field("BOOK_NAME"), QStringLiteral("First"));
        // Ctrl+Z undoes the backspace, bringing 墨 back, and the field follows.
        QTest::keyClick(f.title, Qt::Key_Z, Qt::ControlModifier); // undo is a change too
        QCOMPARE(field("BOOK_NAME"), QStringLiteral("Fi墨rst"));

        f.memo->setFocus();
        QTextCursor cursor = f.memo->textCursor();
        cursor.setPosition(4); // "line| one"
        f.memo->setTextCursor(cursor);
        QTest::keyClick(f.memo, Qt::Key_Return);
        typeText(f.memo, QStringLiteral("x"));
        // Return splits the paragraph, and the field receives the break as CR LF. The cursor then
        // sits at 6: four characters of "line", one for the break, one for "x".
        QCOMPARE(field("BOOK_MEMO"), QStringLiteral("line\r\nx one\r\nline two"));
        QCOMPARE(f.memo->textCursor().position(), 6);
        QVERIFY(f.memo->document()->isUndoAvailable());

        // Post writes the record to the file, which stored() then reads back.
        m_books->Post();
        QCOMPARE(stored(QStringLiteral("BOOK_NAME"), 0), QStringLiteral("Fi墨rst"));
        QCOMPARE(stored(QStringLiteral("BOOK_MEMO"), 0), QStringLiteral("line\r\nx one\r\nline two"));
    }

    void cancelRestoresEveryView()
    {
        Form &f = *m_form;
        m_books->Edit();
        f.title->setFocus();
        // Select-all and then typing replaces the whole title. End and Backspace turn "Ann" into
        // "An".
        f.title->selectAll();
        typeText(f.title, QStringLiteral("New"));
        f.author->setFocus();
        QTest::keyClick(f.author, Qt::Key_End);
        QTest::keyClick(f.author, Qt::Key_Backspace);
        f.memo->setFocus();
        f.memo->selectAll();
        QTest::keyClick(f.memo, Qt::Key_Delete);
        QCOMPARE(field("BOOK_AUTOR"), QStringLiteral("An"));
        QCOMPARE(field("BOOK_MEMO"), QString());
        // Cancel must restore every control, including the mirror and the emptied memo. Nothing
        // reached the file.
        m_books->Cancel();
        QCOMPARE(f.title->text(), QStringLiteral("First"));
        QCOMPARE(f.titleMirror->text(), QStringLiteral("First"));
        QCOMPARE(f.author->text(), QStringLiteral("Ann"));
        QCOMPARE(f.memo->Text(), QStringLiteral("line one\r\nline two"));
        QCOMPARE(stored(QStringLiteral("BOOK_NAME"), 0), QStringLiteral("First"));

        // A new record starts empty; cancelling it shows the record before.
        m_books->Next();
        // Append starts an empty record. Cancelling it returns to "Second", the record current
        // before the append.
        m_books->Append();
        QCOMPARE(f.title->text(), QString());
        QCOMPARE(f.memo->toPlainText(), QString());
        typeText(f.memo, QStringLiteral("draft"));
        QCOMPARE(field("BOOK_MEMO"), QStringLiteral("draft"));
        m_books->Cancel();
        QCOMPARE(f.title->text(), QStringLiteral("Second"));
        QCOMPARE(f.memo->toPlainText(), QString());
    }

    void changesOutsideEditingAreNotKept()
    {
        Form &f = *m_form;
        // While browsing, typing neither changes the control nor starts editing, so the state is
        // still dsBrowse afterwards.
        QCOMPARE(m_books->State(), TDataSetState::dsBrowse);
        f.title->setFocus();
        typeText(f.title, QStringLiteral("x"));
        QCOMPARE(f.title->text(), QStringLiteral("First"));
        f.memo->setFocus();
        typeText(f.memo, QStringLiteral("x"));
        QCOMPARE(f.memo->Text(), QStringLiteral("line one\r\nline two"));
        f.date->setFocus();
        QTest::keyClick(f.date, Qt::Key_Backspace);
        QCOMPARE(f.date->text(), QStringLiteral("2024-03-05"));
        QCOMPARE(m_books->State(), TDataSetState::dsBrowse);

        // A read-only memo never writes, even while the record is edited.
        m_books->Edit();
        f.memo->setReadOnly(true);
        typeText(f.memo, QStringLiteral("x"));
        QCOMPARE(field("BOOK_MEMO"), QStringLiteral("line one\r\nline two"));
    }

    void titleLengthIsTheColumnSize()
    {
        Form &f = *m_form;
        m_books->Edit();
        f.title->setFocus();
        f.title->selectAll();
        // 120 characters are typed and the field keeps 100. The limit counts characters, even
        // though 文 takes more than one byte in UTF-8.
        typeText(f.title, QString(120, QChar(u'文')));
        QCOMPARE(field("BOOK_NAME"), QString(100, QChar(u'文')));
    }

    // Record 1 has a null date.
    void nullDateStaysNullUntilADateIsGiven()
    {
        Form &f = *m_form;
        m_books->Next();
        m_books->Edit();
        // Half a date is not written, and gives way to the stored date.
        f.date->setFocus();
        // "2025-1" is not a whole date, so nothing is written. Moving focus away drops the text
        // back to the stored null.
        typeText(f.date, QStringLiteral("2025-1"));
        QCOMPARE(f.date->text(), QStringLiteral("2025-1"));
        QVERIFY(m_books->FieldByName(QStringLiteral("BOOK_DATE")).IsNull());
        f.author->setFocus();
        QCOMPARE(f.date->text(), QString());
        QVERIFY(m_books->FieldByName(QStringLiteral("BOOK_DATE")).IsNull());
        m_books->Post();
        QCOMPARE(stored(QStringLiteral("BOOK_DATE"), 1), QStringLiteral("NULL"));

        // A whole date typed is written; an emptied field is null again.
        m_books->Edit();
        f.date->setFocus();
        // "2025-1-9" is a whole date and is written at once. After focus leaves, the control shows
        // it reformatted as 2025-01-09.
        typeText(f.date, QStringLiteral("2025-1-9"));
        QCOMPARE(m_books->FieldByName(QStringLiteral("BOOK_DATE")).AsDate(), QDate(2025, 1, 9));
        f.author->setFocus();
        QCOMPARE(f.date->text(), QStringLiteral("2025-01-09"));
        f.date->setFocus();
        f.date->selectAll();
        QTest::keyClick(f.date, Qt::Key_Delete);
        QVERIFY(m_books->FieldByName(QStringLiteral("BOOK_DATE")).IsNull());

        // The calendar drops down on today for a null date; picking writes.
        QTest::keyClick(f.date, Qt::Key_F4);
        QCalendarWidget *calendar = f.date->Calendar();
        QVERIFY(calendar->isVisible());
        QCOMPARE(calendar->selectedDate(), QDate::currentDate());
        // Escape closes the calendar without writing, so the date stays null. Alt+Down opens it
        // again, as F4 did.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!calendar->isVisible());
        QVERIFY(m_books->FieldByName(QStringLiteral("BOOK_DATE")).IsNull());
        QTest::keyClick(f.date, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(calendar->isVisible());
        // Right moves the calendar's selection from today to tomorrow, and Return writes it to the
        // field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!calendar->isVisible());
        const QDate tomorrow = QDate::currentDate().addDays(1);
        QCOMPARE(m_books->FieldByName(QStringLiteral("BOOK_DATE")).AsDate(), tomorrow);
        QCOMPARE(f.date->text(), tomorrow.toString(QStringLiteral("yyyy-MM-dd")));
        m_books->Post();
        QCOMPARE(stored(QStringLiteral("BOOK_DATE"), 1), tomorrow.toString(QStringLiteral("yyyy-MM-dd")));
    }

    void memoSelectionKeepsFieldLineBreaks()
    {
        TDBMemo &memo = *m_form->memo;
        QTextCursor cursor = memo.textCursor();
        // In the shown text "line one\nline two", positions 5 to 13 cover "one\nline". SelText
        // gives the field's form, with CR LF in place of the break.
        cursor.setPosition(5);
        cursor.setPosition(13, QTextCursor::KeepAnchor);
        memo.setTextCursor(cursor);
        QCOMPARE(memo.SelText(), QStringLiteral("one\r\nline"));
        // Reloading the same record keeps the selection where it is.
        emit m_source->DataChange(-1);
        QCOMPARE(memo.SelText(), QStringLiteral("one\r\nline"));
    }

    // A record appended and dropped again, and a record deleted, reach the
    // grid as that one row inserted or removed: the rows in view stay where
    // they were, the selection is the current record's, and a column the
    // user widened keeps its width.
    void gridKeepsItsPlaceWhenRowsComeAndGo_data()
    {
        QTest::addColumn<bool>("append");
        QTest::addColumn<QString>("after");
        QTest::newRow("a new record dropped")
            << true << "top 97, current Article 100, selected Article 100, title 200 wide";
        QTest::newRow("the current record deleted")
            << false << "top 97, current Article 101, selected Article 101, title 200 wide";
    }
    void gridKeepsItsPlaceWhenRowsComeAndGo()
    {
        QFETCH(bool, append);
        QStringList rows;
        // Ids 2 to 199 join the two seeded rows for 200 in all, enough to scroll. Close and Open
        // make the dataset read them.
        for (int id = 2; id < 200; ++id)
            rows << QStringLiteral("(%1, 'Article %1', NULL, NULL, NULL, %1, 0)").arg(id);
        QVERIFY(SqliteFile::Exec(m_db, QStringLiteral("INSERT INTO TMYBOOK VALUES %1;").arg(rows.join(u','))));
        m_books->Close();
        m_books->Open();
        TDBGridModel model(m_source.get(),
                           {{QStringLiteral("title"), QStringLiteral("BOOK_NAME"), QStringLiteral("标题"), 100},
                            {QStringLiteral("author"), QStringLiteral("BOOK_AUTOR"), QStringLiteral("作者"), 80}});
        // The tester checks each signal the model sends against Qt's model rules and reports
        // breaches as QtTest failures.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TDBGrid grid(QStringLiteral("grid"), &model);
        grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
        grid.resize(300, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        m_books->SetRecNo(100);
        grid.verticalScrollBar()->setValue(97);
        grid.setColumnWidth(0, 200);
        const auto place = [&grid] {
            QStringList selected;
            for (const QModelIndex &row : grid.selectionModel()->selectedRows())
                selected << row.data().toString();
            return QStringLiteral("top %1, current %2, selected %3, title %4 wide")
                .arg(grid.verticalScrollBar()->value())
                .arg(grid.currentIndex().data().toString(), selected.join(u','))
                .arg(grid.columnWidth(0));
        };
        QCOMPARE(place(), QStringLiteral("top 97, current Article 100, selected Article 100, title 200 wide"));

        if (append) {
            m_books->Append();
            // The appended record shows as row 200, after rows 0 to 199. Cancel then removes just
            // that row.
            QCOMPARE(grid.currentIndex().row(), 200);
            m_books->Cancel();
        } else {
            // Deleting the current record makes the next one, Article 101, current, while the
            // scroll position and column width stay as they were.
            m_books->Delete();
        }
        QTEST(place(), "after");
    }

    // The grid's rows and row indicator follow the dataset through moves,
    // inserts, edits, deletes, close and open; Qt's model tester checks
    // every signal the model sends on the way.
    void gridModelFollowsTheDataSet()
    {
        TDBGridModel model(m_source.get(),
                           {{QStringLiteral("title"), QStringLiteral("BOOK_NAME"), QStringLiteral("标题"), 100},
                            {QStringLiteral("author"), QStringLiteral("BOOK_AUTOR"), QStringLiteral("作者"), 80}});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto titles = [&model] {
            QStringList shown;
            for (int row = 0; row < model.rowCount(); ++row)
                shown << model.index(row, 0).data().toString();
            return shown;
        };
        // One character per row: '>' where the vertical header has text, which marks the current
        // record, and '.' elsewhere.
        const auto indicator = [&model] {
            QString marks;
            for (int row = 0; row < model.rowCount(); ++row)
                marks += model.headerData(row, Qt::Vertical, Qt::DisplayRole).toString().isEmpty() ? u'.' : u'>';
            return marks;
        };
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("作者"));
        QCOMPARE(titles(), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
        // The second record's null author shows as an empty string.
        QCOMPARE(model.index(1, 1).data().toString(), QString());
        QCOMPARE(indicator(), QStringLiteral(">."));

        m_books->Next();
        QCOMPARE(model.CurrentRow(), 1);
        QCOMPARE(indicator(), QStringLiteral(".>"));

        m_books->Append();
        // BOOK_ID is given as text. The posted record becomes the last row and the current one.
        m_books->FieldByName(QStringLiteral("BOOK_ID")).SetAsString(QStringLiteral("2"));
        m_books->FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("Third"));
        m_books->Post();
        QCOMPARE(titles(), (QStringList{QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}));
        QCOMPARE(indicator(), QStringLiteral("..>"));

        m_books->First();
        m_books->Edit();
        m_books->FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(QStringLiteral("Changed"));
        // The grid shows the unposted edit at once, and Cancel brings the stored title back.
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Changed"));
        m_books->Cancel();
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("First"));

        // Deleting the first record removes its row, and the next record, now first, becomes
        // current.
        m_books->Delete();
        QCOMPARE(titles(), (QStringList{QStringLiteral("Second"), QStringLiteral("Third")}));
        QCOMPARE(indicator(), QStringLiteral(">."));

        m_books->Close();
        QCOMPARE(model.rowCount(), 0);
        // A closed dataset gives no rows and a current row of -1. Reopening puts the first record
        // back as current.
        QCOMPARE(model.CurrentRow(), -1);
        m_books->Open();
        QCOMPARE(titles(), (QStringList{QStringLiteral("Second"), QStringLiteral("Third")}));
        QCOMPARE(indicator(), QStringLiteral(">."));
    }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestDbControls)
#include "test_db_controls.moc"
