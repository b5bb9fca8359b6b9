#pragma once

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

// Acts on the modal window of type T once it is shown and active (the next
// one to appear within about two seconds); step runs inside its modal loop.
// A window that step leaves open (a failed check returns early) is closed,
// so that a failure never hangs the test.
template <typename T>
void WhenShown(QObject *context, std::function<void(T &)> step, int retries = 200)
{
    QTimer::singleShot(10, context, [context, step, retries] {
        auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!window || !window->isVisible()) {
            if (retries > 0)
                WhenShown<T>(context, step, retries - 1);
            return;
        }
        QPointer<T> guard(window);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning("modal window shown but not active");
        step(*window);
        if (guard && guard->isVisible())
            guard->close();
    });
}
