#pragma once

#include <QPlainTextEdit>

class TDataSource;
class TFieldDataLink;

// A text control bound to one field of a data source: it shows the field of
// the current record and follows the record as it moves or is reset. Unless
// it is read-only, what the user changes goes straight into the record while
// the dataset edits (otherwise the control keeps showing the field); its
// lines are written with CR LF between them. The selection stays visible
// when the control loses the focus.
class TDBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    TDBMemo(const QString &name, QWidget *parent = nullptr);

    void SetDataSource(TDataSource *source, const QString &fieldName);
    TDataSource *DataSource() const;
    QString DataField() const;

    // Reloads the text from the current record.
    void LoadField();
    // The whole text and the selected text, with CR LF line breaks.
    QString Text() const;
    QString SelText() const;

private:
    void UserChanged();

    TFieldDataLink *m_link;
    bool m_loading = false;
};
