#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;

// What an export takes.
enum class TExportScope {
    Article,  // the current article
    Category, // the selected category's articles
    Branch,   // the selected category with every category below it
};

// What an export writes.
enum class TExportFormat {
    TextFiles, // a UTF-8 text file per article, a folder per category
    Pdf,       // one PDF file, each article on new pages
};

// Asks what to export and how. A choice that has nothing to take (no
// current article, no selected category) is disabled; OK is enabled while
// a choice is made.
class TFrmFoliantaExport : public QDialog
{
    Q_OBJECT
public:
    TFrmFoliantaExport(QWidget *owner, bool hasArticle, bool hasCategory);

    TExportScope Scope() const;
    TExportFormat Format() const;

private:
    QRadioButton *m_article;
    QRadioButton *m_category;
    QRadioButton *m_branch;
    QRadioButton *m_textFiles;
    QRadioButton *m_pdf;
    QPushButton *m_ok;
};
