/*
 * Collects the pages of several articles into one output file. Add lays out each article with the
 * print form and keeps copies of its pages. Write then feeds every kept page to the form's printer
 * and prints them to the file, so all Add calls must come before Write.
 */
#include "folianta/print/TArticlePdf.h"

#include "folianta/print/TfrmFoliantaPrint.h"
#include "platform/report/TQRPrinter.h"
#include "platform/report/TQuickRep.h"

#include <QRegularExpression>

TArticlePdf::TArticlePdf(QWidget *owner) : m_form(std::make_unique<TfrmFoliantaPrint>(owner)) {}

TArticlePdf::~TArticlePdf() = default;

void TArticlePdf::Add(const QString &title, const QString &text)
{
    // "\r\n" is tried first, so a Windows line break yields one break rather than two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    // A text that ends with a line break has no empty line after it.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    m_form->SetArticle(title, lines);
    m_form->Report()->Prepare();
    const TQRPrinter *printer = m_form->Report()->QRPrinter();
    // Pages are numbered from 1 up to PageCount inclusive.
    for (int number = 1; number <= printer->PageCount(); ++number)
        m_pages.append(printer->Page(number));
}

void TArticlePdf::Write(const QString &file)
{
    TQRPrinter *printer = m_form->Report()->QRPrinter();
    printer->BeginDoc();
    for (const TQRPage &page : std::as_const(m_pages))
        printer->AddPage(page);
    printer->EndDoc();
    printer->FirstPage = 0;
    printer->LastPage = 0;
    printer->Copies = 1;
    printer->OutputFileName = file;
    printer->Print();
}
