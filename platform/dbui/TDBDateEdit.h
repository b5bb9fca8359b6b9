#pragma once

#include <QLineEdit>

class QCalendarWidget;
class TDataSource;
class TFieldDataLink;

// A date control bound to a date column: the date as "yyyy-MM-dd", typed or
// picked from a drop-down calendar (the button at the right, Alt+Down or
// F4). A null date shows as an empty field and stays null until the user
// types a whole date or picks one; clearing the text makes the date null
// again. A half-typed date is not written and gives way to the stored date
// when the control loses the focus. A text set any other way than typing (a
// screen reader) counts as typed.
class TDBDateEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDBDateEdit(const QString &name, QWidget *parent = nullptr);

    void SetDataSource(TDataSource *source, const QString &fieldName);
    TDataSource *DataSource() const;
    QString DataField() const;

    // Shows the field of the current record again.
    void LoadField();
    // Drops the calendar down, on the stored date or, for a null date, today.
    void ShowCalendar();
    QCalendarWidget *Calendar() const { return m_calendar; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void TextChanged(const QString &text);
    void DatePicked(const QDate &date);
    void WriteDate(const QDate &date);

    TFieldDataLink *m_link;
    QCalendarWidget *m_calendar;
    bool m_loading = false;
};
