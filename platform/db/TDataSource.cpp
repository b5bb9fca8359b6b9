/*
 * Relays the signals of the current dataset to linked views as StateChange and DataChange, and
 * rewires them when the dataset is replaced or destroyed.
 */
#include "platform/db/TDataSource.h"

#include "platform/db/TADODataSet.h"

TDataSource::TDataSource(QObject *owner) : QObject(owner) {}

void TDataSource::SetDataSet(TADODataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    // The old dataset's signals must stop reaching this source's views.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (m_dataSet) {
        connect(m_dataSet, &TADODataSet::StateChanged, this, &TDataSource::StateChange);
        connect(m_dataSet, &TADODataSet::RecordChanged, this, [this] { emit DataChange(-1); });
        connect(m_dataSet, &TADODataSet::FieldChanged, this, &TDataSource::DataChange);
        // Clears the pointer so DataSet() never returns a destroyed dataset.
        connect(m_dataSet, &QObject::destroyed, this, [this] {
            m_dataSet = nullptr;
            emit StateChange();
            emit DataChange(-1);
        });
    }
    // Linked views show another dataset now.
    emit StateChange();
    emit DataChange(-1);
}
