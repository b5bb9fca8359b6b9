/*
 * Builds the export dialog from a header band, two group boxes of radio buttons (what to export
 * and how), and the shared OK/Cancel band. The constructor enables the scope choices from the two
 * flags the caller passes and preselects one. OK and Cancel only accept or reject; after exec()
 * the caller reads the checked buttons through Scope() and Format().
 */
#include "folianta/main/TFrmFoliantaExport.h"

#include "folianta/main/DialogBands.h"
#include "platform/ui/DesignFont.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Relies on the box already having a layout, as Box() gives it; each button joins that layout in
// call order, so the order of calls is the order on screen.
QRadioButton *Choice(const char *name, const char *caption, QWidget *box)
{
    auto *button = new QRadioButton(QString::fromUtf8(caption), box);
    button->setObjectName(QString::fromLatin1(name));
    box->layout()->addWidget(button);
    return button;
}

// Constructing the layout with the box as parent installs it as the box's layout, which Choice()
// then fills; the pointer need not be kept.
QGroupBox *Box(const char *name, const char *caption, QWidget *parent)
{
    auto *box = new QGroupBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    new QVBoxLayout(box);
    return box;
}

} // namespace

TFrmFoliantaExport::TFrmFoliantaExport(QWidget *owner, bool hasArticle, bool hasCategory) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmFoliantaExport"));
    setWindowTitle(QStringLiteral("导出"));
    setFont(DesignFont(QStringLiteral("Tahoma"), 12));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        MakeHeaderBand(this, 37, QStyle::SP_DialogSaveButton, QStringLiteral("选择导出的内容和格式，完成后按[确定]。"))
            .panel);

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("Panel1"));
    auto *boxes = new QVBoxLayout(body);
    boxes->setContentsMargins(12, 10, 12, 10);
    QGroupBox *scope = Box("gbScope", "导出内容", body);
    m_article = Choice("rbArticle", "当前文章(&A)", scope);
    m_category = Choice("rbCategory", "当前分类下的文章(&G)", scope);
    m_branch = Choice("rbBranch", "当前分类及其所有下级分类(&B)", scope);
    QGroupBox *format = Box("gbFormat", "导出为", body);
    m_textFiles = Choice("rbTextFiles", "文本文件，每篇文章一个文件(&T)", format);
    m_pdf = Choice("rbPdf", "一个 PDF 文件(&P)", format);
    boxes->addWidget(scope);
    boxes->addWidget(format);
    layout->addWidget(body, 1);

    const TButtonBand buttons = AddButtonBand(this, layout, 34, false);
    m_ok = buttons.ok;
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Category and branch both need a selected category, so one flag enables both; the choice
    // checked and focused is the category one when there is a category, else the article one.
    m_article->setEnabled(hasArticle);
    m_category->setEnabled(hasCategory);
    m_branch->setEnabled(hasCategory);
    (hasCategory ? m_category : m_article)->setChecked(true);
    m_textFiles->setChecked(true);
    // With neither flag set, the article choice is checked while disabled and OK stays off,
    // leaving only Cancel.
    m_ok->setEnabled(hasArticle || hasCategory);
    (hasCategory ? m_category : m_article)->setFocus();
}

// A three-way read: article if checked, else branch if checked, else category, so a state with
// none of the three checked reads as Category.
TExportScope TFrmFoliantaExport::Scope() const
{
    if (m_article->isChecked())
        return TExportScope::Article;
    return m_branch->isChecked() ? TExportScope::Branch : TExportScope::Category;
}

// Anything but the PDF button checked reads as text files, which the constructor checks by
// default.
TExportFormat TFrmFoliantaExport::Format() const
{
    return m_pdf->isChecked() ? TExportFormat::Pdf : TExportFormat::TextFiles;
}
