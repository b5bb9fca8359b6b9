/*
 * A plain-text control that shows one field of a data source's current record. It reloads on every
 * state change, and on data changes that concern the whole record (negative field) or its own
 * field.
 */
#include "platform/ui/TDBMemo.h"

#include "platform/db/TADODataSet.h"
#include "platform/db/TDataSource.h"

TDBMemo::TDBMemo(const QString &name, QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(name);
    QPalette p = palette();
    // The inactive colour group takes the active highlight colours, so an unfocused selection
    // looks the same as a focused one.
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

void TDBMemo::SetDataSource(TDataSource *source, const QString &fieldName)
{
    // Dropping the old source's connections first stops a rebound control from following two
    // sources.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_fieldName = fieldName;
    if (m_source) {
        connect(m_source, &TDataSource::DataChange, this, [this](int field) {
            TADODataSet *ds = m_source->DataSet();
            if (field < 0 || (ds && field == ds->FieldIndex(m_fieldName)))
                LoadField();
        });
        connect(m_source, &TDataSource::StateChange, this, &TDBMemo::LoadField);
    }
    LoadField();
}

void TDBMemo::LoadField()
{
    TADODataSet *ds = m_source ? m_source->DataSet() : nullptr;
    QString text;
    if (ds && ds->Active() && !ds->IsEmpty()) {
        const int index = ds->FieldIndex(m_fieldName);
        if (index >= 0)
            text = ds->CurrentValue(index).toString();
    }
    // setPlainText resets the cursor and undo history, so it runs only when the text differs.
    if (text != toPlainText())
        setPlainText(text);
}
