#include "platform/dbui/TDBEdit.h"

#include "platform/dbui/TFieldDataLink.h"

#include <QScopedValueRollback>

namespace {
// QLineEdit's own limit, for columns without a declared size.
constexpr int kUnlimited = 32767;
} // namespace

TDBEdit::TDBEdit(const QString &name, QWidget *parent)
    : QLineEdit(parent), m_link(new TFieldDataLink(this, [this] { LoadField(); }))
{
    setObjectName(name);
    connect(this, &QLineEdit::textChanged, this, &TDBEdit::TextChanged);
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
    // What is shown here (the field's value, or the text cut short to a
    // smaller column) is no change to write back.
    const QScopedValueRollback loading(m_loading, true);
    const int size = m_link->Size();
    setMaxLength(size > 0 ? size : kUnlimited);
    const std::optional<TField> field = m_link->Field();
    const QString value = field ? field->AsString() : QString();
    if (value != text())
        setText(value);
}

void TDBEdit::TextChanged(const QString &text)
{
    if (m_loading)
        return;
    if (!m_link->Write([&text](TField &field) { field.SetAsString(text); }))
        LoadField();
}
