#pragma once

#include "platform/db/TFullTextPattern.h"

#include <QList>
#include <QObject>
#include <optional>

class QPlainTextEdit;

// Marks every occurrence of a full-text pattern in a text pane, found as
// the search finds it (TFullTextPattern::Occurrences), whenever the pane's
// text or the pattern changes; the first becomes the current one, selected
// and scrolled to. Next and Prior move the current one, wrapping around.
// Uses the pane's extra selections, which are the marks alone.
class TFullTextHighlighter : public QObject
{
    Q_OBJECT
public:
    explicit TFullTextHighlighter(QPlainTextEdit *pane);

    // An empty text marks nothing.
    void SetPattern(const QString &text);
    int Count() const { return int(m_spans.size()); }
    // The current occurrence's index, -1 when there is none.
    int Current() const { return m_current; }
    QList<TFullTextPattern::Span> Occurrences() const { return m_spans; }
    void Next();
    void Prior();

private:
    void Refresh();
    void Show();

    QPlainTextEdit *m_pane;
    std::optional<TFullTextPattern> m_pattern;
    QList<TFullTextPattern::Span> m_spans;
    int m_current = -1;
};
