#pragma once

#include <QAbstractSpinBox>

// A whole-number field with up and down buttons. It takes digits, the
// signs, the decimal separator and editing keys, and refuses other keys
// with a beep. Value reads the text as a number, or as MinValue when it is
// none; a value set or stepped is held within MinValue..MaxValue, and a
// typed one is pulled in when the field loses the focus. Unlike QSpinBox it
// never rewrites what is being typed.
class TSpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit TSpinEdit(const QString &name, QWidget *parent = nullptr);

    int MinValue() const { return m_minValue; }
    void SetMinValue(int value);
    int MaxValue() const { return m_maxValue; }
    void SetMaxValue(int value);
    int Value() const;
    void SetValue(int value);
    // The most characters the field takes; 0 for no limit.
    int MaxLength() const;
    void SetMaxLength(int length);

    void stepBy(int steps) override;

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool IsValidChar(QChar c) const;
    qint64 CheckValue(qint64 value) const;

    int m_minValue = 0;
    int m_maxValue = 0;
};
