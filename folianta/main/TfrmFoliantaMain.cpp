/*
 * Main window of the article manager: a category tree on the left; on the right, an article grid,
 * a read-only reading pane and a full-text bar, all bound to the global dmFolianta data module.
 * Selecting a category (tvLeftChange) reopens the article list, then refreshes command states, the
 * path panel and the count. Edit commands open dialogs and save through dmFolianta. When a save
 * reports RowChanged or RowDeleted, the Resolve methods ask the user how to settle it. Organising
 * commands go to TOrganiseCommands, which calls back here to reload the tree, reselect a node or
 * report a failed write.
 */
#include "folianta/main/TfrmFoliantaMain.h"

#include "folianta/dialogs/SelectConnectionString.h"
#include "folianta/dialogs/TFrmFoliantaFind.h"
#include "folianta/dialogs/TfrmFoliantaAbout.h"
#include "folianta/main/TBookGridModel.h"
#include "folianta/main/TFrmFoliantaDetailEdit.h"
#include "folianta/main/TFrmFoliantaFlEdit.h"
#include "folianta/main/TFullTextBar.h"
#include "folianta/main/TGroupTreeModel.h"
#include "folianta/main/TOrganiseCommands.h"
#include "folianta/print/TfrmFoliantaPrint.h"
#include "folianta/store/GroupRows.h"
#include "folianta/store/TFullTextSearch.h"
#include "folianta/store/TSearchKind.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"
#include "platform/dbui/TDBGrid.h"
#include "platform/dbui/TDBGridModel.h"
#include "platform/dbui/TDBMemo.h"
#include "platform/error/AppError.h"
#include "platform/net/RunOnWorker.h"
#include "platform/text/BlankText.h"
#include "platform/ui/DesignFont.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TActionList.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TApplicationEvents.h"
#include "platform/ui/TEditAction.h"
#include "platform/ui/TMenuItem.h"
#include "platform/ui/TPopupMenu.h"
#include "platform/ui/TPrompt.h"
#include "platform/ui/TSearchFind.h"
#include "platform/ui/TShell.h"
#include "platform/ui/TStatusBar.h"
#include "platform/ui/TTreeView.h"
#include "platform/ui/TerminationSignals.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <memory>

// Handed to TApplication::SetTitle in the constructor; the window caption is always read back from
// TApplication::Title, at start-up and again after the About dialog closes.
const QString TfrmFoliantaMain::ApplicationTitle = QStringLiteral("墨川文章管理 2.0");

namespace {

// Builds the raised caption strip, 18 pixels high, that tops a panel. For the tree and the grid,
// its text also becomes the accessible name of the control beneath it.
QLabel *makeHeader(const QString &name, const QString &caption, QWidget *parent)
{
    auto *header = new QLabel(caption, parent);
    header->setObjectName(name);
    header->setFixedHeight(18);
    header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setIndent(4);
    header->setAutoFillBackground(true);
    header->setFrameShape(QFrame::Panel);
    header->setFrameShadow(QFrame::Raised);
    return header;
}

// A bare container whose vertical layout has zero margins and zero spacing, so a stacked header
// and control touch edge to edge. Callers add children through panel->layout().
QWidget *makePanel(const QString &name, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(name);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return panel;
}

// The reading pane's colour as the settings keep it (0x00BBGGRR; negative
// numbers are system colours, which show as the pane's own text colour).
QColor colorOf(qint32 value, const QColor &systemColor)
{
    if (value < 0)
        return systemColor;
    // Each byte is masked out in turn: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF. Every
    // negative value falls back, not just particular codes.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The pane's lines as it shows them: each paragraph broken where the pane
// wraps it at its width and font; an empty last line is not one.
QStringList DisplayedLines(const QPlainTextEdit &pane)
{
    // Used by the print preview so the printed text breaks exactly where the reading pane does.
    QStringList lines;
    const QTextDocument *document = pane.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Asking for the block's extent lays it out where the pane has not
        // yet, as it does for blocks it has never shown.
        document->documentLayout()->blockBoundingRect(block);
        const QTextLayout *layout = block.layout();
        const QString text = block.text();
        // A block with no laid-out lines still adds its whole text as one line, so an empty
        // paragraph stays a blank line.
        if (layout->lineCount() == 0)
            lines.append(text);
        // textStart and textLength index into the block's own text, so each wrapped line is a
        // slice of the paragraph. If the first line holds 60 characters, the second slice starts
        // at 60.
        for (int i = 0; i < layout->lineCount(); ++i)
            lines.append(text.mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength()));
    }
    // Only one trailing empty line is dropped; text ending in a newline has an empty last block.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TfrmFoliantaMain::TfrmFoliantaMain(QWidget *parent) : QMainWindow(parent)
{
    // The data module is created only when none exists yet, with the window as its parent; the
    // destructor deletes it in either case.
    setObjectName(QStringLiteral("frmFoliantaMain"));
    // The data module comes first: the grid and the reading pane bind to it.
    if (!dmFolianta)
        dmFolianta = new TdmFolianta(this);
    // The file is read on a worker while the window is built.
    dmFolianta->StartReadAhead();
    // Exceptions that escape any TApplicationEvents::Guard call reach ApplicationEvents1Exception.
    // The destructor removes this hook before the window is gone.
    TApplicationEvents::SetOnException([this](std::exception_ptr e) { ApplicationEvents1Exception(e); });
    // Every call to a server, whichever command makes it, may take a while
    // (up to its time limit): the pointer says that the program waits.
    connect(dmFolianta->Connection(), &TADOConnection::ServerCallStarted, this,
            [] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); });
    connect(dmFolianta->Connection(), &TADOConnection::ServerCallFinished, this,
            [] { QGuiApplication::restoreOverrideCursor(); });
    setFont(DesignFont(QStringLiteral("Tahoma"), 12));
    resize(668, 484);
    // Must run before the organiser is made, because the Window bundle captures tvLeft,
    // tvLeftNodes, cgBook and the grid model that BuildControls creates.
    BuildControls();
    // The callbacks let the organiser reload the tree, reselect a category and report write
    // failures through this window without reaching into its members.
    m_organise = std::make_unique<TOrganiseCommands>(TOrganiseCommands::Window{
        this, dmFolianta, tvLeft, tvLeftNodes, cgBook, qobject_cast<const TBookGridModel *>(cgBookDBTableView1),
        [this] { LoadGroupTree(); }, [this](const QModelIndex &node) { tvLeftChange(node); },
        [this](QWidget *owner, const QString &what, bool offeredAgain, const QString &detail) {
            ShowWriteFailure(owner, what, offeredAgain, detail);
        }});
    // BuildCommands wires handlers that use m_organise, and BuildMenus places the actions it
    // makes. BuildFullText then inserts entries into the Edit menu and the title popup those two
    // built, so the three calls must keep this order.
    BuildCommands();
    BuildMenus();
    BuildFullText();
    // The caption comes before the start-up sequence, so that a setting or
    // database that ends that sequence early cannot leave the window
    // nameless.
    TApplication::SetTitle(ApplicationTitle);
    setWindowTitle(TApplication::Title());
    // Under Guard, a connection or read that throws goes to the exception hook rather than out of
    // the constructor.
    TApplicationEvents::Guard([this] { FormCreate(); });
}

TfrmFoliantaMain::~TfrmFoliantaMain()
{
    // FormDestroy writes the window state through dmFolianta, so it must run before the data
    // module is deleted below.
    TApplicationEvents::Guard([this] { FormDestroy(); });
    // The global pointer is cleared after deleting, so later code sees null rather than the freed
    // module.
    delete dmFolianta;
    dmFolianta = nullptr;
    // The hook captured this, so it is removed while the window still exists.
    TApplicationEvents::SetOnException(nullptr);
}

