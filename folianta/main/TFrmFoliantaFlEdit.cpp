/*
 * Builds the category-name dialog: a header band, a grid with the parent's name above the editable
 * category name, and the shared button band. Before exec() the caller fills it through
 * SetParentName or HideParentName and SetCurrentName; after an accepted result it reads
 * CurrentName(). OK and Cancel only close the dialog, and OK's enabled state follows the name
 * field through leCurrentNameChange.
 */
#include "folianta/main/TFrmFoliantaFlEdit.h"

#include "folianta/main/DialogBands.h"
#include "platform/text/BlankText.h"
#include "platform/ui/DesignFont.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFrmFoliantaFlEdit::TFrmFoliantaFlEdit(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmFoliantaFlEdit"));
    setWindowTitle(QStringLiteral("分类维护"));
    setFont(DesignFont(QStringLiteral("Tahoma"), 12));
    // Fixed size, so the dialog does not resize when HideParentName removes the parent row.
    setFixedSize(362, 178);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const THeaderBand band =
        MakeHeaderBand(this, 37, QStyle::SP_DirIcon, QStringLiteral("分类维护中，完成后按[确定]后保存."));
    Panel2 = band.panel;
    Image1 = band.image;
    Label1 = band.hint;
    layout->addWidget(Panel2);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *grid = new QGridLayout(Panel1);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    lbParentName = new QLabel(QStringLiteral("父类名称(&P):"), Panel1);
    lbParentName->setObjectName(QStringLiteral("lbParentName"));
    edParentName = new QLineEdit(Panel1);
    edParentName->setObjectName(QStringLiteral("edParentName"));
    // Disabled, so it cannot be edited and takes no focus; only SetParentName fills it.
    edParentName->setEnabled(false);
    lbParentName->setBuddy(edParentName);
    lbCurrentName = new QLabel(QStringLiteral("分类名称(&R):"), Panel1);
    lbCurrentName->setObjectName(QStringLiteral("lbCurrentName"));
    leCurrentName = new QLineEdit(Panel1);
    leCurrentName->setObjectName(QStringLiteral("leCurrentName"));
    lbCurrentName->setBuddy(leCurrentName);
    grid->addWidget(lbParentName, 0, 0);
    grid->addWidget(edParentName, 0, 1);
    grid->addWidget(lbCurrentName, 1, 0);
    grid->addWidget(leCurrentName, 1, 1);
    // An empty third row takes the spare height, keeping the two field rows at the top.
    grid->setRowStretch(2, 1);
    layout->addWidget(Panel1, 1);

    const TButtonBand buttons = AddButtonBand(this, layout, 34, false);
    Bevel1 = buttons.bevel;
    Panel3 = buttons.panel;
    btnOk = buttons.ok;
    // Starts disabled because the name starts empty; SetCurrentName goes through setText, which
    // emits textChanged, so a prefilled name enables it through leCurrentNameChange.
    btnOk->setEnabled(false);
    btnCancel = buttons.cancel;

    // Tab runs from the name to OK to Cancel; the disabled parent field is skipped.
    setTabOrder(leCurrentName, btnOk);
    setTabOrder(btnOk, btnCancel);
    leCurrentName->setFocus();

    connect(leCurrentName, &QLineEdit::textChanged, this, [this] { leCurrentNameChange(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TFrmFoliantaFlEdit::SetParentName(const QString &name)
{
    edParentName->setText(name);
}

void TFrmFoliantaFlEdit::HideParentName()
{
    lbParentName->hide();
    edParentName->hide();
}

QString TFrmFoliantaFlEdit::CurrentName() const
{
    return leCurrentName->text();
}

void TFrmFoliantaFlEdit::SetCurrentName(const QString &name)
{
    leCurrentName->setText(name);
}

void TFrmFoliantaFlEdit::leCurrentNameChange()
{
    // Re-evaluated on every change of the text, typed or set, so OK always matches the current
    // name.
    btnOk->setEnabled(!IsBlankText(leCurrentName->text()));
}

void TFrmFoliantaFlEdit::btnOkClick()
{
    accept();
}

void TFrmFoliantaFlEdit::btnCancelClick()
{
    reject();
}
