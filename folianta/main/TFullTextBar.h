#pragma once

#include "platform/error/AppError.h"

#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TdmFolianta;
class TFullTextHighlighter;
class QPlainTextEdit;

// Where a full-text search looks.
enum class TFullTextScope { AllCategories, Category };

// The full-text search bar above the article list: the user types, and
// after a short pause the article list shows every article whose title,
// author or text contains the typed text (TFullTextSearch), in all
// categories or the selected one; the reading pane marks the occurrences.
// Escape, the close button or an empty field end the search and give the
// category's list back.
class TFullTextBar : public QWidget
{
    Q_OBJECT
public:
    // The pause after typing before a search starts.
    static constexpr int PauseMs = 150;

    TFullTextBar(TdmFolianta *dm, QPlainTextEdit *pane, QWidget *parent);

    // The selected category's id, empty for none.
    void SetCategory(std::function<QString()> category) { m_category = std::move(category); }
    // The article list was filled: by hits, or again by the category's list.
    void SetOnListChanged(std::function<void()> handler) { m_onListChanged = std::move(handler); }
    // The search ended: the category's list is to be shown again.
    void SetOnEnded(std::function<void()> handler) { m_onEnded = std::move(handler); }

    // Shows the bar with the field focused and its text selected.
    void Open();
    // Hides the bar and ends the search.
    void Close();
    // Whether the list shows hits (or will, once the search answers).
    bool Searching() const { return isVisible() && !Text().isEmpty(); }
    QString Text() const;
    TFullTextScope Scope() const;
    // Whether the list shows the hits of a search in all categories.
    bool ListsAllCategories() const { return !m_shown.isEmpty() && m_shownScope == TFullTextScope::AllCategories; }
    // Searches again at once (the category changed).
    void Repeat();
    // Moves the current occurrence in the reading pane.
    void NextOccurrence();
    void PriorOccurrence();

signals:
    // What the status bar says about the search, empty for nothing.
    void MessageChanged(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void StartSearch();
    void ShowHits(const QString &text, const QVector<qint64> &hits);
    void ShowFailure(const QString &text, const QString &reason, TErrorKind kind, bool connectionLost);
    void End();

    TdmFolianta *m_dm;
    QLabel *lbFullText;
    QLineEdit *edFullText;
    QComboBox *cbFullTextScope;
    QToolButton *btnFullTextClose;
    TFullTextHighlighter *m_marks;
    QTimer m_pause;
    std::function<QString()> m_category;
    std::function<void()> m_onListChanged;
    std::function<void()> m_onEnded;
    QString m_shown;                                             // the text whose hits the list shows
    TFullTextScope m_shownScope = TFullTextScope::AllCategories; // and where they were searched
};