void TfrmFoliantaMain::BuildControls()
{
    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setChildrenCollapsible(false);
    splMain->setHandleWidth(3);
    setCentralWidget(splMain);

    pnlLeft = makePanel(QStringLiteral("pnlLeft"), splMain);
    Panel5 = makeHeader(QStringLiteral("Panel5"), QStringLiteral("分类列表"), pnlLeft);
    tvLeft = new TTreeView(QStringLiteral("tvLeft"), pnlLeft);
    tvLeft->setIndentation(19);
    tvLeft->setFont(DesignFont(QStringLiteral("Tahoma"), 12));
    // The tree model belongs to the window, not the view, and is kept in tvLeftNodes for the
    // organiser and LoadGroupTree.
    tvLeftNodes = new TGroupTreeModel(this);
    tvLeftNodes->setObjectName(QStringLiteral("tvLeftNodes"));
    tvLeftNodes->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    tvLeft->setModel(tvLeftNodes);
    tvLeft->setAccessibleName(Panel5->text());
    // This is the handler LoadGroupTree detaches while it rebuilds the nodes.
    tvLeft->SetOnChange([this](const QModelIndex &node) { tvLeftChange(node); });
    // Categories are dragged onto categories, or onto the empty area below
    // the top ones; articles from the list onto categories.
    tvLeft->setDragDropMode(QAbstractItemView::DragDrop);
    tvLeft->setDefaultDropAction(Qt::MoveAction);
    // In overwrite mode a drop lands on the item under the pointer instead of between items, which
    // makes it a drop onto a category.
    tvLeft->setDragDropOverwriteMode(true);
    // The model passes the drop's MIME format, its bytes and the target category id. Guard keeps
    // an error in the organiser from escaping into the view's drop handling.
    tvLeftNodes->SetDropHandler([this](const QString &format, const QByteArray &payload, const QString &target) {
        TApplicationEvents::Guard([&] { m_organise->Dropped(format, payload, target); });
    });
    pnlLeft->layout()->addWidget(Panel5);
    pnlLeft->layout()->addWidget(tvLeft);

    Panel2 = makePanel(QStringLiteral("Panel2"), splMain);
    splRight = new QSplitter(Qt::Vertical, Panel2);
    splRight->setObjectName(QStringLiteral("splRight"));
    splRight->setChildrenCollapsible(false);
    splRight->setHandleWidth(3);
    Panel2->layout()->addWidget(splRight);

    pnlTitle = makePanel(QStringLiteral("pnlTitle"), splRight);
    pnlTitleCaption = makeHeader(QStringLiteral("pnlTitleCaption"), QStringLiteral("当前分类下所有文章"), pnlTitle);
    Panel7 = makePanel(QStringLiteral("Panel7"), pnlTitle);
    // Each column is given as object name, field name, caption and width in pixels; the three
    // widths add up to 458.
    cgBookDBTableView1 = new TBookGridModel(
        dmFolianta->BookSource(),
        {{QStringLiteral("cgBookDBTableView1BOOK_NAME"), QStringLiteral("BOOK_NAME"), QStringLiteral("标题名称"), 269},
         {QStringLiteral("cgBookDBTableView1BOOK_AUTOR"), QStringLiteral("BOOK_AUTOR"), QStringLiteral("作者"), 80},
         {QStringLiteral("cgBookDBTableView1BOOK_DATE"), QStringLiteral("BOOK_DATE"), QStringLiteral("日期"), 109}},
        this);
    cgBookDBTableView1->setObjectName(QStringLiteral("cgBookDBTableView1"));
    cgBook = new TDBGrid(QStringLiteral("cgBook"), cgBookDBTableView1, Panel7);
    // The list comes newest first; the date column shows that order.
    cgBook->horizontalHeader()->setSectionsClickable(false);
    cgBook->horizontalHeader()->setSortIndicatorShown(true);
    cgBook->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
    // A double-click runs the same command as the menu's Modify entry.
    connect(cgBook, &QAbstractItemView::doubleClicked, this, [this] { acEditModifyPaper->Execute(); });
    // Several rows may be selected to move them; the focused row stays the
    // current article.
    cgBook->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Drag only: articles are dropped onto the tree, whose model hands the move to the organiser.
    cgBook->setDragDropMode(QAbstractItemView::DragOnly);
    cgBook->setDefaultDropAction(Qt::MoveAction);
    cgBook->setAccessibleName(pnlTitleCaption->text());
    Panel7->layout()->addWidget(cgBook);
    pnlTitle->layout()->addWidget(pnlTitleCaption);
    pnlTitle->layout()->addWidget(Panel7);

    Panel4 = makePanel(QStringLiteral("Panel4"), splRight);
    dmPaperDetail = new TDBMemo(QStringLiteral("dmPaperDetail"), Panel4);
    dmPaperDetail->setReadOnly(true);
    // Read-only, but with a caret: a keyboard user selects part of the text
    // to copy it as with the mouse.
    dmPaperDetail->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    dmPaperDetail->setAccessibleName(QStringLiteral("文章内容"));
    dmPaperDetail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dmPaperDetail->setFont(DesignFont(QStringLiteral("Fixedsys"), 16));
    // Bound to the BOOK_MEMO field of the grid's own source, so the pane always shows the grid's
    // current article.
    dmPaperDetail->SetDataSource(dmFolianta->BookSource(), QStringLiteral("BOOK_MEMO"));
    Panel4->layout()->addWidget(dmPaperDetail);

    splMain->addWidget(pnlLeft);
    splMain->addWidget(Panel2);
    // Only the right side grows with the window. The starting sizes 185 and 483 add up to the
    // width of 668 set in the constructor.
    splMain->setStretchFactor(0, 0);
    splMain->setStretchFactor(1, 1);
    splMain->setSizes({185, 668 - 185});
    // Qt never shows a splitter's first handle; handle 1 lies between the two panes, and the view
    // commands hide it together with its panel.
    splMain->handle(1)->setObjectName(QStringLiteral("spLeft"));
    splRight->addWidget(pnlTitle);
    splRight->addWidget(Panel4);
    splRight->setStretchFactor(0, 0);
    splRight->setStretchFactor(1, 1);
    // Title list and reading pane start at 145 and 300 pixels; only the reading pane takes extra
    // height.
    splRight->setSizes({145, 300});
    splRight->handle(1)->setObjectName(QStringLiteral("spTitle"));

    sbText = new TStatusBar(QStringLiteral("sbText"), this);
    // Panel 0 starts empty; tvLeftChange and EditGroup write the selected category's path there.
    sbText->AddPanel(200, Qt::AlignLeft);
    sbText->AddPanel(120, Qt::AlignHCenter, QStringLiteral("墨川文章管理II 2.0"));
    sbText->AddPanel(110, Qt::AlignHCenter, QStringLiteral("欢迎使用墨川软件"));
    sbText->AddPanel(0, Qt::AlignLeft, QStringLiteral("版权所有 (C) 墨川工作室"));
    setStatusBar(sbText);

    // Tab runs from tree to grid to reading pane, the left-to-right order of the panes.
    setTabOrder(tvLeft, cgBook);
    setTabOrder(cgBook, dmPaperDetail);
}

