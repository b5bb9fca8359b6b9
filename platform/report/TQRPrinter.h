#pragma once

#include "platform/report/TQRPage.h"
#include "platform/report/TQRPrinterSettings.h"

#include <QHash>
#include <QList>
#include <QObject>

class QWidget;
class TQuickRep;

enum class TQRPrinterStatus { mpReady, mpBusy };

// The printer object of a report: the generated pages and how to print
// them. The page view shows these pages; Print draws the same pages on the
// system's printer.
class TQRPrinter : public QObject
{
    Q_OBJECT
public:
    explicit TQRPrinter(TQuickRep *master);

    int PageCount() const { return int(m_pages.size()); }
    // Page number counts from 1.
    const TQRPage &Page(int number) const { return m_pages.at(number - 1); }

    // The settings the report puts here when it is prepared; the preview
    // window changes them for its prints.
    int FirstPage = 0; // 0: the first page
    int LastPage = 0;  // 0: the last page
    int Copies = 1;
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    int PrinterIndex = -1; // -1: the default printer
    // The printer PrinterIndex named when it was chosen (SelectPrinter).
    // Prints go to this printer and to no other that has taken its place
    // in the system's list since.
    QString PrinterName;
    QString OutputFileName;
    // The print job's name.
    QString Title;

    TQuickRep *Master() const { return m_master; }
    TQRPrinterStatus Status() const { return m_status; }

    // Starts a new generation: no pages, the status busy.
    void BeginDoc();
    void AddPage(TQRPage page);
    void EndDoc();
    // Takes copies, range, orientation and printer from settings.
    void ApplySettings(const TQRPrinterSettings &settings);
    // Chooses the printer at index of the system's list (-1: the default
    // printer): PrinterIndex and PrinterName.
    void SelectPrinter(int index);

    // Prints FirstPage..LastPage in order as one job named Title, each page
    // scaled to the printable page: a PDF file, written whole or not at
    // all, when OutputFileName is set, else a job that the print server has
    // accepted for PrinterName. A range that starts after it ends prints
    // nothing. Throws AppError with a message for the user, and logs why,
    // when the pages cannot be made, written or handed to the printer.
    void Print();
    // The system print dialog, preset from the report's own settings (which
    // it puts on the system printer first) and the range 1..PageCount. On
    // confirmation the choices go to the report's settings and the system
    // printer; the pages and this object stay as they are. True when
    // confirmed.
    bool PrinterSetup(QWidget *owner);

Q_SIGNALS:
    void PageAvailable(int pageNumber);
    void ProgressUpdate(int percent);

private:
    QByteArray Render(const QPageLayout &layout, int resolution, int first, int last, int repeats) const;
    // What the PDF's character maps need mended for the text of pages
    // first..last (see SharedGlyphFixes).
    QHash<char16_t, char16_t> TextFixes(int first, int last) const;
    void WriteFile(const QByteArray &pdf) const;
    void Submit(const QByteArray &pdf, const QPageLayout &layout) const;

    TQuickRep *m_master;
    QList<TQRPage> m_pages;
    TQRPrinterStatus m_status = TQRPrinterStatus::mpReady;
};
