/*
 * Binds a line edit to a date field through a TFieldDataLink: the link calls LoadField when the
 * field is to be shown again, and edits reach the field through WriteDate. LoadField sets the text
 * with m_loading set, so TextChanged ignores the change it causes. Any other text is written as
 * soon as it parses as a whole date, and an empty text writes null. A date picked in the popup
 * calendar is written and the field reloaded; focus moves tagged PopupFocusReason do not count as
 * leaving, so opening the calendar keeps a half-typed text.
 */
#include "platform/dbui/TDBDateEdit.h"

#include "platform/dbui/TFieldDataLink.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

namespace {
const QString kDisplayFormat = QStringLiteral("yyyy-MM-dd");
// Months and days may be typed without their leading zero.
const QString kInputFormat = QStringLiteral("yyyy-M-d");

// The arrow of a combo box, as the style draws it.
QIcon dropDownIcon(QStyle *style)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOption option;
    option.rect = QRect(3, 4, 10, 8);
    option.palette.setColor(QPalette::ButtonText, Qt::black);
    option.state = QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter);
    return QIcon(pixmap);
}
} // namespace

TDBDateEdit::TDBDateEdit(const QString &name, QWidget *parent)
    : QLineEdit(parent), m_link(new TFieldDataLink(this, [this] { LoadField(); }))
{
    setObjectName(name);
    // The expression lets partial input through, such as "2024-" or "2024-3", with at most four
    // digits for the year and two each for month and day; whether a date exists is left to parsing
    // in TextChanged.
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(R"(\d{0,4}(-\d{0,2}(-\d{0,2})?)?)")), this));
    QAction *dropDown = addAction(dropDownIcon(style()), QLineEdit::TrailingPosition);
    dropDown->setObjectName(QStringLiteral("dropDown"));
    // Its button's name for screen readers, and its tool tip.
    dropDown->setText(QStringLiteral("选择日期"));
    connect(dropDown, &QAction::triggered, this, &TDBDateEdit::ShowCalendar);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("calendar"));
    // As a Qt::Popup the calendar closes on a click outside it and takes the keyboard while it is
    // shown.
    m_calendar->setWindowFlags(Qt::Popup);
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Month and day names in the programs' language whatever the system's,
    // and names for screen readers where Qt gives none.
    m_calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    m_calendar->setAccessibleName(QStringLiteral("日历"));
    const QList<std::pair<const char *, const char *>> parts = {
        {"qt_calendar_calendarview", "日历"}, {"qt_calendar_prevmonth", "上个月"}, {"qt_calendar_nextmonth", "下个月"}};
    // Parts are found by the object names Qt gives its inner widgets; a name not found is skipped.
    for (const auto &[part, partName] : parts)
        if (auto *widget = m_calendar->findChild<QWidget *>(QLatin1String(part)))
            widget->setAccessibleName(QString::fromUtf8(partName));
    connect(m_calendar, &QCalendarWidget::clicked, this, &TDBDateEdit::DatePicked);
    connect(m_calendar, &QCalendarWidget::activated, this, &TDBDateEdit::DatePicked);

    connect(this, &QLineEdit::textChanged, this, &TDBDateEdit::TextChanged);
}

void TDBDateEdit::SetDataSource(TDataSource *source, const QString &fieldName)
{
    m_link->SetDataSource(source, fieldName);
}

TDataSource *TDBDateEdit::DataSource() const
{
    return m_link->DataSource();
}

QString TDBDateEdit::DataField() const
{
    return m_link->FieldName();
}

void TDBDateEdit::LoadField()
{
    // QScopedValueRollback puts back the flag's earlier value on return, so a load nested in
    // another leaves the outer one's flag set.
    const QScopedValueRollback loading(m_loading, true);
    const std::optional<TField> field = m_link->Field();
    const QDate date = field ? field->AsDate() : QDate();
    const QString value = date.isValid() ? date.toString(kDisplayFormat) : QString();
    // setText would move the cursor to the end even for an unchanged text.
    if (value != text())
        setText(value);
}

void TDBDateEdit::ShowCalendar()
{
    if (isReadOnly() || !isEnabled())
        return;
    const std::optional<TField> field = m_link->Field();
    const QDate date = field ? field->AsDate() : QDate();
    m_calendar->setSelectedDate(date.isValid() ? date : QDate::currentDate());
    m_calendar->adjustSize();
    // Below the field, right edges aligned, kept on the screen.
    QPoint pos = mapToGlobal(QPoint(width() - m_calendar->width(), height()));
    if (const QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        // A calendar that would run past the bottom of the usable area opens above the field
        // instead.
        if (pos.y() + m_calendar->height() > area.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - m_calendar->height());
        // qMax keeps the upper bound at or above the left edge, so a calendar wider than the area
        // is placed at the left edge.
        pos.setX(qBound(area.left(), pos.x(), qMax(area.left(), area.right() - m_calendar->width())));
    }
    m_calendar->move(pos);
    m_calendar->show();
    // PopupFocusReason is what focusOutEvent checks to keep the typed text while the calendar is
    // open.
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void TDBDateEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        ShowCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDBDateEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A date left half typed is not kept.
    if (event->reason() != Qt::PopupFocusReason)
        LoadField();
}

void TDBDateEdit::TextChanged(const QString &text)
{
    if (m_loading)
        return;
    // While the link reports no editing, any change is undone at once by showing the stored value.
    if (!m_link->Editing()) {
        LoadField();
        return;
    }
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
        WriteDate(QDate());
        return;
    }
    // "yyyy-M-d" accepts "2024-3-5" as well as "2024-03-05"; an impossible date such as 2024-02-30
    // is invalid and waits, unwritten, until it is completed or focus leaves.
    const QDate date = QDate::fromString(typed, kInputFormat);
    if (date.isValid())
        WriteDate(date);
}

void TDBDateEdit::DatePicked(const QDate &date)
{
    m_calendar->hide();
    WriteDate(date);
    // Shows the written date in the display format, whatever the text was before.
    LoadField();
    setFocus(Qt::PopupFocusReason);
}

void TDBDateEdit::WriteDate(const QDate &date)
{
    // A write the link refuses shows the stored value again.
    if (!m_link->Write([&date](TField &field) { field.SetAsDate(date); }))
        LoadField();
}
