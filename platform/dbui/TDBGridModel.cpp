#include "platform/dbui/TDBGridModel.h"

#include "platform/db/TADODataSet.h"
#include "platform/db/TDataSource.h"

TDBGridModel::TDBGridModel(TDataSource *source, QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_source(source), m_columns(std::move(columns))
{
    connect(m_source, &TDataSource::StateChange, this, &TDBGridModel::RowsMaybeChanged);
    connect(m_source, &TDataSource::DataChange, this, [this](int field) {
        if (field >= 0) {
            RefreshRow(CurrentRow());
            return;
        }
        TADODataSet *ds = m_source->DataSet();
        const bool active = ds && ds->Active();
        if (active != m_active || (active ? ds->RecordCount() : 0) != m_rows) {
            Reload();
            return;
        }
        const int row = CurrentRow();
        if (row != m_current) {
            const int previous = m_current;
            m_current = row;
            RefreshRow(previous);
            RefreshRow(row);
            emit CurrentRowChanged(row);
        }
    });
    Reload();
}

int TDBGridModel::CurrentRow() const
{
    TADODataSet *ds = m_source->DataSet();
    return ds && ds->Active() && !ds->IsEmpty() ? ds->RecNo() : -1;
}

// After a change of state (open, close, edit, post, cancel) the rows may
// hold other values or be other rows.
void TDBGridModel::RowsMaybeChanged()
{
    TADODataSet *ds = m_source->DataSet();
    const bool active = ds && ds->Active();
    const int rows = active ? ds->RecordCount() : 0;
    if (active != m_active || rows != m_rows)
        Reload();
    else if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
}

void TDBGridModel::Reload()
{
    beginResetModel();
    TADODataSet *ds = m_source->DataSet();
    m_active = ds && ds->Active();
    m_rows = m_active ? ds->RecordCount() : 0;
    m_fieldIndexes.clear();
    for (const Column &c : m_columns)
        m_fieldIndexes.append(m_active ? ds->FieldIndex(c.fieldName) : -1);
    endResetModel();
    m_current = CurrentRow();
    emit CurrentRowChanged(m_current);
}

void TDBGridModel::RefreshRow(int row)
{
    if (row < 0 || row >= m_rows)
        return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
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
    if (!ds || !ds->Active() || field < 0 || index.row() >= ds->RecordCount())
        return {};
    return ds->TextAt(index.row(), field);
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_columns.value(section).caption;
    // The row indicator marks the current record.
    return section == m_current ? QStringLiteral("▸") : QString();
}
