/*
 * Keeps a pane's marks in step with a search pattern. SetPattern and every change to the pane's
 * text call Refresh, which recomputes the occurrence spans and makes the first one current. Show
 * turns the spans into extra selections and also selects and scrolls to the current span. Next and
 * Prior only move the index and redraw.
 */
#include "folianta/main/TFullTextHighlighter.h"

#include <QPlainTextEdit>
#include <QTextBlock>

TFullTextHighlighter::TFullTextHighlighter(QPlainTextEdit *pane) : QObject(pane), m_pane(pane)
{
    setObjectName(QStringLiteral("FullTextMarks"));
    connect(m_pane, &QPlainTextEdit::textChanged, this, &TFullTextHighlighter::Refresh);
}

void TFullTextHighlighter::SetPattern(const QString &text)
{
    if (text.isEmpty())
        m_pattern.reset();
    else
        m_pattern.emplace(text);
    Refresh();
}

void TFullTextHighlighter::Refresh()
{
    // The document's own text, one character per position (a line break
    // is U+2029), so that spans are document positions.
    m_spans = m_pattern ? m_pattern->Occurrences(m_pane->document()->toRawText()) : QList<TFullTextPattern::Span>();
    // Each refresh resets the current occurrence to the first, so any edit to the text loses the
    // place reached with Next.
    m_current = m_spans.isEmpty() ? -1 : 0;
    Show();
}

void TFullTextHighlighter::Next()
{
    if (m_spans.isEmpty())
        return;
    m_current = (m_current + 1) % int(m_spans.size());
    Show();
}

void TFullTextHighlighter::Prior()
{
    if (m_spans.isEmpty())
        return;
    // Adding the size before the modulo keeps the index non-negative: with 3 spans and current 0,
    // (0 + 3 - 1) % 3 gives 2, the last.
    m_current = (m_current + int(m_spans.size()) - 1) % int(m_spans.size());
    Show();
}

void TFullTextHighlighter::Show()
{
    QList<QTextEdit::ExtraSelection> marks;
    QTextCharFormat all;
    all.setBackground(QColor(0xFF, 0xE0, 0x66));
    all.setForeground(Qt::black);
    // Copied from all, so the current mark keeps the black text and differs only in its
    // background.
    QTextCharFormat current = all;
    current.setBackground(QColor(0xFF, 0x96, 0x32));
    for (int i = 0; i < m_spans.size(); ++i) {
        QTextCursor cursor(m_pane->document());
        cursor.setPosition(m_spans[i].start);
        cursor.setPosition(m_spans[i].start + m_spans[i].length, QTextCursor::KeepAnchor);
        marks.append({cursor, i == m_current ? current : all});
    }
    m_pane->setExtraSelections(marks);
    if (m_current < 0)
        return;
    // The current one is the pane's selection too: a screen reader reads
    // it, and copy takes it.
    QTextCursor cursor(m_pane->document());
    cursor.setPosition(m_spans[m_current].start);
    cursor.setPosition(m_spans[m_current].start + m_spans[m_current].length, QTextCursor::KeepAnchor);
    m_pane->setTextCursor(cursor);
    m_pane->ensureCursorVisible();
}