void TfrmFoliantaMain::BuildCommands()
{
    amManager = new TActionList(QStringLiteral("amManager"), this);
    // SP_CustomBase is only the default meaning no icon. What amManager->Add returns is what the
    // caller stores in the action's field.
    const auto add = [this](const char *name, const char *caption, const QKeySequence &key,
                            QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
        auto *a = new TAction(QString::fromLatin1(name), QString::fromUtf8(caption), key, this);
        if (icon != QStyle::SP_CustomBase)
            a->setIcon(style()->standardIcon(icon));
        return amManager->Add(a);
    };
    // Edit actions take a Kind that says which text operation they perform on the focused control.
    const auto addEdit = [this](TEditAction::Kind kind, const char *name, const char *caption,
                                const QKeySequence &key) {
        return amManager->Add(new TEditAction(kind, QString::fromLatin1(name), QString::fromUtf8(caption), key, this));
    };
    acFileOpen =
        add("acFileOpen", "打开数据库(&O)...", QKeySequence(Qt::CTRL | Qt::Key_O), QStyle::SP_DialogOpenButton);
    acFileImport = add("acFileImport", "导入数据库(&I)", {}, QStyle::SP_ArrowDown);
    acFileQuit = add("acFileQuit", "退出(&Q)", QKeySequence(Qt::CTRL | Qt::Key_Q), QStyle::SP_DialogCloseButton);
    acEditFind =
        add("acEditFind", "检索数据(&Q)", QKeySequence(Qt::CTRL | Qt::Key_Q), QStyle::SP_FileDialogContentsView);
    acEditNewMainFL = add("acEditNewMainFL", "新增分类(&N)", {}, QStyle::SP_FileDialogNewFolder);
    acEditNewChildFL = add("acEditNewChildFL", "新增下类(&C)", {}, QStyle::SP_DirIcon);
    acEditModiFL = add("acEditModiFL", "修改当前分类(&M)", {}, QStyle::SP_FileDialogDetailedView);
    acEditDelFL = add("acEditDelFL", "删除当前分类(&D)", {}, QStyle::SP_TrashIcon);
    acEditNewPaper = add("acEditNewPaper", "新增文章(&A)", {}, QStyle::SP_FileIcon);
    acEditModifyPaper = add("acEditModifyPaper", "修改当前文章(&X)", {}, QStyle::SP_FileDialogInfoView);
    acEditDelPaper = add("acEditDelPaper", "删除当前文章(&R)", {}, QStyle::SP_DialogDiscardButton);
    acViewLeft = add("acViewLeft", "分类列表(&L)", {});
    acViewTitle = add("acViewTitle", "标题列表(&T)", {});
    acHelpTitle = add("acHelpTitle", "帮助主题(&T)", QKeySequence(Qt::Key_F1), QStyle::SP_DialogHelpButton);
    acHelpAbout = add("acHelpAbout", "关于(&A)...", {}, QStyle::SP_MessageBoxInformation);
    EditCut = addEdit(TEditAction::Cut, "EditCut", "剪切(&T)", QKeySequence(Qt::CTRL | Qt::Key_X));
    EditCopy = addEdit(TEditAction::Copy, "EditCopy", "复制(&C)", QKeySequence(Qt::CTRL | Qt::Key_C));
    EditPaste = addEdit(TEditAction::Paste, "EditPaste", "粘贴(&P)", QKeySequence(Qt::CTRL | Qt::Key_V));
    EditSelectAll =
        addEdit(TEditAction::SelectAll, "EditSelectAll", "选择所有(&A)", QKeySequence(Qt::CTRL | Qt::Key_A));
    EditUndo = addEdit(TEditAction::Undo, "EditUndo", "取消(&U)", QKeySequence(Qt::CTRL | Qt::Key_Z));
    EditDelete = addEdit(TEditAction::Delete, "EditDelete", "删除(&D)", QKeySequence(Qt::Key_Delete));
    acViewSetFont = add("acViewSetFont", "设置浏览字体(&F)", {});
    acViewFull = add("acViewFull", "全屏显示(&A)", QKeySequence(Qt::Key_F12), QStyle::SP_TitleBarMaxButton);
    // SearchFind is its own action class, so it is made and added by hand rather than through add.
    SearchFind = new TSearchFind(QStringLiteral("SearchFind"), QStringLiteral("内容查找(&F)"),
                                 QKeySequence(Qt::CTRL | Qt::Key_F), this);
    amManager->Add(SearchFind);
    SearchFind->setIcon(QIcon(QStringLiteral(":/folianta/main/icons/find-text.svg")));
    SearchFind->SetOnBeforeExecute([this] { SearchFindBeforeExecute(); });
    acFilePreview = add("acFilePreview", "打印预览(&V)", {});
    acFilePreview->setIcon(QIcon(QStringLiteral(":/folianta/print/icons/print-preview.svg")));
    acFilePrint = add("acFilePrint", "打印(&P)", QKeySequence(Qt::CTRL | Qt::Key_P));
    acFilePrint->setIcon(QIcon(QStringLiteral(":/folianta/print/icons/printer.svg")));
    acFileImportFolder = add("acFileImportFolder", "导入文件夹(&I)...", {}, QStyle::SP_DirOpenIcon);
    acFileExport = add("acFileExport", "导出(&X)...", {}, QStyle::SP_DialogSaveButton);
    acFileBackup = add("acFileBackup", "备份数据库(&B)...", {}, QStyle::SP_DriveHDIcon);
    acEditMoveBooks = add("acEditMoveBooks", "移动到分类(&M)...", {}, QStyle::SP_ArrowRight);
    acEditMoveFL = add("acEditMoveFL", "移动分类(&M)...", {}, QStyle::SP_FileDialogToParent);
    // Organising commands go straight to TOrganiseCommands; RefreshOrganiseStates sets whether
    // each is enabled.
    acFileImportFolder->SetOnExecute([this] { m_organise->ImportFolder(); });
    acFileExport->SetOnExecute([this] { m_organise->Export(); });
    acFileBackup->SetOnExecute([this] { m_organise->Backup(); });
    acEditMoveBooks->SetOnExecute([this] { m_organise->MoveBooks(); });
    acEditMoveFL->SetOnExecute([this] { m_organise->MoveGroup(); });

    EditCopy->setIcon(style()->standardIcon(QStyle::SP_FileLinkIcon));

    // Both panel toggles start checked because both panels start shown. Full screen starts
    // unchecked. The Execute handlers flip the check themselves before they act on it.
    acViewLeft->setCheckable(true);
    acViewLeft->setChecked(true);
    acViewTitle->setCheckable(true);
    acViewTitle->setChecked(true);
    acViewFull->setCheckable(true);
    acViewFull->setChecked(false);

    acFileOpen->SetOnExecute([this] { acFileOpenExecute(); });
    acFileQuit->SetOnExecute([this] { acFileQuitExecute(); });
    acViewLeft->SetOnExecute([this] { acViewLeftExecute(); });
    acViewTitle->SetOnExecute([this] { acViewTitleExecute(); });
    acViewFull->SetOnExecute([this] { acViewFullExecute(); });
    acViewSetFont->SetOnExecute([this] { acViewSetFontExecute(); });
    acHelpTitle->SetOnExecute([this] { acHelpTitleExecute(); });
    acFilePreview->SetOnExecute([this] { acFilePreviewExecute(); });
    acEditNewMainFL->SetOnExecute([this] { acEditNewMainFLExecute(); });
    acEditNewChildFL->SetOnExecute([this] { acEditNewChildFLExecute(); });
    acEditModiFL->SetOnExecute([this] { acEditModiFLExecute(); });
    acEditDelFL->SetOnExecute([this] { acEditDelFLExecute(); });
    acEditNewPaper->SetOnExecute([this] { acEditNewPaperExecute(); });
    acEditModifyPaper->SetOnExecute([this] { acEditModifyPaperExecute(); });
    acEditDelPaper->SetOnExecute([this] { acEditDelPaperExecute(); });
    acEditFind->SetOnExecute([this] { acEditFindExecute(); });
    acHelpAbout->SetOnExecute([this] { acHelpAboutExecute(); });

    // Context menus: their entries carry keys of their own, which act while
    // their control has the focus.
    pmLeft = new TPopupMenu(QStringLiteral("pmLeft"), this);
    pmLeft->AddItem(new TMenuItem(QStringLiteral("N1"), acEditNewMainFL, QKeySequence(Qt::CTRL | Qt::Key_N), pmLeft));
    pmLeft->AddItem(new TMenuItem(QStringLiteral("C1"), acEditNewChildFL, QKeySequence(Qt::CTRL | Qt::Key_C), pmLeft));
    pmLeft->AddItem(new TMenuItem(QStringLiteral("M1"), acEditModiFL, QKeySequence(Qt::CTRL | Qt::Key_M), pmLeft));
    pmLeft->AddItem(new TMenuItem(QStringLiteral("M2"), acEditMoveFL, {}, pmLeft));
    pmLeft->AddSeparator();
    pmLeft->AddItem(new TMenuItem(QStringLiteral("D1"), acEditDelFL, QKeySequence(Qt::Key_Delete), pmLeft));
    pmLeft->AddSeparator();
    // Expand and collapse are plain click handlers, not actions, so EnableAllActions never
    // disables them.
    tiFulExpand = pmLeft->AddItem(new TMenuItem(
        QStringLiteral("tiFulExpand"), QStringLiteral("全部展开(&E)"), [this] { tiFulExpandClick(); }, pmLeft));
    tiFullCol = pmLeft->AddItem(new TMenuItem(
        QStringLiteral("tiFullCol"), QStringLiteral("全部折叠(&L)"), [this] { tiFullColClick(); }, pmLeft));
    pmLeft->AttachTo(tvLeft, [this] { tvLeftContextPopup(); });

    pmPaperTitle = new TPopupMenu(QStringLiteral("pmPaperTitle"), this);
    pmPaperTitle->AddItem(
        new TMenuItem(QStringLiteral("A1"), acEditNewPaper, QKeySequence(Qt::CTRL | Qt::Key_N), pmPaperTitle));
    pmPaperTitle->AddItem(
        new TMenuItem(QStringLiteral("X1"), acEditModifyPaper, QKeySequence(Qt::CTRL | Qt::Key_M), pmPaperTitle));
    pmPaperTitle->AddItem(
        new TMenuItem(QStringLiteral("R1"), acEditDelPaper, QKeySequence(Qt::Key_Delete), pmPaperTitle));
    pmPaperTitle->AddSeparator();
    pmPaperTitle->AddItem(new TMenuItem(QStringLiteral("M3"), acEditMoveBooks, {}, pmPaperTitle));
    pmPaperTitle->AttachTo(cgBook, [this] { cgBookContextPopup(); });

    pmDetailEdit = new TPopupMenu(QStringLiteral("pmDetailEdit"), this);
    // These entries reuse each action's own shortcut instead of giving keys of their own.
    pmDetailEdit->AddItem(new TMenuItem(QStringLiteral("C2"), EditCopy, EditCopy->ShortCut(), pmDetailEdit));
    pmDetailEdit->AddItem(new TMenuItem(QStringLiteral("A2"), EditSelectAll, EditSelectAll->ShortCut(), pmDetailEdit));
    pmDetailEdit->AddSeparator();
    pmDetailEdit->AddItem(new TMenuItem(QStringLiteral("F1"), acViewSetFont, acViewSetFont->ShortCut(), pmDetailEdit));
    pmDetailEdit->AddItem(new TMenuItem(QStringLiteral("F2"), SearchFind, SearchFind->ShortCut(), pmDetailEdit));
    pmDetailEdit->AddSeparator();
    pmDetailEdit->AddItem(new TMenuItem(QStringLiteral("A3"), acViewFull, acViewFull->ShortCut(), pmDetailEdit));
    pmDetailEdit->AttachTo(dmPaperDetail);
}

