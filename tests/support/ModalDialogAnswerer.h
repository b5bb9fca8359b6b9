#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QScopedValueRollback>
#include <QTest>
#include <QTimer>

#include <functional>
#include <source_location>
#include <type_traits>
#include <utility>

// Answers the modal dialogs of type Dialog that open while it lives, one
// step for each opening, in order. It polls until such a dialog is up (a
// modal dialog runs its own event loop, so the code that opened it cannot
// answer it), runs the next step on it, and rejects the dialog if the step
// left it open. An opening beyond the steps is rejected as well.
//
// The test fails, at the place the answerer was made, when it ends with a
// step that never ran or with more openings than steps: a test cannot pass
// because the dialog it meant to answer never came.
//
//     ModalDialogAnswerer<TFrmFoliantaFlEdit> answer({[](TFrmFoliantaFlEdit *d) { ... }});
//     QTest::keyClick(w->tvLeft, Qt::Key_N, Qt::ControlModifier);
//
// No steps means no such dialog may open.
template <typename Dialog>
class ModalDialogAnswerer
{
    static_assert(std::is_base_of_v<QDialog, Dialog>);

public:
    using Step = std::function<void(Dialog *)>;

    explicit ModalDialogAnswerer(QList<Step> steps, std::source_location where = std::source_location::current())
        : m_steps(std::move(steps)), m_where(where)
    {
        m_poll.setInterval(PollMs);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { answerOpenDialog(); });
        m_poll.start();
    }
    ~ModalDialogAnswerer() { Finish(); }
    ModalDialogAnswerer(const ModalDialogAnswerer &) = delete;
    ModalDialogAnswerer &operator=(const ModalDialogAnswerer &) = delete;

    // Openings answered so far, with a step or without.
    int Opened() const { return m_opened; }

    // Stops answering and checks that every step ran and no dialog opened
    // beyond them; the destructor does this unless it was done already.
    void Finish()
    {
        if (!m_poll.isActive())
            return;
        m_poll.stop();
        if (m_opened == m_steps.size() || QTest::currentTestFailed())
            return;
        const QByteArray message = QByteArray(Dialog::staticMetaObject.className()) + " opened "
                                   + QByteArray::number(m_opened) + " times, expected "
                                   + QByteArray::number(m_steps.size());
        QTest::qFail(message.constData(), m_where.file_name(), int(m_where.line()));
    }

private:
    static constexpr int PollMs = 10;

    void answerOpenDialog()
    {
        // A step may run an event loop of its own (QTRY_*, a nested dialog);
        // the dialog it is answering must not count as a new opening.
        if (m_answering)
            return;
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        const QScopedValueRollback answering(m_answering, true);
        const int step = m_opened++;
        if (step < m_steps.size())
            m_steps[step](dialog);
        if (dialog->isVisible())
            dialog->reject();
    }

    QList<Step> m_steps;
    std::source_location m_where;
    QTimer m_poll;
    int m_opened = 0;
    bool m_answering = false;
};
