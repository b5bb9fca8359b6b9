/*
 * Builds the fixed-size search dialog. A grid holds the text field, the two opposite boxes and the
 * scope group, and the query and cancel buttons sit in a column at the right. The query button is
 * the default but stays disabled until edNrChange sees text that is not blank. Query accepts the
 * dialog and cancel rejects it; the caller then reads SearchText, ByTitle and ItemIndex.
 */
#include "folianta/dialogs/TFrmFoliantaFind.h"

#include "platform/text/BlankText.h"
#include "platform/ui/DesignFont.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmFoliantaFind::TFrmFoliantaFind(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmFoliantaFind"));
    setWindowTitle(QStringLiteral("文章检索..."));
    setFont(DesignFont(QStringLiteral("Tahoma"), 12));
    setFixedSize(407, 110);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    lbNr = new QLabel(QStringLiteral("查找内容(&F):"), this);
    lbNr->setObjectName(QStringLiteral("lbNr"));
    edNr = new QLineEdit(this);
    edNr->setObjectName(QStringLiteral("edNr"));
    // The buddy lets the label's Alt key move the focus into the text field.
    lbNr->setBuddy(edNr);

    cbBt = new QCheckBox(QStringLiteral("按标题(&B)"), this);
    cbBt->setObjectName(QStringLiteral("cbBt"));
    // Titles start checked and authors unchecked, so the two boxes are opposite from the start;
    // the toggle handlers keep them that way.
    cbBt->setChecked(true);
    cbAutor = new QCheckBox(QStringLiteral("按作者(&A)"), this);
    cbAutor->setObjectName(QStringLiteral("cbAutor"));

    rgFw = new QGroupBox(QStringLiteral("范围"), this);
    rgFw->setObjectName(QStringLiteral("rgFw"));
    // The group gives each radio button the loop index as its id, so checkedId is 0 for the first
    // item and 1 for the second.
    rgFwItems = new QButtonGroup(rgFw);
    auto *scope = new QHBoxLayout(rgFw);
    scope->setContentsMargins(8, 2, 8, 4);
    const QString items[] = {QStringLiteral("全部分类(&F)"), QStringLiteral("当前分类(&V)")};
    for (int i = 0; i < 2; ++i) {
        auto *item = new QRadioButton(items[i], rgFw);
        item->setObjectName(QStringLiteral("rgFw%1").arg(i));
        rgFwItems->addButton(item, i);
        scope->addWidget(item);
    }
    // The dialog opens on the first item, all categories.
    rgFwItems->button(0)->setChecked(true);

    btnQuery = new QPushButton(QStringLiteral("检索(&Q)"), this);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    btnQuery->setDefault(true);
    // Disabled because the field starts empty, and no textChanged arrives until the user types.
    btnQuery->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *choices = new QVBoxLayout;
    choices->setSpacing(2);
    choices->addWidget(cbBt);
    choices->addWidget(cbAutor);
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(6);
    fields->addWidget(lbNr, 0, 0);
    fields->addWidget(edNr, 0, 1, 1, 2);
    fields->addLayout(choices, 1, 0, 1, 2);
    fields->addWidget(rgFw, 1, 2);
    // The text field spans columns 1 and 2, so the stretch on column 2 gives any extra width to
    // the field and to the scope group below it.
    fields->setColumnStretch(2, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnQuery);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 8);
    layout->setSpacing(10);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    setTabOrder(edNr, cbBt);
    setTabOrder(cbBt, cbAutor);
    setTabOrder(cbAutor, rgFwItems->button(0));
    setTabOrder(rgFwItems->button(0), rgFwItems->button(1));
    setTabOrder(rgFwItems->button(1), btnQuery);
    setTabOrder(btnQuery, btnCancel);
    edNr->setFocus();

    connect(edNr, &QLineEdit::textChanged, this, [this] { edNrChange(); });
    // Whatever changes a box (a click, its key, a screen reader's toggle),
    // the other follows; setting it raises its own handler, which finds the
    // first box already opposite and changes nothing more.
    connect(cbBt, &QCheckBox::toggled, this, [this] { cbBtClick(); });
    connect(cbAutor, &QCheckBox::toggled, this, [this] { cbAutorClick(); });
    connect(btnQuery, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

QString TFrmFoliantaFind::SearchText() const
{
    return edNr->text();
}

bool TFrmFoliantaFind::ByTitle() const
{
    return cbBt->isChecked();
}

int TFrmFoliantaFind::ItemIndex() const
{
    return rgFwItems->checkedId();
}

// Runs on every edit, so clearing the field, or leaving only what IsBlankText treats as blank,
// disables the query again.
void TFrmFoliantaFind::edNrChange()
{
    btnQuery->setEnabled(!IsBlankText(edNr->text()));
}

void TFrmFoliantaFind::cbBtClick()
{
    // Unchecking titles checks authors, and checking titles unchecks authors.
    cbAutor->setChecked(!cbBt->isChecked());
}

void TFrmFoliantaFind::cbAutorClick()
{
    cbBt->setChecked(!cbAutor->isChecked());
}

void TFrmFoliantaFind::btnQueryClick()
{
    accept();
}

void TFrmFoliantaFind::btnCancelClick()
{
    reject();
}