void TfrmFoliantaMain::BuildMenus()
{
    ActionMainMenuBar1 = new QMenuBar(this);
    ActionMainMenuBar1->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    setMenuBar(ActionMainMenuBar1);
    // A null entry becomes a separator. Each menu refreshes every command's state just before it
    // opens, under Guard.
    const auto menu = [this](const char *caption, std::initializer_list<TAction *> entries) {
        QMenu *m = ActionMainMenuBar1->addMenu(QString::fromUtf8(caption));
        for (TAction *a : entries) {
            if (a)
                m->addAction(a);
            else
                m->addSeparator();
        }
        connect(m, &QMenu::aboutToShow, this,
                [this] { TApplicationEvents::Guard([this] { ActionMainMenuBar1Popup(); }); });
        return m;
    };
    menu("文件(&F)", {acFileOpen, acFileImport, nullptr, acFileImportFolder, acFileExport, acFileBackup, nullptr,
                      acFilePreview, acFilePrint, nullptr, acFileQuit});
    menu("编辑(&E)", {acEditFind, nullptr, acEditNewMainFL, acEditNewChildFL, acEditModiFL, acEditDelFL, nullptr,
                      acEditNewPaper, acEditModifyPaper, acEditDelPaper, acEditMoveBooks, nullptr, SearchFind});
    // The View menu holds the two panel toggles, the font choice and full screen.
    menu("查看(&V)", {acViewLeft, acViewTitle, nullptr, acViewSetFont, nullptr, acViewFull});
    menu("帮助(&H)", {acHelpTitle, acHelpAbout});
}

void TfrmFoliantaMain::BuildFullText()
{
    FullTextBar = new TFullTextBar(dmFolianta, dmPaperDetail, Panel2);
    // Index 0 puts the bar above the right-hand splitter inside Panel2.
    qobject_cast<QVBoxLayout *>(Panel2->layout())->insertWidget(0, FullTextBar);
    // The bar asks for the category only when it needs one: the selected node's id, or an empty
    // string when nothing is selected.
    FullTextBar->SetCategory([this] {
        const QModelIndex node = tvLeft->Selected();
        return node.isValid() ? node.data(TGroupTreeModel::IdRole).toString() : QString();
    });
    // When the bar replaces the list, the count and the article commands follow it.
    FullTextBar->SetOnListChanged([this] {
        ShowBookCount();
        RefreshCommandStates();
    });
    // When the bar's search ends, the selected category's ordinary list is loaded again.
    FullTextBar->SetOnEnded([this] { TApplicationEvents::Guard([this] { tvLeftChange(tvLeft->Selected()); }); });

    // After the command table's own commands, so that its key order stays.
    const auto add = [this](const char *name, const char *caption, const QKeySequence &key) {
        return amManager->Add(new TAction(QString::fromLatin1(name), QString::fromUtf8(caption), key, this));
    };
    acEditFullText = add("acEditFullText", "全文检索(&T)...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    acEditFullText->setIcon(QIcon(QStringLiteral(":/folianta/main/icons/full-text.svg")));
    acEditFullTextNext = add("acEditFullTextNext", "下一处全文匹配", QKeySequence(Qt::Key_F3));
    acEditFullTextPrior = add("acEditFullTextPrior", "上一处全文匹配", QKeySequence(Qt::SHIFT | Qt::Key_F3));
    acEditFullText->SetOnExecute([this] { acEditFullTextExecute(); });
    acEditFullTextNext->SetOnExecute([this] { FullTextBar->NextOccurrence(); });
    acEditFullTextPrior->SetOnExecute([this] { FullTextBar->PriorOccurrence(); });
    // at(1) is Edit, the second menu BuildMenus added. Inserting before positions 1, 2 and 3
    // places the three entries right after Find: [Find, sep, …] becomes [Find, FullText, sep, …],
    // then [Find, FullText, Next, sep, …], then [Find, FullText, Next, Prior, sep, …].
    QMenu *edit = ActionMainMenuBar1->actions().at(1)->menu();
    edit->insertAction(edit->actions().at(1), acEditFullText);
    edit->insertAction(edit->actions().at(2), acEditFullTextNext);
    edit->insertAction(edit->actions().at(3), acEditFullTextPrior);
    pmPaperTitle->AddSeparator();
    pmPaperTitle->AddItem(
        new TMenuItem(QStringLiteral("T1"), acEditFullText, acEditFullText->ShortCut(), pmPaperTitle));

    // Notes beside the panels, shown only while they say something.
    const auto note = [this](const char *name) {
        auto *label = new QLabel(sbText);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->hide();
        sbText->addPermanentWidget(label);
        return label;
    };
    sbFullTextHits = note("sbFullTextHits");
    sbFullTextIndex = note("sbFullTextIndex");
    // An empty message hides its label again, so the notes take no room when idle.
    const auto say = [](QLabel *label, const QString &text) {
        label->setText(text);
        label->setVisible(!text.isEmpty());
    };
    // Hit messages come from the bar; index status comes from the data module's full-text engine.
    connect(FullTextBar, &TFullTextBar::MessageChanged, this,
            [this, say](const QString &text) { say(sbFullTextHits, text); });
    connect(dmFolianta->FullText(), &TFullTextSearch::StatusChanged, this,
            [this, say](const QString &text) { say(sbFullTextIndex, text); });
}

void TfrmFoliantaMain::acEditFullTextExecute()
{
    // Groups()->Active() serves here, as in most commands, as the sign that a database is open.
    if (dmFolianta->Groups()->Active())
        FullTextBar->Open();
}

void TfrmFoliantaMain::FormCreate()
{
    // Takes what StartReadAhead read meanwhile, when the file is as it was.
    if (dmFolianta->ConnectSaved()) {
        EnableAllActions(true);
        LoadGroupTree();
        // An invalid index opens the list for group -1 and clears the path panel.
        tvLeftChange(QModelIndex());
    } else {
        TPrompt::Instance().MessageBox(this, QStringLiteral("不能连接到数据库!将使用系统默认数据库!"),
                                       QStringLiteral("警告"), TMsgIcon::Warning, TMsgButtons::OK);
        if (dmFolianta->ConnectDefault()) {
            EnableAllActions(true);
            LoadGroupTree();
            tvLeftChange(QModelIndex());
        } else {
            // Even with no database, EnableAllActions(false) leaves open, quit, help and the panel
            // toggles usable.
            EnableAllActions(false);
        }
    }
    // FormDestroy stores the state as the string 1 or 0.
    if (dmFolianta->ReadMainState() == QLatin1String("1"))
        setWindowState(windowState() | Qt::WindowMaximized);
    // Nothing is returned when no font was saved; the pane then keeps its design font.
    if (const auto font = dmFolianta->LoadViewFont())
        ApplyViewFont(*font);
}

void TfrmFoliantaMain::FormDestroy()
{
    // A minimised window is stored as 0 even if it was maximised before.
    dmFolianta->WriteMainState(isMaximized() && !isMinimized() ? QStringLiteral("1") : QStringLiteral("0"));
}

void TfrmFoliantaMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show does the start-up work; later shows, after hiding or restoring, pass
    // straight through.
    if (m_shown)
        return;
    m_shown = true;
    // The offset between the screen's available centre and the window's own centre becomes the
    // window's position, centring it. A maximised window is left where the system put it.
    if (!isMaximized() && screen())
        move(screen()->availableGeometry().center() - rect().center());
    // A database file made without the list indexes gets them before its
    // first list is read, once the window is there to say so.
    const QStringList indexes = dmFolianta->IndexesToAdd();
    if (!indexes.isEmpty()) {
        centralWidget()->setEnabled(false); // nor takes the focus meanwhile
        // Queued, so the window paints before the index build takes over. The list is captured by
        // value because the lambda runs after showEvent returns. AddMissingIndexes enables the
        // central widget again when it ends.
        QMetaObject::invokeMethod(
            this,
            [this, indexes] {
                TApplicationEvents::Guard([this, &indexes] {
                    // When the build is broken off, FocusTreeAtStart and its EndListReadAhead are
                    // skipped.
                    if (AddMissingIndexes(indexes))
                        FocusTreeAtStart();
                });
            },
            Qt::QueuedConnection);
        return;
    }
    FocusTreeAtStart();
}

