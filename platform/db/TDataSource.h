#pragma once

#include <QObject>

class TADODataSet;

// Links data-aware views to a dataset: they follow its current record.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *owner = nullptr);

    TADODataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TADODataSet *dataSet);

signals:
    void DataChange(int field); // -1: the whole record (moved, opened, closed)
    void StateChange();

private:
    TADODataSet *m_dataSet = nullptr;
};
