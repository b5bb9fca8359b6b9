#pragma once

#include <QPlainTextEdit>

class TDataSource;

// A text control bound to one field of a data source: it shows the field of
// the current record and follows the record as it moves. The selection stays
// visible when the control loses the focus.
class TDBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    TDBMemo(const QString &name, QWidget *parent = nullptr);

    void SetDataSource(TDataSource *source, const QString &fieldName);
    TDataSource *DataSource() const { return m_source; }
    QString DataField() const { return m_fieldName; }

    // Reloads the text from the current record.
    void LoadField();

private:
    TDataSource *m_source = nullptr;
    QString m_fieldName;
};