void TfrmFoliantaMain::FocusTreeAtStart()
{
    tvLeft->setFocus(Qt::OtherFocusReason);
    // The tree gets the focus only when the window is active, which the
    // desktop may grant later, or never when there is no window manager:
    // the first category is selected at start-up all the same.
    if (!tvLeft->hasFocus())
        tvLeft->SelectFirstWhenNone();
    // Comes last, after the first category has been selected or focus has set one.
    dmFolianta->EndListReadAhead();
}

void TfrmFoliantaMain::EnableAllActions(bool value)
{
    // Everything is switched first, then six commands are forced back on so that opening a
    // database, quitting, help and the panel toggles stay usable without one.
    for (TAction *a : amManager->Actions())
        a->SetEnabled(value);
    for (TAction *a : {acFileOpen, acFileQuit, acHelpTitle, acHelpAbout, acViewLeft, acViewTitle})
        a->SetEnabled(true);
    // When enabling, the selection rules then turn off what does not apply, such as Modify and
    // Delete on an empty list.
    if (value)
        RefreshCommandStates();
}

void TfrmFoliantaMain::RefreshCommandStates()
{
    TADODataSet *books = dmFolianta->Books();
    // With no list open nothing changes, so the states EnableAllActions set still stand.
    if (!books->Active())
        return;
    const bool hasArticle = !books->IsEmpty();
    acEditModifyPaper->SetEnabled(hasArticle);
    acEditDelPaper->SetEnabled(hasArticle);
    const bool hasCategory = tvLeft->Selected().isValid();
    for (TAction *a : {acEditNewChildFL, acEditNewPaper, acEditModiFL, acEditDelFL})
        a->SetEnabled(hasCategory);
    // The organiser decides its own commands from the tree and grid it was given.
    RefreshOrganiseStates();
}

void TfrmFoliantaMain::RefreshOrganiseStates()
{
    acEditMoveBooks->SetEnabled(m_organise->CanMoveBooks());
    acEditMoveFL->SetEnabled(m_organise->CanUseCategory());
    // Importing a folder and moving a category both need a usable category.
    acFileImportFolder->SetEnabled(m_organise->CanUseCategory());
    acFileExport->SetEnabled(m_organise->CanExport());
    acFileBackup->SetEnabled(m_organise->CanBackup());
}

void TfrmFoliantaMain::ShowBookCount()
{
    // RecordCount of whatever the list holds now, either a category's articles or full-text hits.
    // The null check lets this run before BuildFullText has made the bar.
    const QString count = QString::number(dmFolianta->Books()->RecordCount());
    // Full-text hits from every category are no list of the selected one.
    pnlTitleCaption->setText(FullTextBar && FullTextBar->ListsAllCategories()
                                 ? QStringLiteral("所有类别中的全文检索结果(%1)").arg(count)
                                 : QStringLiteral("当前类别下所有文章列表(%1)").arg(count));
    // The grid is named after its header, count included.
    cgBook->setAccessibleName(pnlTitleCaption->text());
}

void TfrmFoliantaMain::LoadGroupTree()
{
    // Cleared even when no database is open, so the tree is left empty then.
    tvLeftNodes->Clear();
    TADODataSet *groups = dmFolianta->Groups();
    if (!groups->Active())
        return;
    // Adding nodes must never reload the article list.
    const TTreeView::ChangeHandler onChange = tvLeft->OnChange();
    tvLeft->SetOnChange(nullptr);
    // The guard puts the handler back even if Rebuild throws.
    const auto reattach = qScopeGuard([this, onChange] { tvLeft->SetOnChange(onChange); });
    // GroupRowsOf reads the open group table into rows, and the model rebuilds the whole tree from
    // them.
    tvLeftNodes->Rebuild(GroupRowsOf(*groups));
}

void TfrmFoliantaMain::AddGroupNode(const QModelIndex &parent, const QString &id, const QString &name)
{
    tvLeftNodes->AddNode(tvLeftNodes->nodeFromIndex(parent), id, name);
}

QString TfrmFoliantaMain::GroupPath(const QModelIndex &node) const
{
    return TGroupTree::GroupPath(tvLeftNodes->nodeFromIndex(node));
}

void TfrmFoliantaMain::tvLeftChange(const QModelIndex &node)
{
    // With no database open, nothing is opened and the status panels stay as they were.
    if (!dmFolianta->Groups()->Active())
        return;
    // The commands, the path and the count follow the list also when it
    // could not be filled (and is closed).
    const auto follow = qScopeGuard([&] {
        RefreshCommandStates();
        sbText->SetPanelText(0, node.isValid() ? GroupPath(node) : QString());
        ShowBookCount();
    });
    // An invalid node lists group -1, the same id EditGroup gives top-level categories as their
    // parent.
    dmFolianta->OpenBookList(node.isValid() ? node.data(TGroupTreeModel::IdRole).toString() : QStringLiteral("-1"));
    // A full-text search under way lists its hits again, for this category.
    if (FullTextBar && FullTextBar->Searching())
        FullTextBar->Repeat();
}

void TfrmFoliantaMain::tvLeftContextPopup()
{
    // The popup's entries follow the grid's and tree's current state as the popup opens.
    RefreshCommandStates();
}

void TfrmFoliantaMain::tiFulExpandClick()
{
    tvLeft->FullExpand();
    // The list is reloaded for whatever is selected once the tree has expanded.
    tvLeftChange(tvLeft->Selected());
}

void TfrmFoliantaMain::tiFullColClick()
{
    tvLeft->FullCollapse();
    tvLeftChange(tvLeft->Selected());
}

void TfrmFoliantaMain::acEditNewMainFLExecute()
{
    if (dmFolianta->Groups()->Active())
        EditGroup(GroupEdit::NewTopLevel);
}

void TfrmFoliantaMain::acEditNewChildFLExecute()
{
    const QModelIndex selected = tvLeft->Selected();
    if (!dmFolianta->Groups()->Active() || !selected.isValid())
        return;
    // A node at level DeepestParentLevel or deeper takes no children. With a limit of 3, a level-2
    // node gets a child and a level-3 node gets the message.
    constexpr int deepestParent = TGroupTree::DeepestParentLevel;
    if (tvLeftNodes->nodeFromIndex(selected)->level() < deepestParent) {
        EditGroup(GroupEdit::NewChild);
        return;
    }
    TPrompt::Instance().MessageBox(
        this, QStringLiteral("分类层数最多支持[ ") + QString::number(deepestParent) + QStringLiteral(" ]层!"),
        QStringLiteral("提示"), TMsgIcon::Question, TMsgButtons::OK);
}

void TfrmFoliantaMain::acEditModiFLExecute()
{
    if (dmFolianta->Groups()->Active() && tvLeft->Selected().isValid())
        EditGroup(GroupEdit::Rename);
}

