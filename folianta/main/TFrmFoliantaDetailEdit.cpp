/*
 * Builds the article edit dialog on the data module's book source. It has a header band, title,
 * author and date fields, a large text field bound to the BOOK_ fields, and OK and Cancel.
 * Controls are built before the commands because the commands' popup menu is attached to the text
 * field. OK is enabled only while neither the title nor the text is blank. The maximised state is
 * read from the data module when the dialog is created and written back when it is destroyed.
 */
#include "folianta/main/TFrmFoliantaDetailEdit.h"

#include "folianta/main/DialogBands.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/dbui/TDBDateEdit.h"
#include "platform/dbui/TDBEdit.h"
#include "platform/dbui/TDBMemo.h"
#include "platform/error/LogCategories.h"
#include "platform/error/SoftAssert.h"
#include "platform/text/BlankText.h"
#include "platform/text/ImportedText.h"
#include "platform/ui/DesignFont.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TActionList.h"
#include "platform/ui/TApplicationEvents.h"
#include "platform/ui/TEditAction.h"
#include "platform/ui/TMenuItem.h"
#include "platform/ui/TPopupMenu.h"
#include "platform/ui/TPrompt.h"
#include "platform/ui/TSearchFind.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>

const QString TFrmFoliantaDetailEdit::ImportTitle = QStringLiteral("导入文本内容");
const QString TFrmFoliantaDetailEdit::ImportFilter = QStringLiteral("文本文件(*.TXT)|*.TXT|所有文件(*.*)|*.*");
const QString TFrmFoliantaDetailEdit::ImportDefaultExt = QStringLiteral("TXT");

