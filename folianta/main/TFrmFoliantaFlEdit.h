#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The category dialog: the name of a new or renamed category, with the
// parent's name shown above it. OK is enabled only while the name is not
// blank.
class TFrmFoliantaFlEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmFoliantaFlEdit(QWidget *owner);

    // The parent's name, shown read-only above the name; hidden, label and
    // all, for a top-level category.
    void SetParentName(const QString &name);
    void HideParentName();
    QString CurrentName() const;
    void SetCurrentName(const QString &name);

    void leCurrentNameChange();
    void btnOkClick();
    void btnCancelClick();

private:
    QWidget *Panel2;
    QLabel *Image1;
    QLabel *Label1;
    QWidget *Panel1;
    QLabel *lbParentName;
    QLineEdit *edParentName;
    QLabel *lbCurrentName;
    QLineEdit *leCurrentName;
    QFrame *Bevel1;
    QWidget *Panel3;
    QPushButton *btnOk;
    QPushButton *btnCancel;
};