void TfrmFoliantaMain::EditGroup(GroupEdit mode)
{
    if (!dmFolianta->Groups()->Active())
        return;
    // Null when nothing is selected; the NewChild and Rename branches then set up and save
    // nothing.
    TGroupTree::Node *selected = tvLeftNodes->nodeFromIndex(tvLeft->Selected());
    {
        // The dialog lives in an inner block, so it is destroyed before the selection and status
        // are updated.
        auto dialog = std::make_unique<TFrmFoliantaFlEdit>(this);
        if (mode == GroupEdit::NewTopLevel) {
            dialog->HideParentName();
        } else if (mode == GroupEdit::NewChild && selected) {
            dialog->SetParentName(selected->caption());
        } else if (mode == GroupEdit::Rename && selected) {
            dialog->SetCurrentName(selected->caption());
            if (selected->parent())
                dialog->SetParentName(selected->parent()->caption());
            else
                dialog->HideParentName();
        }
        const auto save = [&](const QString &name) {
            // The new id is read from the group table's current row right after the insert
            // succeeds.
            const auto newId = [this] {
                return dmFolianta->Groups()->FieldByName(QStringLiteral("GROUP_ID")).AsString();
            };
            if (mode == GroupEdit::NewTopLevel) {
                // An empty id and parent -1 ask SaveGroup for a new top-level group.
                if (!dmFolianta->SaveGroup(GroupOp::Insert, QString(), QStringLiteral("-1"), name))
                    return false;
                tvLeftNodes->AddNode(nullptr, newId(), name);
            } else if (mode == GroupEdit::NewChild && selected) {
                if (!dmFolianta->SaveGroup(GroupOp::Insert, QString(), selected->id(), name))
                    return false;
                tvLeftNodes->AddNode(selected, newId(), name);
            } else if (mode == GroupEdit::Rename && selected) {
                if (!dmFolianta->SaveGroup(GroupOp::Rename, selected->id(), QString(), name))
                    return false;
                tvLeftNodes->RenameNode(selected, name);
            }
            return true;
        };
        // A name that cannot be stored is offered again, with the reason.
        while (dialog->exec() == QDialog::Accepted) {
            if (save(dialog->CurrentName()))
                break;
            // A rename conflict goes to ResolveFailedRename: true closes the dialog, false reopens
            // it, and continue skips the generic message.
            if (mode == GroupEdit::Rename && selected) {
                if (ResolveFailedRename(dialog.get(), selected))
                    break;
                continue;
            }
            ShowWriteFailure(dialog.get(), QStringLiteral("分类未能保存。"), true, dmFolianta->LastError());
        }
    }
    // When nothing is selected but the tree has nodes, the first top-level node is selected and
    // its path shown.
    if (!tvLeft->Selected().isValid() && tvLeftNodes->rowCount() > 0) {
        tvLeft->SetSelected(tvLeftNodes->index(0, 0));
        sbText->SetPanelText(0, GroupPath(tvLeft->Selected()));
    } else if (tvLeft->Selected().isValid()) {
        sbText->SetPanelText(0, GroupPath(tvLeft->Selected()));
    } else {
        sbText->SetPanelText(0, QString());
    }
    RefreshCommandStates();
}

void TfrmFoliantaMain::acEditDelFLExecute()
{
    const QModelIndex selected = tvLeft->Selected();
    if (!dmFolianta->Groups()->Active() || !selected.isValid())
        return;
    TGroupTree::Node *node = tvLeftNodes->nodeFromIndex(selected);
    const auto refuse = [this](const QString &text) {
        TPrompt::Instance().MessageBox(this, text, QStringLiteral("提示"), TMsgIcon::Question, TMsgButtons::OK);
    };
    // Both refusals come before the confirmation, so the user is never asked about a deletion that
    // would be refused.
    if (node->hasChildren()) {
        refuse(QStringLiteral("存在下级, 不能删除!"));
        return;
    }
    // Books holds the selected category's list, so a non-empty list means the category still has
    // articles.
    if (!dmFolianta->Books()->IsEmpty()) {
        refuse(QStringLiteral("当前分类下存在文章, 不能删除!"));
        return;
    }
    if (TPrompt::Instance().MessageBox(this,
                                       QStringLiteral("确定删除当前分类 [") + node->caption() + QStringLiteral("] 吗?"),
                                       QStringLiteral("提示"), TMsgIcon::Question, TMsgButtons::OKCancel)
        != TModalResult::mrOk)
        return;
    // Removing the node moves the selection to a neighbour, which lists
    // that category's articles.
    if (dmFolianta->SaveGroup(GroupOp::Delete, node->id(), QString(), QString()))
        tvLeftNodes->DeleteNode(node);
    else
        ResolveFailedGroupDelete(node);
    // A failed delete may still have removed the node; with no selection left, the path panel is
    // cleared.
    if (!tvLeft->Selected().isValid())
        sbText->SetPanelText(0, QString());
    RefreshCommandStates();
}

void TfrmFoliantaMain::EditBook(BookEdit mode)
{
    TADODataSet *books = dmFolianta->Books();
    const QModelIndex category = tvLeft->Selected();
    if (!books->Active() || !category.isValid())
        return;
    // Made on demand; the guard always frees it when the command ends, so each edit gets a fresh
    // dialog.
    if (!FrmFoliantaDetailEdit)
        FrmFoliantaDetailEdit = std::make_unique<TFrmFoliantaDetailEdit>(this, dmFolianta);
    // Freed also when an error ends the command.
    const auto freeDialog = qScopeGuard([this] { FrmFoliantaDetailEdit.reset(); });
    if (mode == BookEdit::New) {
        // The new record gets today's date and the selected category before the dialog shows it.
        books->Append();
        // BOOK_ID and BOOK_ORDER are given when the record is stored.
        try {
            books->FieldByName(QStringLiteral("BOOK_DATE")).SetAsDate(QDate::currentDate());
            books->FieldByName(QStringLiteral("BOOK_GROUP"))
                .SetAsString(category.data(TGroupTreeModel::IdRole).toString());
        } catch (...) {
            // Nothing typed yet: no half-made record is left in the list.
            books->Cancel();
            throw;
        }
    }
    // Called for both modes; a rejected dialog below cancels the record, whichever mode opened it.
    books->Edit();
    // A record that cannot be stored keeps what the user typed: the dialog
    // shows it again with the reason, until it is stored or cancelled.
    for (;;) {
        if (FrmFoliantaDetailEdit->exec() != QDialog::Accepted) {
            books->Cancel();
            break;
        }
        // Only AppError is caught here; anything else leaves the command through the scope guard
        // to the exception hook.
        try {
            dmFolianta->PostBook();
            break;
        } catch (const AppError &error) {
            // true means stored or settled; false shows the dialog again with what was typed.
            if (ResolveFailedPost(FrmFoliantaDetailEdit.get(), error))
                break;
        }
    }
    FrmFoliantaDetailEdit.reset();
    // Count and commands follow the list, which may have gained or kept a row.
    ShowBookCount();
    RefreshCommandStates();
}

void TfrmFoliantaMain::acEditNewPaperExecute()
{
    if (dmFolianta->Books()->Active())
        EditBook(BookEdit::New);
}

void TfrmFoliantaMain::acEditModifyPaperExecute()
{
    if (dmFolianta->Books()->Active() && !dmFolianta->Books()->IsEmpty())
        EditBook(BookEdit::Modify);
}

void TfrmFoliantaMain::acEditDelPaperExecute()
{
    TADODataSet *books = dmFolianta->Books();
    if (!books->Active() || books->IsEmpty())
        return;
    // The title is read before asking, so the prompt names the row about to go.
    const QString title = books->FieldByName(QStringLiteral("BOOK_NAME")).AsString();
    if (TPrompt::Instance().MessageBox(this, QStringLiteral("确定删除当前文章 [") + title + QStringLiteral("] 吗?"),
                                       QStringLiteral("提示"), TMsgIcon::Question, TMsgButtons::OKCancel)
        != TModalResult::mrOk)
        return;
    try {
        dmFolianta->DeleteBook();
    } catch (const AppError &error) {
        // Conflicts are settled in ResolveFailedBookDelete; the count and commands follow either
        // way.
        ResolveFailedBookDelete(error);
    }
    ShowBookCount();
    RefreshCommandStates();
}

void TfrmFoliantaMain::ShowWriteFailure(QWidget *owner, const QString &what, bool offeredAgain, const QString &detail)
{
    // The text is the given sentence, then the data module's wording for whether the entry is
    // offered again, then the detail after a blank line.
    TPrompt::Instance().MessageBox(
        owner, what + dmFolianta->WriteFailureText(offeredAgain) + QStringLiteral("\n\n详细信息: ") + detail,
        QStringLiteral("提示"), TMsgIcon::Warning, TMsgButtons::OK);
}

TModalResult TfrmFoliantaMain::Ask(QWidget *owner, const QString &text, TMsgButtons buttons)
{
    return TPrompt::Instance().MessageBox(owner, text, QStringLiteral("提示"), TMsgIcon::Question, buttons);
}

