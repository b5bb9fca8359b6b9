#pragma once

#include "platform/db/TDataSource.h"
#include "platform/db/TField.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

// The link of a data-aware control to one field of a data source. It tells
// the control to show the field again whenever the record moves, is reset
// (Cancel gives the old values back) or someone else sets the field, and
// it writes the control's own changes into the current record without
// echoing them back to the control that made them.
class TFieldDataLink : public QObject
{
    Q_OBJECT
public:
    TFieldDataLink(QObject *owner, std::function<void()> onReload);

    void SetDataSource(TDataSource *source, const QString &fieldName);
    TDataSource *DataSource() const { return m_source; }
    QString FieldName() const { return m_fieldName; }

    // The field of the current record; none without an open dataset, a
    // current record or a column of that name.
    std::optional<TField> Field() const;
    // The column's declared size (VARCHAR(n)), 0 when it has none.
    int Size() const;
    // True while the dataset is in edit or insert state.
    bool Editing() const;
    // Runs write on the field while the dataset edits; the change is not
    // echoed back to the control. False, with nothing written, otherwise.
    bool Write(const std::function<void(TField &)> &write);

private:
    QPointer<TDataSource> m_source;
    QString m_fieldName;
    std::function<void()> m_onReload;
    bool m_writing = false;
};
