#include "folianta/store/TOrganiseWorker.h"

#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TFullTextSearch.h"
#include "folianta/store/TOrganiseProgress.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/net/RunOnWorker.h"

#include <QObject>
#include <QScopeGuard>
#include <QScopedValueRollback>

namespace {

// How often a worker waiting for the window's answer looks whether the
// window's wait was ended meanwhile.
constexpr int kAnswerPollMs = 20;

} // namespace

TOrganiseWorker::TOrganiseWorker(TdmFolianta &dm, TOrganiseProgress &progress) : m_dm(dm), m_progress(progress) {}

bool TOrganiseWorker::Stopped() const
{
    return m_progress.Stop();
}

void TOrganiseWorker::Run(const std::function<void(TADOConnection &)> &work)
{
    // The file's own path rather than the connection string: a data-link
    // file that string names may have been changed since the window
    // connected.
    const TADOConnection &windowConnection = *m_dm.Connection();
    const QString connectionString = windowConnection.IsServer()
                                         ? windowConnection.ConnectionString()
                                         : TFoliantaSchema::FileConnectionString(windowConnection.DatabaseFile());
    QObject context;
    const QScopedValueRollback<QObject *> contextFor(m_context, &context);
    // An answer left by a step the worker of an earlier run gave up on.
    m_answered.tryAcquire(m_answered.available());
    TFullTextSearch &fullText = *m_dm.FullText();
    fullText.PausePolling();
    const auto resume = qScopeGuard([&fullText] { fullText.ResumePolling(); });
    RunOnWorker(
        [&] {
            TADOConnection connection;
            connection.SetConnectionString(connectionString);
            connection.SetConnected(true);
            work(connection);
        },
        m_progress.Stop());
}

bool TOrganiseWorker::Step(qint64 done, qint64 total, const QString &what)
{
    if (m_progress.Stop())
        return false;
    QMetaObject::invokeMethod(
        m_context,
        [this, done, total, what] {
            m_goOn = m_progress.Step(done, total, what);
            m_answered.release();
        },
        Qt::QueuedConnection);
    while (!m_answered.tryAcquire(1, kAnswerPollMs)) {
        if (m_progress.Stop())
            return false;
    }
    return m_goOn;
}