bool TfrmFoliantaMain::ResolveFailedPost(QWidget *dialog, const AppError &failure)
{
    try {
        // Returns true when the article ends up stored, false to show the edit dialog again.
        switch (failure.kind()) {
        case TErrorKind::RowChanged:
            switch (Ask(dialog,
                        QStringLiteral("别人在您编辑期间修改了这篇文章，您的修改还没有保存。\n\n"
                                       "按[是]重新读取这篇文章，显示别人修改后的内容(您的修改将被放弃)；\n"
                                       "按[否]用您的修改覆盖别人的修改；\n"
                                       "按[取消]回到编辑，什么也不改变。"),
                        TMsgButtons::YesNoCancel)) {
            case TModalResult::mrYes:
                // Yes rereads the other version and drops the user's changes; false shows that
                // version in the dialog.
                dmFolianta->RefreshBook(TRefreshMode::DropChanges);
                return false;
            case TModalResult::mrNo:
                // No rereads the row but keeps the typed values, then stores again; if that post
                // fails, the catch below settles the new failure.
                dmFolianta->RefreshBook(TRefreshMode::KeepChanges);
                dmFolianta->PostBook();
                return true;
            default:
                return false;
            }
        case TErrorKind::RowDeleted:
            if (Ask(dialog,
                    QStringLiteral("别人在您编辑期间删除了这篇文章，您的修改还没有保存。\n\n"
                                   "按[确定]把您的内容保存为一篇新文章；按[取消]回到编辑。"),
                    TMsgButtons::OKCancel)
                != TModalResult::mrOk)
                return false;
            // The edited content is stored as a new article in place of the one that was deleted.
            dmFolianta->RepostBookAsNew();
            dmFolianta->PostBook();
            return true;
        default:
            ShowWriteFailure(dialog, QStringLiteral("文章未能保存。"), true, failure.message());
            return false;
        }
    } catch (const AppError &error) {
        // Reading the other version or storing again failed in turn.
        return ResolveFailedPost(dialog, error);
    }
}

bool TfrmFoliantaMain::ResolveFailedRename(TFrmFoliantaFlEdit *dialog, TGroupTree::Node *node)
{
    QString stored;
    // SaveGroup reports failure by its return value, so the kind is read from LastFailure rather
    // than from an exception.
    switch (dmFolianta->LastFailure()) {
    case TErrorKind::RowChanged:
        switch (Ask(dialog,
                    QStringLiteral("别人在您修改期间修改了这个分类，您的修改还没有保存。\n\n"
                                   "按[是]重新读取这个分类，显示别人修改后的名称(您输入的名称将被放弃)；\n"
                                   "按[否]用您输入的名称覆盖别人的修改；\n"
                                   "按[取消]回到编辑，什么也不改变。"),
                    TMsgButtons::YesNoCancel)) {
        case TModalResult::mrYes:
            // RefreshGroup puts the name now stored into stored; if the reread fails, that failure
            // is settled in turn.
            if (!dmFolianta->RefreshGroup(node->id(), stored))
                return ResolveFailedRename(dialog, node);
            tvLeftNodes->RenameNode(node, stored);
            dialog->SetCurrentName(stored);
            // false keeps the dialog open, now showing the stored name.
            return false;
        case TModalResult::mrNo: {
            // The typed name is taken first, because the reread renames the node to the stored
            // name.
            const QString typed = dialog->CurrentName();
            if (!dmFolianta->RefreshGroup(node->id(), stored))
                return ResolveFailedRename(dialog, node);
            tvLeftNodes->RenameNode(node, stored);
            if (!dmFolianta->SaveGroup(GroupOp::Rename, node->id(), QString(), typed))
                return ResolveFailedRename(dialog, node);
            tvLeftNodes->RenameNode(node, typed);
            return true;
        }
        default:
            return false;
        }
    case TErrorKind::RowDeleted:
        TPrompt::Instance().MessageBox(dialog, QStringLiteral("别人已经删除了这个分类，不能再修改它。"),
                                       QStringLiteral("提示"), TMsgIcon::Question, TMsgButtons::OK);
        dmFolianta->RefreshGroup(node->id(), stored); // drops its row
        tvLeftNodes->DeleteNode(node);
        // true closes the dialog, since the category no longer exists.
        return true;
    default:
        ShowWriteFailure(dialog, QStringLiteral("分类未能保存。"), true, dmFolianta->LastError());
        return false;
    }
}

void TfrmFoliantaMain::ResolveFailedGroupDelete(TGroupTree::Node *node)
{
    QString stored;
    switch (dmFolianta->LastFailure()) {
    case TErrorKind::RowChanged:
        switch (Ask(this,
                    QStringLiteral("别人在此期间修改了这个分类，它还没有删除。\n\n"
                                   "按[是]重新读取这个分类(不删除)；\n"
                                   "按[否]仍然删除它；\n"
                                   "按[取消]不删除。"),
                    TMsgButtons::YesNoCancel)) {
        case TModalResult::mrYes:
            // Yes keeps the category and shows its current name; a failed reread is settled again.
            if (dmFolianta->RefreshGroup(node->id(), stored))
                tvLeftNodes->RenameNode(node, stored);
            else
                ResolveFailedGroupDelete(node);
            return;
        case TModalResult::mrNo:
            // No rereads first, so the delete applies to the current version, then deletes; a
            // failure in either step is settled again.
            if (!dmFolianta->RefreshGroup(node->id(), stored)
                || !dmFolianta->SaveGroup(GroupOp::Delete, node->id(), QString(), QString()))
                ResolveFailedGroupDelete(node);
            else
                tvLeftNodes->DeleteNode(node);
            return;
        default:
            return;
        }
    case TErrorKind::RowDeleted:
        // What the user wanted is done already.
        TPrompt::Instance().MessageBox(this, QStringLiteral("这个分类已经被别人删除了。"), QStringLiteral("提示"),
                                       TMsgIcon::Question, TMsgButtons::OK);
        dmFolianta->RefreshGroup(node->id(), stored); // drops its row
        tvLeftNodes->DeleteNode(node);
        return;
    case TErrorKind::RowInUse:
        // Someone else filed something under it since the list was read:
        // the list shows what is there now, and the refusal is the one a
        // filled category always gets.
        tvLeftChange(tvLeft->Selected());
        // After the reload, an empty list means child categories are what blocked the delete.
        TPrompt::Instance().MessageBox(this,
                                       dmFolianta->Books()->IsEmpty() ? QStringLiteral("存在下级, 不能删除!")
                                                                      : QStringLiteral("当前分类下存在文章, 不能删除!"),
                                       QStringLiteral("提示"), TMsgIcon::Question, TMsgButtons::OK);
        return;
    default:
        // false: a delete is not offered again.
        ShowWriteFailure(this, QStringLiteral("分类未能删除。"), false, dmFolianta->LastError());
        return;
    }
}

void TfrmFoliantaMain::ResolveFailedBookDelete(const AppError &failure)
{
    try {
        switch (failure.kind()) {
        case TErrorKind::RowChanged:
            switch (Ask(this,
                        QStringLiteral("别人在此期间修改了这篇文章，它还没有删除。\n\n"
                                       "按[是]重新读取这篇文章，显示别人修改后的内容(不删除)；\n"
                                       "按[否]仍然删除它；\n"
                                       "按[取消]不删除。"),
                        TMsgButtons::YesNoCancel)) {
            case TModalResult::mrYes:
                dmFolianta->RefreshBook(TRefreshMode::DropChanges);
                return;
            case TModalResult::mrNo:
                // The delete runs only after a successful reread; if it throws, the catch below
                // settles that failure.
                if (dmFolianta->RefreshBook(TRefreshMode::DropChanges))
                    dmFolianta->DeleteBook();
                return;
            default:
                return;
            }
        case TErrorKind::RowDeleted:
            // What the user wanted is done already; the list follows.
            TPrompt::Instance().MessageBox(this, QStringLiteral("这篇文章已经被别人删除了。"), QStringLiteral("提示"),
                                           TMsgIcon::Question, TMsgButtons::OK);
            // The reread drops the row that no longer exists from the list.
            dmFolianta->RefreshBook(TRefreshMode::DropChanges);
            return;
        default:
            ShowWriteFailure(this, QStringLiteral("文章未能删除。"), false, failure.message());
            return;
        }
    } catch (const AppError &error) {
        ResolveFailedBookDelete(error);
    }
}

void TfrmFoliantaMain::acEditFindExecute()
{
    if (!dmFolianta->Groups()->Active())
        return;
    auto dialog = std::make_unique<TFrmFoliantaFind>(this);
    if (dialog->exec() != QDialog::Accepted)
        return;
    // SearchKindOf combines the title-or-content choice with the dialog's option index.
    const TSearchKind kind = SearchKindOf(dialog->ByTitle(), dialog->ItemIndex());
    const QModelIndex category = tvLeft->Selected();
    // The hits may be none or some: the article commands follow the list,
    // also when neither the search nor its fallback could fill it.
    const auto follow = qScopeGuard([this] {
        RefreshCommandStates();
        ShowBookCount();
    });
    // With no category selected the search is skipped, but the guard still refreshes commands and
    // count.
    if (category.isValid())
        dmFolianta->SearchBooks(kind, dialog->SearchText(), category.data(TGroupTreeModel::IdRole).toString());
}

