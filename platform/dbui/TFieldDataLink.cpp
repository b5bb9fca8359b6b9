/*
 * Connects a control to one named field of a TDataSource. The source's DataChange calls the
 * control's reload callback, and Write lets the control change the current record's field.
 * m_writing is set only for the length of a Write, so a DataChange raised during the control's own
 * write does not reload it.
 */
#include "platform/dbui/TFieldDataLink.h"

#include "platform/db/TADODataSet.h"
#include "platform/db/TDataSource.h"

#include <QScopedValueRollback>

TFieldDataLink::TFieldDataLink(QObject *owner, std::function<void()> onReload)
    : QObject(owner), m_onReload(std::move(onReload))
{}

void TFieldDataLink::SetDataSource(TDataSource *source, const QString &fieldName)
{
    // Only this link's connections to the old source are dropped, so a replaced source no longer
    // reloads the control.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_fieldName = fieldName;
    if (m_source) {
        // Whatever changes the values shown (open, close, a move, Append,
        // Cancel) comes with DataChange(-1); a change of state alone (Edit,
        // Post) leaves them as they are.
        connect(m_source, &TDataSource::DataChange, this, [this](int field) {
            if (m_writing)
                return;
            TADODataSet *ds = m_source->DataSet();
            // A field of -1 means all values changed; otherwise only a change of this link's own
            // column reloads.
            if (field < 0 || (ds && field == ds->FieldIndex(m_fieldName)))
                m_onReload();
        });
    }
    // The control shows the new binding at once, even with a null source, where Field gives none.
    m_onReload();
}

std::optional<TField> TFieldDataLink::Field() const
{
    TADODataSet *ds = m_source ? m_source->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return std::nullopt;
    const int index = ds->FieldIndex(m_fieldName);
    if (index < 0)
        return std::nullopt;
    return TField(ds, index);
}

int TFieldDataLink::Size() const
{
    TADODataSet *ds = m_source ? m_source->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return 0;
    const int index = ds->FieldIndex(m_fieldName);
    return index < 0 ? 0 : ds->FieldSize(index);
}

bool TFieldDataLink::Editing() const
{
    TADODataSet *ds = m_source ? m_source->DataSet() : nullptr;
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

bool TFieldDataLink::Write(const std::function<void(TField &)> &write)
{
    std::optional<TField> field = Field();
    // Nothing is written without a current field or outside edit and insert state.
    if (!field || !Editing())
        return false;
    const QScopedValueRollback writing(m_writing, true);
    write(*field);
    return true;
}
