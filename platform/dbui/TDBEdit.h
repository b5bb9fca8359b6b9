#pragma once

#include <QLineEdit>

class TDataSource;
class TFieldDataLink;

// A single-line text control bound to one field of a data source: it shows
// the field of the current record and follows the record as it moves or is
// reset; a change of its text, typed or made any other way (pasted, set by
// a screen reader), goes straight into the record while the dataset edits
// (otherwise the control keeps showing the field). It takes at most as many
// characters as the column is declared to hold.
class TDBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDBEdit(const QString &name, QWidget *parent = nullptr);

    void SetDataSource(TDataSource *source, const QString &fieldName);
    TDataSource *DataSource() const;
    QString DataField() const;

    // Shows the field of the current record again.
    void LoadField();

private:
    void TextChanged(const QString &text);

    TFieldDataLink *m_link;
    bool m_loading = false;
};