TFrmFoliantaDetailEdit::TFrmFoliantaDetailEdit(QWidget *owner, TdmFolianta *dm) : QDialog(owner), m_dm(dm)
{
    setObjectName(QStringLiteral("FrmFoliantaDetailEdit"));
    setWindowTitle(QStringLiteral("文章明细编辑"));
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    setFont(DesignFont(QStringLiteral("Tahoma"), 12));
    resize(610, 485);
    BuildControls();
    BuildCommands();
    dbeTitle->SetDataSource(dm->BookSource(), QStringLiteral("BOOK_NAME"));
    dbeAutor->SetDataSource(dm->BookSource(), QStringLiteral("BOOK_AUTOR"));
    dbeDate->SetDataSource(dm->BookSource(), QStringLiteral("BOOK_DATE"));
    dbeMemo->SetDataSource(dm->BookSource(), QStringLiteral("BOOK_MEMO"));
    // The title and the text both rerun the same check, since OK depends on both.
    connect(dbeTitle, &QLineEdit::textChanged, this, [this] { dbeTitleChange(); });
    connect(dbeMemo, &QPlainTextEdit::textChanged, this, [this] { dbeTitleChange(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // The handlers were connected after the fields were bound, so the values loaded then raised no
    // change; this call sets OK for them.
    dbeTitleChange();
    TApplicationEvents::Guard([this] { FormCreate(); });
}

TFrmFoliantaDetailEdit::~TFrmFoliantaDetailEdit()
{
    TApplicationEvents::Guard([this] { FormDestroy(); });
}

void TFrmFoliantaDetailEdit::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Given no hint the band has no layout, so the grid set on Panel2 next becomes its only one.
    const THeaderBand band = MakeHeaderBand(this, 41, QStyle::SP_FileDialogContentsView);
    Panel2 = band.panel;
    Image1 = band.image;
    auto *header = new QGridLayout(Panel2);
    header->setContentsMargins(4, 4, 8, 4);
    Label1 = new QLabel(QStringLiteral("文章信息"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(DesignFont(QStringLiteral("宋体"), 16, true));
    Label2 = new QLabel(QStringLiteral("填写完成后按[确定]后保存."), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    // One cell for all three: the heading stays centred on the band
    // whatever the width of the picture and the hint.
    header->addWidget(Image1, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    header->addWidget(Label1, 0, 0, Qt::AlignCenter);
    header->addWidget(Label2, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    layout->addWidget(Panel2);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Two rows of fields: the title alone, then the author and the date.
    Panel1->setFixedHeight(58);
    auto *fields = new QGridLayout(Panel1);
    fields->setContentsMargins(8, 5, 8, 5);
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(4);
    lbTitle = new QLabel(QStringLiteral("标题(&T):"), Panel1);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    dbeTitle = new TDBEdit(QStringLiteral("dbeTitle"), Panel1);
    lbTitle->setBuddy(dbeTitle);
    lbAutor = new QLabel(QStringLiteral("作者(&A):"), Panel1);
    lbAutor->setObjectName(QStringLiteral("lbAutor"));
    dbeAutor = new TDBEdit(QStringLiteral("dbeAutor"), Panel1);
    lbAutor->setBuddy(dbeAutor);
    lbDate = new QLabel(QStringLiteral("日期(&D):"), Panel1);
    lbDate->setObjectName(QStringLiteral("lbDate"));
    dbeDate = new TDBDateEdit(QStringLiteral("dbeDate"), Panel1);
    dbeDate->setFixedWidth(168);
    lbDate->setBuddy(dbeDate);
    fields->addWidget(lbTitle, 0, 0);
    // The title spans columns 1 to 3, and only column 1 stretches, so spare width goes to the
    // title and author fields while the date keeps its 168 pixels.
    fields->addWidget(dbeTitle, 0, 1, 1, 3);
    fields->addWidget(lbAutor, 1, 0);
    fields->addWidget(dbeAutor, 1, 1);
    fields->addWidget(lbDate, 1, 2);
    fields->addWidget(dbeDate, 1, 3);
    fields->setColumnStretch(1, 1);
    layout->addWidget(Panel1);

    dbeMemo = new TDBMemo(QStringLiteral("dbeMemo"), this);
    dbeMemo->setFont(DesignFont(QStringLiteral("Fixedsys"), 12));
    dbeMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    dbeMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dbeMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes on to the OK button, as in every other field.
    dbeMemo->setTabChangesFocus(true);
    // The one field without a label, named as the reading pane is.
    dbeMemo->setAccessibleName(QStringLiteral("文章内容"));
    layout->addWidget(dbeMemo, 1);

    const TButtonBand buttons = AddButtonBand(this, layout, 36, true);
    Bevel1 = buttons.bevel;
    Panel3 = buttons.panel;
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;

    setTabOrder(dbeTitle, dbeAutor);
    setTabOrder(dbeAutor, dbeDate);
    setTabOrder(dbeDate, dbeMemo);
    setTabOrder(dbeMemo, btnOk);
    setTabOrder(btnOk, btnCancel);
    dbeTitle->setFocus();
}

void TFrmFoliantaDetailEdit::BuildCommands()
{
    ActionList1 = new TActionList(QStringLiteral("ActionList1"), this);
    // Each edit command gets its standard icon and joins ActionList1, and is returned so it can be
    // kept in its member.
    const auto addEdit = [this](TEditAction::Kind kind, const char *name, const char *caption, const QKeySequence &key,
                                QStyle::StandardPixmap icon) {
        auto *a = new TEditAction(kind, QString::fromLatin1(name), QString::fromUtf8(caption), key, this);
        a->setIcon(style()->standardIcon(icon));
        ActionList1->Add(a);
        return a;
    };
    EditCut = addEdit(TEditAction::Cut, "EditCut", "剪切(&T)", QKeySequence(Qt::CTRL | Qt::Key_X),
                      QStyle::SP_DialogDiscardButton);
    EditCopy =
        addEdit(TEditAction::Copy, "EditCopy", "复制(&C)", QKeySequence(Qt::CTRL | Qt::Key_C), QStyle::SP_FileLinkIcon);
    EditPaste = addEdit(TEditAction::Paste, "EditPaste", "粘贴(&P)", QKeySequence(Qt::CTRL | Qt::Key_V),
                        QStyle::SP_DialogApplyButton);
    EditSelectAll = addEdit(TEditAction::SelectAll, "EditSelectAll", "选择所有(&A)", QKeySequence(Qt::CTRL | Qt::Key_A),
                            QStyle::SP_FileDialogListView);
    EditUndo =
        addEdit(TEditAction::Undo, "EditUndo", "取消(&U)", QKeySequence(Qt::CTRL | Qt::Key_Z), QStyle::SP_ArrowBack);
    EditDelete = addEdit(TEditAction::Delete, "EditDelete", "删除(&D)", {}, QStyle::SP_TrashIcon);
    SearchFind = new TSearchFind(QStringLiteral("SearchFind"), QStringLiteral("内容查找(&F)"),
                                 QKeySequence(Qt::CTRL | Qt::Key_F), this);
    SearchFind->setToolTip(QStringLiteral("内容查找"));
    SearchFind->setIcon(QIcon(QStringLiteral(":/folianta/main/icons/find-text.svg")));
    // Before each find, the search text is preset from the text field's current selection.
    SearchFind->SetOnBeforeExecute([this] { SearchFindBeforeExecute(); });
    ActionList1->Add(SearchFind);
    EditImport = new TAction(QStringLiteral("EditImport"), QStringLiteral("导入文本内容(&I)"), {}, this);
    EditImport->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    EditImport->SetOnExecute([this] { EditImportExecute(); });
    EditImport->SetEnabled(true);
    ActionList1->Add(EditImport);

    // Each entry shows its command's key; only the import carries a key of
    // its own, so Ctrl+I imports only while the text field has the focus.
    pmBookEdit = new TPopupMenu(QStringLiteral("pmBookEdit"), this);
    const auto item = [this](const char *name, TAction *action, const QKeySequence &key) {
        return pmBookEdit->AddItem(new TMenuItem(QString::fromLatin1(name), action, key, pmBookEdit));
    };
    item("Copy1", EditCopy, EditCopy->ShortCut());
    item("Cut1", EditCut, EditCut->ShortCut());
    item("Delete1", EditDelete, EditDelete->ShortCut());
    item("Paste1", EditPaste, EditPaste->ShortCut());
    pmBookEdit->AddSeparator();
    item("Find1", SearchFind, SearchFind->ShortCut());
    miImport = item("miImport", EditImport, QKeySequence(Qt::CTRL | Qt::Key_I));
    pmBookEdit->AddSeparator();
    item("SelectAll1", EditSelectAll, EditSelectAll->ShortCut());
    item("Undo1", EditUndo, EditUndo->ShortCut());
    // The menu is attached to the text field only, so its entries and the import key work there
    // and nowhere else.
    pmBookEdit->AttachTo(dbeMemo);
}

void TFrmFoliantaDetailEdit::FormCreate()
{
    // Only a stored "1" maximises; any other stored value leaves the window at its normal size.
    if (m_dm->ReadDetailState() == QLatin1String("1"))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFrmFoliantaDetailEdit::FormDestroy()
{
    // Without a data module the check returns early and nothing is stored.
    SOFT_ASSERT(lcUi, m_dm, return );
    const Qt::WindowStates state = windowState();
    // A window that is both maximised and minimised counts as not maximised and stores "0", so the
    // next dialog opens at its normal size.
    const bool maximised = (state & Qt::WindowMaximized) && !(state & Qt::WindowMinimized);
    m_dm->WriteDetailState(maximised ? QStringLiteral("1") : QStringLiteral("0"));
}

void TFrmFoliantaDetailEdit::dbeTitleChange()
{
    // OK is enabled only when IsBlankText finds neither the title nor the text blank.
    btnOk->setEnabled(!IsBlankText(dbeTitle->text()) && !IsBlankText(dbeMemo->toPlainText()));
}

void TFrmFoliantaDetailEdit::btnOkClick()
{
    accept();
}

void TFrmFoliantaDetailEdit::btnCancelClick()
{
    reject();
}

void TFrmFoliantaDetailEdit::SearchFindBeforeExecute()
{
    SearchFind->PresetFrom(dbeMemo->SelText());
}

void TFrmFoliantaDetailEdit::EditImportExecute()
{
    const QString file = TPrompt::Instance().OpenFileName(this, ImportTitle, ImportFilter, ImportDefaultExt);
    // An empty name means the open prompt was cancelled, so nothing is imported.
    if (file.isEmpty())
        return;
    const QString text = ImportTextFile(file);
    // When the file's text equals the current text, nothing is inserted, so no undo step is added
    // and the record is not changed.
    if (text == dbeMemo->Text())
        return;
    // Through the control, as any edit: it can be undone, and the control
    // writes it into the record.
    QTextCursor cursor(dbeMemo->document());
    // With the whole document selected, inserting replaces all of the content in a single edit.
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
}