void TfrmFoliantaMain::acHelpAboutExecute()
{
    {
        // In its own block, so the dialog is destroyed before the caption is read again.
        TfrmFoliantaAbout about(this);
        about.exec();
    }
    setWindowTitle(TApplication::Title());
}

void TfrmFoliantaMain::SearchFindBeforeExecute()
{
    // Find starts from the text selected in the reading pane.
    SearchFind->PresetFrom(dmPaperDetail->SelText());
}

void TfrmFoliantaMain::cgBookContextPopup()
{
    RefreshCommandStates();
}

void TfrmFoliantaMain::SetFullScreen(bool on)
{
    // Each Execute flips its check, so the checks are first set to on. Turning full screen on sets
    // them true, the flip makes them false and both panels hide; turning it off shows them again.
    acViewLeft->SetChecked(on);
    acViewTitle->SetChecked(on);
    acViewLeftExecute();
    acViewTitleExecute();
}

TViewFont TfrmFoliantaMain::ViewFont() const
{
    const QFont f = dmPaperDetail->font();
    TViewFont font;
    // Charset and colour are kept only in these fields, so a save reports what was last applied.
    font.Charset = m_viewCharset;
    font.Color = m_viewColor;
    // A font sized in pixels converts at 96 pixels per inch: 16 px gives 16 × 72 / 96 = 12 pt.
    font.Size = f.pointSize() > 0 ? f.pointSize() : qRound(f.pixelSize() * 72.0 / 96.0);
    font.Name = f.family();
    return font;
}

void TfrmFoliantaMain::ApplyViewFont(const TViewFont &font)
{
    QFont f(font.Name);
    // With a size of 0 or less, QFont's default size stays.
    if (font.Size > 0)
        f.setPointSize(font.Size);
    dmPaperDetail->setFont(f);
    m_viewCharset = font.Charset;
    m_viewColor = font.Color;
    QPalette p = dmPaperDetail->palette();
    // For a negative value, the window's own text colour is used.
    const QColor text = colorOf(font.Color, palette().color(QPalette::Text));
    // Only the Active and Inactive groups take the colour; Disabled keeps the style's.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::Text, text);
    dmPaperDetail->setPalette(p);
}

void TfrmFoliantaMain::acFileOpenExecute()
{
    const QString connectionString = SelectConnectionString(dmFolianta->Connection()->ConnectionString());
    // A blank result means the choice was cancelled, and nothing changes.
    if (IsBlankText(connectionString))
        return;
    // Emptied before connecting, so a failed connection leaves no categories from the old
    // database.
    tvLeftNodes->Clear();
    // Saved first, because ConnectSaved connects with the saved string.
    dmFolianta->SaveConnectionString(connectionString);
    if (!dmFolianta->ConnectSaved()) {
        TPrompt::Instance().MessageBox(this, QStringLiteral("不能连接到数据库!请重新设置数据连接!"),
                                       QStringLiteral("警告"), TMsgIcon::Warning, TMsgButtons::OK);
        if (!dmFolianta->ConnectDefault()) {
            EnableAllActions(false);
            return;
        }
    }
    EnableAllActions(true);
    // When the index build is broken off, the tree is not loaded.
    if (!AddMissingIndexes(dmFolianta->IndexesToAdd()))
        return;
    LoadGroupTree();
    tvLeftChange(tvLeft->Selected());
}

bool TfrmFoliantaMain::AddMissingIndexes(const QStringList &names)
{
    // Returns false only when the work was broken off; a failed build still returns true with a
    // status note, as lists work without indexes.
    if (names.isEmpty())
        return true;
    // The file name is read on the UI thread before the worker starts.
    const QString file = dmFolianta->Connection()->DatabaseFile();
    centralWidget()->setEnabled(false);
    ActionMainMenuBar1->setEnabled(false);
    // One override push, matched by the guard's restore; it nests with the pushes made for server
    // calls.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    sbText->showMessage(QStringLiteral("正在为文章列表和检索建立索引(每个数据库只需一次)，请稍候……"));
    const auto restore = qScopeGuard([this] {
        QGuiApplication::restoreOverrideCursor();
        ActionMainMenuBar1->setEnabled(true);
        centralWidget()->setEnabled(true);
    });
    // Quitting meanwhile sets breakOff, which rolls the work back; so does a
    // termination signal, which closes the window only once this returns.
    std::atomic_bool breakOff = false;
    QMetaObject::Connection onSignal;
    if (TerminationSignals *termination = TerminationSignals::Instance())
        onSignal =
            connect(termination, &TerminationSignals::TerminationRequested, this, [&breakOff] { breakOff = true; });
    // The lambda holds a reference to the local breakOff, so the connection is dropped before this
    // function returns, also on an exception.
    const auto stopListening = qScopeGuard([&onSignal] { disconnect(onSignal); });
    bool added = false;
    // AddListIndexes runs on another thread. RunOnWorker keeps events other than user input
    // flowing meanwhile, and breakOff goes both to the work and to RunOnWorker.
    RunOnWorker([&] { added = TdmFolianta::AddListIndexes(file, names, breakOff); }, breakOff,
                QEventLoop::ExcludeUserInputEvents);
    if (breakOff)
        return false;
    if (added)
        sbText->clearMessage();
    else
        sbText->showMessage(QStringLiteral("未能建立索引，文章列表和检索仍可使用，但会慢一些。"), 10000);
    return true;
}

void TfrmFoliantaMain::acFileQuitExecute()
{
    close();
}

void TfrmFoliantaMain::acViewLeftExecute()
{
    acViewLeft->SetChecked(!acViewLeft->Checked());
    // The panel and its splitter handle follow the check as it stands after the flip.
    pnlLeft->setVisible(acViewLeft->Checked());
    splMain->handle(1)->setVisible(acViewLeft->Checked());
}

void TfrmFoliantaMain::acViewTitleExecute()
{
    acViewTitle->SetChecked(!acViewTitle->Checked());
    pnlTitle->setVisible(acViewTitle->Checked());
    splRight->handle(1)->setVisible(acViewTitle->Checked());
}

void TfrmFoliantaMain::acViewFullExecute()
{
    acViewFull->SetChecked(!acViewFull->Checked());
    // SetFullScreen receives the check as it stands after the flip.
    SetFullScreen(acViewFull->Checked());
}

void TfrmFoliantaMain::acViewSetFontExecute()
{
    QFont font = dmPaperDetail->font();
    if (!TPrompt::Instance().ChooseFont(this, font))
        return;
    dmPaperDetail->setFont(font);
    // ViewFont reads the new font back from the pane, together with the stored charset and colour.
    dmFolianta->SaveViewFont(ViewFont());
}

void TfrmFoliantaMain::acHelpTitleExecute()
{
    TShell::Open(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("readme.txt")));
}

void TfrmFoliantaMain::acFilePreviewExecute()
{
    // When the pane is blank there is nothing to preview.
    if (IsBlankText(dmPaperDetail->toPlainText()))
        return;
    // A fresh report form for every preview, gone when the preview closes.
    const auto form = std::make_unique<TfrmFoliantaPrint>(this);
    // The preview gets the pane's wrapped lines, so it breaks lines where the screen does.
    form->SetArticle(dmFolianta->Books()->FieldByName(QStringLiteral("BOOK_NAME")).AsString(),
                     DisplayedLines(*dmPaperDetail));
    // The pane's tab stops, counted in widths of its font's digit 0.
    if (const qreal digit = QFontMetricsF(dmPaperDetail->font()).horizontalAdvance(u'0'); digit > 0)
        form->SetTabStopColumns(dmPaperDetail->tabStopDistance() / digit);
    form->ShowPreview();
}

void TfrmFoliantaMain::ActionMainMenuBar1Popup()
{
    // Each action updates its own state before the window's selection rules are applied on top.
    amManager->UpdateActions();
    RefreshCommandStates();
}

void TfrmFoliantaMain::ApplicationEvents1Exception(std::exception_ptr error)
{
    // Errors that no command catches end that command and go no further;
    // only a server that went away is told, as the user waited for it.
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        // From the error's kind, the connection's lost flag and the message, the data module
        // returns a message, or an empty text when nothing is to be shown.
        const QString message =
            dmFolianta->ServerOutageMessage(e.kind(), dmFolianta->Connection()->Lost(), e.message());
        if (!message.isEmpty())
            TPrompt::Instance().MessageBox(this, message, QStringLiteral("警告"), TMsgIcon::Warning, TMsgButtons::OK);
    } catch (...) {}
}
