#pragma once

#include <QAbstractTableModel>
#include <QStringList>

class TDataSource;

// The rows of a data source's dataset as a read-only table: one column per
// listed field, with its caption. Views on it follow the dataset's current
// record through TDBGrid.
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

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Reload();

    TDataSource *m_source;
    QList<Column> m_columns;
    QVector<int> m_fieldIndexes;
    int m_rows = 0;
};
