/*
 * Shows a modal Qt progress dialog while long work runs and repeatedly calls Step. The constructor
 * sets up the dialog and ties both Cancel and the termination signal to the shared m_stop flag.
 * Step uses the m_sinceEvents timer to decide when to repaint, then tells the caller whether to go
 * on. The destructor hides the dialog before the unique_ptr destroys it.
 */
#include "folianta/main/TWorkProgress.h"

#include "platform/ui/TerminationSignals.h"

#include <QCoreApplication>

#include <algorithm>

TWorkProgress::TWorkProgress(QWidget *owner, const QString &title) : m_dialog(std::make_unique<QProgressDialog>(owner))
{
    m_dialog->setObjectName(QStringLiteral("dlgWorkProgress"));
    m_dialog->setWindowTitle(title);
    m_dialog->setAccessibleName(title);
    m_dialog->setCancelButtonText(QStringLiteral("取消"));
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(300);
    // With auto-close and auto-reset off, reaching the maximum neither hides nor rewinds the
    // dialog; only the destructor hides it.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumWidth(360);
    m_dialog->setValue(0);
    // The dialog is the connection's context, so the lambda is dropped along with the dialog.
    QObject::connect(m_dialog.get(), &QProgressDialog::canceled, m_dialog.get(), [this] { m_stop = true; });
    if (TerminationSignals *termination = TerminationSignals::Instance())
        QObject::connect(termination, &TerminationSignals::TerminationRequested, m_dialog.get(),
                         [this] { m_stop = true; });
    m_sinceEvents.start();
}

TWorkProgress::~TWorkProgress()
{
    m_dialog->hide();
}

bool TWorkProgress::Step(qint64 done, qint64 total, const QString &what)
{
    if (m_sinceEvents.elapsed() >= PaintEveryMs) {
        const QString label = total > 0 ? QStringLiteral("%1\n%2 / %3").arg(what).arg(done).arg(total) : what;
        if (m_dialog->labelText() != label)
            m_dialog->setLabelText(label);
        // The bar counts in thousandths: any total fits its range.
        const int maximum = total > 0 ? 1000 : 0;
        if (m_dialog->maximum() != maximum)
            m_dialog->setRange(0, maximum);
        // done is multiplied before dividing so the fraction keeps its precision: 250 of 4000
        // gives 62. The clamp keeps overshoot within 0..1000.
        m_dialog->setValue(total > 0 ? int(std::clamp<qint64>(done * 1000 / total, 0, 1000)) : 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        m_sinceEvents.restart();
    }
    return !m_stop;
}
