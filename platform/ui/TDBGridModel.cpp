/*
 * Shows a data source's dataset as a read-only table. Reload resets the model and caches the row
 * count and, for each column, its field index, with -1 when the dataset is closed or lacks the
 * field. A state change always reloads. A data change reloads only when it concerns the whole
 * record (negative field) and the row count moved; otherwise it repaints the current record's row.
 * data reads each value live from the dataset.
 */
#include "platform/ui/TDBGridModel.h"

#include "platform/db/TADODataSet.h"
#include "platform/db/TDataSource.h"

TDBGridModel::TDBGridModel(TDataSource *source, QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_source(source), m_columns(std::move(columns))
{
    connect(m_source, &TDataSource::StateChange, this, &TDBGridModel::Reload);
    connect(m_source, &TDataSource::DataChange, this, [this](int field) {
        TADODataSet *ds = m_source->DataSet();
        const int rows = ds && ds->Active() ? ds->RecordCount() : 0;
        // Example: field -1 with 10 rows cached and 12 now resets the model; field 2, or field -1
        // with still 10 rows, repaints only the current row.
        if (field < 0 && rows != m_rows) {
            Reload();
        } else if (rows > 0 && ds->RecNo() >= 0) {
            const int row = ds->RecNo();
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        }
    });
    Reload();
}

void TDBGridModel::Reload()
{
    beginResetModel();
    TADODataSet *ds = m_source->DataSet();
    m_rows = ds && ds->Active() ? ds->RecordCount() : 0;
    m_fieldIndexes.clear();
    for (const Column &c : m_columns)
        m_fieldIndexes.append(ds && ds->Active() ? ds->FieldIndex(c.fieldName) : -1);
    endResetModel();
}

int TDBGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TDBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDBGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    TADODataSet *ds = m_source->DataSet();
    const int field = m_fieldIndexes.value(index.column(), -1);
    // The row check guards against a dataset that shrank before a reset brought m_rows up to date.
    if (!ds || !ds->Active() || field < 0 || index.row() >= ds->RecordCount())
        return {};
    return ds->ValueAt(index.row(), field).toString();
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_columns.value(section).caption;
    return QVariant();
}
