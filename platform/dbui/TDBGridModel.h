#pragma once

#include <QAbstractTableModel>
#include <QStringList>

class TDataSource;

// The rows of a data source's dataset as a read-only table: one column per
// listed field, with its caption, and a row indicator at the current
// record. TDBGrid shows it and keeps its focused row on the current record.
class TDBGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column {
        QString name;
        QString fieldName;
        QString caption;
        int width;
    };

    TDBGridModel(TDataSource *source, QList<Column> columns, QObject *parent = nullptr);

    const QList<Column> &Columns() const { return m_columns; }
    TDataSource *DataSource() const { return m_source; }
    // The current record's row, -1 when there is none.
    int CurrentRow() const;
    // While the view hears of a row inserted or removed: the dataset's
    // current record is not the view's to move then.
    bool ChangingRows() const { return m_changingRows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The dataset's cursor moved to another row (or the rows were reloaded).
    void CurrentRowChanged(int row);
    // The record appended last was dropped (Cancel) before it was stored:
    // its row is gone again.
    void AppendDropped();

private:
    void Reload();
    void RowsMaybeChanged();
    void FollowRowCount(int rows);
    void FollowCurrentRow();
    void RefreshRow(int row);

    TDataSource *m_source;
    QList<Column> m_columns;
    QVector<int> m_fieldIndexes;
    int m_rows = 0;
    bool m_active = false;
    int m_current = -1;
    bool m_changingRows = false;
    int m_removedRow = -1;   // the row being removed, while it is
    bool m_appended = false; // the last row is a record not stored yet
};
