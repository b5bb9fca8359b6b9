/*
 * Binds a plain-text editor to one field through a TFieldDataLink. The link calls LoadField
 * whenever the shown value may have changed, and every textChanged runs UserChanged, which writes
 * the whole text back through the link with U+2029 turned into CR LF. m_loading keeps the two from
 * feeding each other.
 */
#include "platform/dbui/TDBMemo.h"

#include "platform/dbui/TFieldDataLink.h"
#include "platform/text/ImportedText.h"

#include <QScopedValueRollback>

namespace {

// The document separates its lines with U+2029; the field keeps CR LF.
QString withLineBreaks(QString text)
{
    return text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
}

} // namespace

TDBMemo::TDBMemo(const QString &name, QWidget *parent)
    : QPlainTextEdit(parent), m_link(new TFieldDataLink(this, [this] { LoadField(); }))
{
    setObjectName(name);
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::UserChanged);
}

void TDBMemo::SetDataSource(TDataSource *source, const QString &fieldName)
{
    m_link->SetDataSource(source, fieldName);
}

TDataSource *TDBMemo::DataSource() const
{
    return m_link->DataSource();
}

QString TDBMemo::DataField() const
{
    return m_link->FieldName();
}

QString TDBMemo::Text() const
{
    return withLineBreaks(document()->toRawText());
}

QString TDBMemo::SelText() const
{
    return withLineBreaks(textCursor().selectedText());
}

void TDBMemo::LoadField()
{
    const std::optional<TField> field = m_link->Field();
    const QString value = field ? field->AsString() : QString();
    // The document shows every kind of line break as its own; reloading
    // text it already shows would only lose the cursor and the selection.
    if (NormaliseLineBreaks(value) == Text())
        return;
    // The textChanged that setPlainText raises finds m_loading set, so a load is never written
    // back.
    const QScopedValueRollback loading(m_loading, true);
    setPlainText(value);
}

void TDBMemo::UserChanged()
{
    if (m_loading || isReadOnly())
        return;
    const QString value = Text();
    const std::optional<TField> field = m_link->Field();
    // Text equal to the field's value is not written again.
    if (field && field->AsString() == value)
        return;
    // Write fails without a field or outside edit and insert state; the field's value is then
    // shown again, undoing the user's change.
    if (!m_link->Write([&value](TField &f) { f.SetAsString(value); }))
        LoadField();
}
