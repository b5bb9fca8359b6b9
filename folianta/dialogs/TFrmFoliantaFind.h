#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The search dialog: the text to look for, whether titles or authors are
// searched (the two boxes always opposite), and in which categories.
// "检索(&Q)" is enabled only while the text is not blank.
class TFrmFoliantaFind : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmFoliantaFind(QWidget *owner);

    // The text to look for, as typed.
    QString SearchText() const;
    // True when titles are searched, false when authors are.
    bool ByTitle() const;
    // The chosen scope item: 0 all categories, 1 the selected category.
    int ItemIndex() const;

    void edNrChange();
    void cbBtClick();
    void cbAutorClick();
    void btnQueryClick();
    void btnCancelClick();

private:
    QLabel *lbNr;
    QLineEdit *edNr;
    QCheckBox *cbBt;
    QCheckBox *cbAutor;
    QGroupBox *rgFw;
    QButtonGroup *rgFwItems; // ids: 0 all categories, 1 the selected one
    QPushButton *btnQuery;
    QPushButton *btnCancel;
};
