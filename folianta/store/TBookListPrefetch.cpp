#include "folianta/store/TBookListPrefetch.h"

#include "folianta/store/TFoliantaSchema.h"
#include "platform/db/SqliteHandle.h"
#include "platform/db/TADOConnection.h"
#include "platform/error/DescribeError.h"
#include "platform/error/LogCategories.h"

TBookListPrefetch::TBookListPrefetch(TADOConnection &connection, const QString &commandText,
                                     const QString &parameter, const QVariant &value,
                                     const QStringList &deferredFields)
    : m_connection(connection), m_version(FileVersion())
{
    const QString path = connection.DatabaseFile();
    m_worker = std::thread([this, path, commandText, parameter, value, deferredFields] {
        try {
            TADOConnection own;
            own.SetConnectionString(TFoliantaSchema::FileConnectionString(path));
            own.SetConnected(true);
            TADODataSet rows;
            rows.SetConnection(&own);
            rows.SetDeferredFields(deferredFields);
            rows.SetCommandText(commandText);
            rows.SetParameter(parameter, value);
            rows.Open();
            m_loaded = rows.TakeLoaded();
        } catch (...) {
            // The window's connection reads the list as it always does.
            qCInfo(lcDb(), "the article list was not read ahead: %s",
                   qUtf8Printable(DescribeError(std::current_exception())));
        }
    });
}

TBookListPrefetch::~TBookListPrefetch()
{
    if (m_worker.joinable())
        m_worker.join();
}

std::pair<qint64, qint64> TBookListPrefetch::FileVersion() const
{
    return SqliteFileVersion(SqliteHandle(m_connection.Database()));
}

bool TBookListPrefetch::OpenInto(TADODataSet &dataset)
{
    if (m_worker.joinable())
        m_worker.join();
    if (m_version.first < 0 || FileVersion() != m_version)
        return false;
    return dataset.OpenLoaded(std::move(m_loaded));
}
