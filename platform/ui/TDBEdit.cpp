/*
 * A line edit bound to one field through a TFieldDataLink. The link calls LoadField whenever the
 * shown text must be refreshed, and each edit the user makes is written back through the link.
 */
#include "platform/ui/TDBEdit.h"

#include "platform/ui/TFieldDataLink.h"

namespace {
// QLineEdit's own limit, for columns without a declared size.
constexpr int kUnlimited = 32767;
}

TDBEdit::TDBEdit(const QString &name, QWidget *parent)
    : QLineEdit(parent), m_link(new TFieldDataLink(this, [this] { LoadField(); }))
{
    setObjectName(name);
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::UserEdited);
}

void TDBEdit::SetDataSource(TDataSource *source, const QString &fieldName)
{
    m_link->SetDataSource(source, fieldName);
}

TDataSource *TDBEdit::DataSource() const
{
    return m_link->DataSource();
}

QString TDBEdit::DataField() const
{
    return m_link->FieldName();
}

void TDBEdit::LoadField()
{
    const int size = m_link->Size();
    // Set before the text, since setText cuts a value down to the current maximum length.
    setMaxLength(size > 0 ? size : kUnlimited);
    const std::optional<TField> field = m_link->Field();
    const QString value = field ? field->AsString() : QString();
    // setText moves the cursor and clears the undo history, so it is skipped when nothing changed.
    if (value != text())
        setText(value);
}

void TDBEdit::UserEdited(const QString &text)
{
    // When the link refuses the write, the field's value is shown again in place of the typed
    // text.
    if (!m_link->Write([&text](TField &field) { field.SetAsString(text); }))
        LoadField();
}
