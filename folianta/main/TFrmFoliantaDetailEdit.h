#pragma once

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;
class QPushButton;
class TAction;
class TActionList;
class TDBDateEdit;
class TDBEdit;
class TDBMemo;
class TEditAction;
class TMenuItem;
class TPopupMenu;
class TSearchFind;
class TdmFolianta;

// The article dialog: title, author, date and text of the current article
// of the list, edited in place through dsBook. The caller puts the record
// into insert or edit state before exec() and stores or discards it after;
// the dialog itself only says OK or Cancel. OK is enabled only while title
// and text are both non-blank.
class TFrmFoliantaDetailEdit : public QDialog
{
    Q_OBJECT
public:
    TFrmFoliantaDetailEdit(QWidget *owner, TdmFolianta *dm);
    ~TFrmFoliantaDetailEdit() override;

    static const QString ImportTitle;
    static const QString ImportFilter;
    static const QString ImportDefaultExt;

    void FormCreate();
    void FormDestroy();
    void dbeTitleChange();
    void btnOkClick();
    void btnCancelClick();
    void SearchFindBeforeExecute();
    void EditImportExecute();

private:
    void BuildControls();
    void BuildCommands();

    QWidget *Panel2;
    QLabel *Image1;
    QLabel *Label1;
    QLabel *Label2;
    QWidget *Panel1;
    QLabel *lbTitle;
    TDBEdit *dbeTitle;
    QLabel *lbAutor;
    TDBEdit *dbeAutor;
    QLabel *lbDate;
    TDBDateEdit *dbeDate;
    TDBMemo *dbeMemo;
    QFrame *Bevel1;
    QWidget *Panel3;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    TActionList *ActionList1;
    TEditAction *EditCut;
    TEditAction *EditCopy;
    TEditAction *EditPaste;
    TEditAction *EditSelectAll;
    TEditAction *EditUndo;
    TEditAction *EditDelete;
    TSearchFind *SearchFind;
    TAction *EditImport;
    TPopupMenu *pmBookEdit;
    TMenuItem *miImport;

    QPointer<TdmFolianta> m_dm;
};
