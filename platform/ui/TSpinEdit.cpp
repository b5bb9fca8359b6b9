/*
 * Implements an integer field whose text is the only store of the value. Value parses the text on
 * demand; SetValue and stepBy write it clamped by CheckValue; focusOutEvent clamps typed text.
 * Validation only filters characters.
 */
#include "platform/ui/TSpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <climits>

TSpinEdit::TSpinEdit(const QString &name, QWidget *parent) : QAbstractSpinBox(parent)
{
    setObjectName(name);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // 32767 is QLineEdit's default limit, which MaxLength reads back as 0, meaning no limit.
    lineEdit()->setMaxLength(32767);
    SetValue(0);
}

void TSpinEdit::SetMinValue(int value)
{
    m_minValue = value;
}

void TSpinEdit::SetMaxValue(int value)
{
    m_maxValue = value;
}

int TSpinEdit::Value() const
{
    bool ok = false;
    const int value = text().toInt(&ok);
    // Text that is no whole number, such as "" or "1.5", reads as MinValue.
    return ok ? value : m_minValue;
}

void TSpinEdit::SetValue(int value)
{
    lineEdit()->setText(QString::number(CheckValue(value)));
}

int TSpinEdit::MaxLength() const
{
    const int length = lineEdit()->maxLength();
    return length == 32767 ? 0 : length;
}

void TSpinEdit::SetMaxLength(int length)
{
    lineEdit()->setMaxLength(length > 0 ? length : 32767);
}

void TSpinEdit::stepBy(int steps)
{
    // Widened to qint64 so that stepping past INT_MAX clamps instead of overflowing: with equal
    // bounds, 2147483647 + 1 stays 2147483647.
    lineEdit()->setText(QString::number(CheckValue(qint64(Value()) + steps)));
    selectAll();
}

qint64 TSpinEdit::CheckValue(qint64 value) const
{
    // Equal bounds mean no bounds.
    if (m_minValue == m_maxValue)
        return std::clamp<qint64>(value, INT_MIN, INT_MAX);
    return std::clamp<qint64>(value, m_minValue, m_maxValue);
}

bool TSpinEdit::IsValidChar(QChar c) const
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-')
           || QLocale().decimalPoint() == QString(c);
}

QValidator::State TSpinEdit::validate(QString &input, int &) const
{
    for (QChar c : std::as_const(input)) {
        if (!IsValidChar(c))
            return QValidator::Invalid;
    }
    // Acceptable whenever the characters pass, so a half-typed "-" or "" is never rewritten while
    // typing.
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    // Both buttons stay enabled even at a bound, since stepping clamps.
    return StepUpEnabled | StepDownEnabled;
}

void TSpinEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // Only printable characters are screened, so Backspace, the arrows and shortcuts reach the
    // base class.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !IsValidChar(typed.at(0))) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    if (CheckValue(Value()) != Value())
        SetValue(Value());
    QAbstractSpinBox::focusOutEvent(event);
}
