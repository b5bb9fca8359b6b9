/*
 * Runs the full-text search bar. Each keystroke cancels the search under way and restarts a
 * single-shot pause timer; when it fires, StartSearch hands the text and scope to the data module.
 * Answers come back through the search object's Found and SearchFailed signals to ShowHits and
 * ShowFailure, which drop any answer that no longer matches the field or arrives while the bar is
 * hidden. m_shown records the text whose hits the list holds; End clears it and the marks, then
 * calls the ended handler so the caller lists the category again.
 */
#include "folianta/main/TFullTextBar.h"

#include "folianta/main/TFullTextHighlighter.h"
#include "folianta/store/TFullTextSearch.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"
#include "platform/error/DescribeError.h"
#include "platform/error/LogCategories.h"
#include "platform/ui/TPrompt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

TFullTextBar::TFullTextBar(TdmFolianta *dm, QPlainTextEdit *pane, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_marks(new TFullTextHighlighter(pane))
{
    setObjectName(QStringLiteral("pnlFullText"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    lbFullText = new QLabel(QStringLiteral("全文检索(&T):"), this);
    lbFullText->setObjectName(QStringLiteral("lbFullText"));
    edFullText = new QLineEdit(this);
    edFullText->setObjectName(QStringLiteral("edFullText"));
    edFullText->setAccessibleName(QStringLiteral("全文检索内容"));
    edFullText->setPlaceholderText(QStringLiteral("标题、作者或正文中的文字"));
    edFullText->setClearButtonEnabled(true);
    lbFullText->setBuddy(edFullText);
    cbFullTextScope = new QComboBox(this);
    cbFullTextScope->setObjectName(QStringLiteral("cbFullTextScope"));
    cbFullTextScope->setAccessibleName(QStringLiteral("检索范围"));
    cbFullTextScope->addItems({QStringLiteral("全部分类"), QStringLiteral("当前分类")});
    btnFullTextClose = new QToolButton(this);
    btnFullTextClose->setObjectName(QStringLiteral("btnFullTextClose"));
    btnFullTextClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    btnFullTextClose->setAccessibleName(QStringLiteral("关闭全文检索"));
    btnFullTextClose->setToolTip(QStringLiteral("关闭全文检索 (Esc)"));
    layout->addWidget(lbFullText);
    layout->addWidget(edFullText, 1);
    layout->addWidget(cbFullTextScope);
    layout->addWidget(btnFullTextClose);
    // Focus given to the bar goes to the text field, so the caller can focus the bar itself.
    setFocusProxy(edFullText);
    // Hidden until Open(); Searching() and the answer handlers test visibility.
    hide();

    // Restarted on every keystroke, so a search starts only after PauseMs of quiet; e.g. three
    // keys 100 ms apart give one search 150 ms after the third.
    m_pause.setSingleShot(true);
    m_pause.setInterval(PauseMs);
    connect(&m_pause, &QTimer::timeout, this, &TFullTextBar::StartSearch);
    connect(edFullText, &QLineEdit::textChanged, this, [this] {
        // Typing on abandons the search under way at once.
        m_dm->FullText()->Cancel();
        m_pause.start();
    });
    // A scope change searches again at once, without the pause.
    connect(cbFullTextScope, &QComboBox::currentIndexChanged, this, &TFullTextBar::Repeat);
    connect(btnFullTextClose, &QToolButton::clicked, this, &TFullTextBar::Close);
    connect(m_dm->FullText(), &TFullTextSearch::Found, this, &TFullTextBar::ShowHits);
    connect(m_dm->FullText(), &TFullTextSearch::SearchFailed, this, &TFullTextBar::ShowFailure);
}

QString TFullTextBar::Text() const
{
    return edFullText->text();
}

TFullTextScope TFullTextBar::Scope() const
{
    return cbFullTextScope->currentIndex() == 1 ? TFullTextScope::Category : TFullTextScope::AllCategories;
}

void TFullTextBar::Open()
{
    show();
    // The search is prepared each time the bar opens, before any typing can start one.
    m_dm->FullText()->Prepare();
    edFullText->setFocus(Qt::ShortcutFocusReason);
    edFullText->selectAll();
}

void TFullTextBar::Close()
{
    // Taken before the field is cleared: shown hits or typed text whose answer may still be
    // pending both need End.
    const bool wasSearching = !m_shown.isEmpty() || !Text().isEmpty();
    hide();
    m_pause.stop();
    {
        // Blocked so clearing does not cancel and restart the pause timer through textChanged; a
        // later answer is dropped by ShowHits since the bar is now hidden.
        const QSignalBlocker quiet(edFullText);
        edFullText->clear();
    }
    if (wasSearching)
        End();
}

void TFullTextBar::Repeat()
{
    // A hidden bar or an empty field ignores scope and category changes.
    if (isVisible() && !Text().isEmpty())
        StartSearch();
}

void TFullTextBar::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape closes; Escape with modifiers and other keys go to the base handler.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFullTextBar::StartSearch()
{
    // Stopped here too because Repeat calls this directly, and a still pending timer would search
    // a second time.
    m_pause.stop();
    // Emptying the field ends the search: pending work is cancelled, and the category list comes
    // back only if hits had been shown.
    if (Text().isEmpty()) {
        m_dm->FullText()->Cancel();
        if (!m_shown.isEmpty())
            End();
        return;
    }
    // A category id goes with the search only for Category scope with a provider set; otherwise it
    // is empty.
    emit MessageChanged(QStringLiteral("正在全文检索…"));
    // The search reads the list of its hits too, where ShowHits will list
    // them.
    m_dm->SearchFullText(Text(), Scope() == TFullTextScope::Category && m_category ? m_category() : QString());
}

void TFullTextBar::ShowHits(const QString &text, const QVector<qint64> &hits)
{
    // Stale answers are dropped: a reply for "ab" after the field reads "abc" is ignored, as is
    // any reply after Close.
    if (!isVisible() || text != Text())
        return;
    // The category is read when the answer arrives, not when the search was started.
    const QString category = m_category ? m_category() : QString();
    // A failure to list the hits is reported through ShowFailure as if the search had failed, and
    // leaves m_shown and the marks unchanged.
    try {
        // With no category selected, none of one can be listed.
        const bool none = Scope() == TFullTextScope::Category && category.isEmpty();
        m_dm->OpenFullTextHits(none ? QVector<qint64>() : hits,
                               Scope() == TFullTextScope::Category ? category : QString());
    } catch (...) {
        const QString reason = DescribeError(std::current_exception());
        qCWarning(lcDb).noquote() << "Full-text hits not listed:" << reason;
        ShowFailure(text, reason, ErrorKindOf(std::current_exception()), m_dm->Connection()->Lost());
        return;
    }
    // Recorded only after the list opened, so ListsAllCategories describes what is actually
    // listed.
    m_shown = text;
    m_shownScope = Scope();
    m_marks->SetPattern(text);
    if (m_onListChanged)
        m_onListChanged();
    // The count is the article list's record count after it was filled with the hits.
    emit MessageChanged(QStringLiteral("全文检索找到 %1 篇文章").arg(m_dm->Books()->RecordCount()));
}

void TFullTextBar::ShowFailure(const QString &text, const QString &reason, TErrorKind kind, bool connectionLost)
{
    // The same staleness check as in ShowHits: failures of an older text or after Close say
    // nothing.
    if (!isVisible() || text != Text())
        return;
    emit MessageChanged(QStringLiteral("全文检索没有完成，请再试一次"));
    // A server that was given up on or could not be reached again is told
    // as for every other call to it; the next search connects again.
    const QString outage = m_dm->ServerOutageMessage(kind, connectionLost, reason);
    // An empty message leaves the failure to the status bar alone.
    if (!outage.isEmpty())
        TPrompt::Instance().MessageBox(window(), outage, QStringLiteral("警告"), TMsgIcon::Warning, TMsgButtons::OK);
}

void TFullTextBar::End()
{
    // Cleared before the handler runs, so ListsAllCategories is already false when the caller
    // refills the list.
    m_shown.clear();
    m_marks->SetPattern(QString());
    emit MessageChanged(QString());
    if (m_onEnded)
        m_onEnded();
}

// The highlighter moves among the marks ShowHits set on the reading pane; with no pattern there is
// nothing to move to.
void TFullTextBar::NextOccurrence()
{
    m_marks->Next();
}

void TFullTextBar::PriorOccurrence()
{
    m_marks->Prior();
}
