#include "platform/dbui/TDBGridModel.h"

#include "platform/db/TADODataSet.h"
#include "platform/db/TDataSource.h"

#include <QScopedValueRollback>

TDBGridModel::TDBGridModel(TDataSource *source, QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_source(source), m_columns(std::move(columns))
{
    connect(m_source, &TDataSource::StateChange, this, &TDBGridModel::RowsMaybeChanged);
    connect(m_source, &TDataSource::DataChange, this, [this](int field) {
        if (ChangingRows())
            return;
        if (field >= 0) {
            RefreshRow(CurrentRow());
            return;
        }
        TADODataSet *ds = m_source->DataSet();
        const bool active = ds && ds->Active();
        const int rows = active ? ds->RecordCount() : 0;
        if (active != m_active)
            Reload();
        else if (rows != m_rows)
            FollowRowCount(rows);
        else
            FollowCurrentRow();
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
    if (ChangingRows())
        return;
    TADODataSet *ds = m_source->DataSet();
    const bool active = ds && ds->Active();
    const int rows = active ? ds->RecordCount() : 0;
    if (active != m_active) {
        Reload();
    } else if (rows != m_rows) {
        FollowRowCount(rows);
    } else {
        // A new record stored, or a change of state that keeps the rows.
        m_appended = false;
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
    }
}

void TDBGridModel::Reload()
{
    m_appended = false;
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

// The dataset adds a record as its last row (Append), and removes only its
// current one (a cancelled append, a delete, a row found deleted when read
// again), and it tells of either at once: a row more is the last one, a row
// less the one that was current. The view hears of that one row, so it keeps
// its scroll position and its selection; any other change reloads. The
// dataset has changed already: until the view has heard, the rows are shown
// as they were.
void TDBGridModel::FollowRowCount(int rows)
{
    TADODataSet *ds = m_source->DataSet();
    if (rows == m_rows + 1) {
        {
            const QScopedValueRollback changing(m_changingRows, true);
            beginInsertRows(QModelIndex(), m_rows, m_rows);
            m_rows = rows;
            endInsertRows();
        }
        m_appended = ds->State() == TDataSetState::dsInsert;
    } else if (rows == m_rows - 1 && m_current >= 0 && m_current < m_rows) {
        const bool dropped = m_appended && m_current == m_rows - 1;
        m_appended = false;
        {
            const QScopedValueRollback changing(m_changingRows, true);
            {
                const QScopedValueRollback removed(m_removedRow, m_current);
                beginRemoveRows(QModelIndex(), m_current, m_current);
            }
            m_rows = rows;
            m_current = -1;
            endRemoveRows();
        }
        if (dropped)
            emit AppendDropped();
    } else {
        Reload();
        return;
    }
    FollowCurrentRow();
}

void TDBGridModel::FollowCurrentRow()
{
    const int row = CurrentRow();
    if (row == m_current)
        return;
    const int previous = m_current;
    m_current = row;
    RefreshRow(previous);
    RefreshRow(row);
    emit CurrentRowChanged(row);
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
    int row = index.row();
    if (m_removedRow >= 0 && row >= m_removedRow) {
        if (row == m_removedRow)
            return {};
        --row;
    }
    if (!ds || !ds->Active() || field < 0 || row >= ds->RecordCount())
        return {};
    return ds->TextAt(row, field);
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
