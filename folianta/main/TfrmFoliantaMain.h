#pragma once

#include "folianta/main/TGroupTree.h"
#include "platform/ui/TPrompt.h"

#include <QMainWindow>
#include <exception>
#include <memory>

class AppError;
class QLabel;
class QMenuBar;
class QSplitter;
class TAction;
class TSearchFind;
class TActionList;
class TDBGrid;
class TDBGridModel;
class TFrmFoliantaDetailEdit;
class TFrmFoliantaFlEdit;
class TFullTextBar;
class TDBMemo;
class TMenuItem;
class TPopupMenu;
class TStatusBar;
class TTreeView;
class TGroupTreeModel;
class TOrganiseCommands;
class TdmFolianta;
struct TViewFont;

// The article manager's main window: category tree at the left, article
// list at the top right, the reading pane below it.
class TfrmFoliantaMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmFoliantaMain(QWidget *parent = nullptr);
    ~TfrmFoliantaMain() override;

    static const QString ApplicationTitle;

    void EnableAllActions(bool value);
    void RefreshCommandStates();
    void ShowBookCount();
    void SetFullScreen(bool on);

    void LoadGroupTree();
    // Appends a node (parent invalid: a top-level node).
    void AddGroupNode(const QModelIndex &parent, const QString &id, const QString &name);
    // The names from the top-level ancestor down to node, joined by "->".
    QString GroupPath(const QModelIndex &node) const;
    enum class GroupEdit {
        NewTopLevel = 0,
        NewChild = 1,
        Rename = 2,
    };
    void EditGroup(GroupEdit mode);
    // The selection changed (also called directly); node: a tree row, or
    // an invalid index for none.
    void tvLeftChange(const QModelIndex &node);
    void tvLeftContextPopup();
    void tiFulExpandClick();
    void tiFullColClick();
    void acEditNewMainFLExecute();
    void acEditNewChildFLExecute();
    void acEditModiFLExecute();
    void acEditDelFLExecute();

    enum class BookEdit {
        // A new article in the selected category.
        New = 0,
        // The current article.
        Modify = 1,
    };
    void EditBook(BookEdit mode);
    void acEditNewPaperExecute();
    void acEditModifyPaperExecute();
    void acEditDelPaperExecute();
    void cgBookContextPopup();
    void SearchFindBeforeExecute();
    void acEditFindExecute();
    void acHelpAboutExecute();

    // The reading font in the form the settings keep, and back.
    TViewFont ViewFont() const;
    void ApplyViewFont(const TViewFont &font);

    void acFileOpenExecute();
    void acFileQuitExecute();
    void acViewLeftExecute();
    void acViewTitleExecute();
    void acViewFullExecute();
    void acViewSetFontExecute();
    void acHelpTitleExecute();
    void acFilePreviewExecute();
    void ActionMainMenuBar1Popup();
    void ApplicationEvents1Exception(std::exception_ptr error);

    // Tells the user that a write failed: what, why (the database file's
    // state, the server's refusal, another writer, a server gone), what to
    // do, and the database's own words.
    void ShowWriteFailure(QWidget *owner, const QString &what, bool offeredAgain, const QString &detail);

protected:
    void showEvent(QShowEvent *event) override;

private:
    TdmFolianta *dmFolianta = nullptr;

    QMenuBar *ActionMainMenuBar1;
    TStatusBar *sbText;
    QSplitter *splMain;
    QWidget *pnlLeft;
    QLabel *Panel5;
    TTreeView *tvLeft;
    TGroupTreeModel *tvLeftNodes;
    QWidget *Panel2;
    QSplitter *splRight;
    QWidget *pnlTitle;
    QLabel *pnlTitleCaption;
    QWidget *Panel7;
    TDBGrid *cgBook;
    TDBGridModel *cgBookDBTableView1; // a TBookGridModel
    QWidget *Panel4;
    TDBMemo *dmPaperDetail;

    TActionList *amManager;
    TAction *acFileOpen;
    TAction *acFileImport;
    TAction *acFileQuit;
    TAction *acEditFind;
    TAction *acEditNewMainFL;
    TAction *acEditNewChildFL;
    TAction *acEditModiFL;
    TAction *acEditDelFL;
    TAction *acEditNewPaper;
    TAction *acEditModifyPaper;
    TAction *acEditDelPaper;
    TAction *acViewLeft;
    TAction *acViewTitle;
    TAction *acHelpTitle;
    TAction *acHelpAbout;
    TAction *EditCut;
    TAction *EditCopy;
    TAction *EditPaste;
    TAction *EditSelectAll;
    TAction *EditUndo;
    TAction *EditDelete;
    TAction *acViewSetFont;
    TAction *acViewFull;
    TSearchFind *SearchFind;
    TAction *acFilePreview;
    TAction *acFilePrint;
    // Organising the collection (TOrganiseCommands).
    TAction *acFileImportFolder;
    TAction *acFileExport;
    TAction *acFileBackup;
    TAction *acEditMoveBooks;
    TAction *acEditMoveFL;

    TPopupMenu *pmLeft;
    TPopupMenu *pmPaperTitle;
    TPopupMenu *pmDetailEdit;
    TMenuItem *tiFulExpand;
    TMenuItem *tiFullCol;

    void BuildControls();
    void BuildCommands();
    void BuildMenus();
    void FormCreate();
    void FormDestroy();
    // The first category is selected when the tree takes the focus at the
    // first show.
    void FocusTreeAtStart();
    // Adds the list indexes that the database file lacks, on a worker,
    // while the window says so in its status bar and takes no input. False
    // when the program quits meanwhile (the work is rolled back).
    bool AddMissingIndexes(const QStringList &names);
    // The organising commands follow the same moments as the six of
    // RefreshCommandStates.
    void RefreshOrganiseStates();
    // A question of the shared collection, owned by owner ("提示").
    TModalResult Ask(QWidget *owner, const QString &text, TMsgButtons buttons);
    // After a failed store of the article being edited in dialog: asks what
    // to do about someone else's change (read theirs, overwrite, or go on
    // editing) or deletion (store it as a new article), or says why it
    // failed. True when the article got stored after all; false to show
    // the dialog again.
    bool ResolveFailedPost(QWidget *dialog, const AppError &failure);
    // The same after a failed rename of node's category in dialog: true
    // when it is done with (renamed after all, or gone).
    bool ResolveFailedRename(TFrmFoliantaFlEdit *dialog, TGroupTree::Node *node);
    // After a failed delete of the current article or of node's category.
    void ResolveFailedBookDelete(const AppError &failure);
    void ResolveFailedGroupDelete(TGroupTree::Node *node);

    // The full-text search: its bar above the article list, its commands
    // (open, next and previous occurrence) and its status-bar notes.
    void BuildFullText();
    void acEditFullTextExecute();
    TFullTextBar *FullTextBar = nullptr;
    TAction *acEditFullText = nullptr;
    TAction *acEditFullTextNext = nullptr;
    TAction *acEditFullTextPrior = nullptr;
    QLabel *sbFullTextIndex = nullptr;
    QLabel *sbFullTextHits = nullptr;

    // The article dialog while a new or modify command runs.
    std::unique_ptr<TFrmFoliantaDetailEdit> FrmFoliantaDetailEdit;
    std::unique_ptr<TOrganiseCommands> m_organise;

    int m_viewCharset = 134; // GB2312
    qint32 m_viewColor = 0;
    bool m_shown = false;
};
