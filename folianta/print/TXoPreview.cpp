/*
 * Holds a report, a caption and a notice text, and opens the preview window on them. ShowPreview
 * checks for an installed printer, prepares the bound report and hands its printer object to a
 * modal TfrmXoPreview. The setters must run before ShowPreview for their text to reach the window.
 */
#include "folianta/print/TXoPreview.h"

#include "folianta/print/TfrmXoPreview.h"
#include "platform/error/LogCategories.h"
#include "platform/error/SoftAssert.h"
#include "platform/report/TPrinter.h"
#include "platform/report/TQuickRep.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TPrompt.h"

#include <memory>

namespace {

// Every message of the preview carries the application's title, no icon and only an OK button.
void Tell(QWidget *owner, const QString &text)
{
    TPrompt::Instance().MessageBox(owner, text, TApplication::Title(), TMsgIcon::None, TMsgButtons::OK);
}

} // namespace

TXoPreview::TXoPreview(const QString &name, QWidget *owner, QObject *parent) : QObject(parent), m_owner(owner)
{
    setObjectName(name);
}

void TXoPreview::SetInQuickRep(TQuickRep *report)
{
    if (!report) {
        Tell(m_owner, QStringLiteral("没有设置报表InQuickRep属性!"));
        return;
    }
    m_report = report;
}

void TXoPreview::SetInCaption(const QString &caption)
{
    m_caption = caption.isEmpty() ? QStringLiteral("打印预览") : caption;
}

void TXoPreview::SetInCopyRight(const QString &text)
{
    m_copyRight = text.isEmpty() ? QStringLiteral("墨川软件") : text;
}

void TXoPreview::ShowPreview()
{
    if (TPrinter::Instance().Printers().isEmpty()) {
        Tell(m_owner, QStringLiteral("没有安装默认的打印机!"));
        return;
    }
    SOFT_ASSERT(lcReport, m_report, return );
    // Owned by the application: no parent, destroyed here once it closes.
    auto form = std::make_unique<TfrmXoPreview>();
    form->setWindowState(Qt::WindowMaximized);
    form->setWindowTitle(m_caption);
    form->SetCopyRight(m_copyRight);
    // Prepare runs before ShowReport so that the window receives the laid-out pages; exec then
    // blocks until the window closes.
    m_report->Prepare();
    form->ShowReport(m_report->QRPrinter());
    form->exec();
}
