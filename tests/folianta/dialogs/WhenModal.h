#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

// Runs step on the next modal dialog of type Dialog once it is up (a modal
// dialog runs its own event loop, so the code that opened it cannot answer
// it), then rejects the dialog if the step left it open.
template <typename Dialog>
void WhenModal(std::function<void(Dialog *)> step)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        step(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start();
}
