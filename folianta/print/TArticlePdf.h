#pragma once

#include "platform/report/TQRPage.h"

#include <QList>
#include <QString>

#include <memory>

class QWidget;
class TfrmFoliantaPrint;

// Articles printed one after the other into one PDF file through the
// article report (TfrmFoliantaPrint), as the preview prints one: each
// article starts on a new page, with its title in the page header and its
// own page numbers in the footer.
class TArticlePdf
{
public:
    // owner: the window that owns the report's messages.
    explicit TArticlePdf(QWidget *owner);
    ~TArticlePdf();
    TArticlePdf(const TArticlePdf &) = delete;
    TArticlePdf &operator=(const TArticlePdf &) = delete;

    // Lays out one more article: title and text (lines broken where the
    // text breaks them, and further at the page's width).
    void Add(const QString &title, const QString &text);
    int PageCount() const { return int(m_pages.size()); }
    // Writes every page laid out so far to file, whole or not at all.
    // Throws AppError with a message for the user.
    void Write(const QString &file);

private:
    std::unique_ptr<TfrmFoliantaPrint> m_form;
    QList<TQRPage> m_pages;
};
