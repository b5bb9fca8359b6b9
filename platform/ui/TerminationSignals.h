#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QSocketNotifier;
class QWidget;

// Ends the program the normal way on SIGTERM (a desktop's logout, kill),
// SIGHUP (the terminal went away) and SIGINT (Ctrl+C): every modal dialog
// open at that moment is answered as Cancel, then the main window is closed
// as if by its close box, so it stores its state on the way out. The signal
// handler only writes the signal's number into a socket pair; the rest runs
// in the event loop (the usual Qt pattern, QSocketNotifier on the other end).
//
// Work that waits in a nested event loop of its own (a transfer on a
// worker) keeps the window from closing until it returns: such work breaks
// itself off on TerminationRequested, so that the program ends at once.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    // The one instance once the signals are caught, else nullptr.
    static TerminationSignals *Instance();
    // Catches the three signals from now on. A signal that comes before the
    // main window is known closes it as soon as it is given. Called by
    // TApplication, so that a signal during start-up is not lost.
    static void Catch();
    // The window a termination signal closes (also catches the signals).
    static void CloseOnSignal(QWidget *mainWindow);

Q_SIGNALS:
    // The first termination signal has come; the main window closes as soon
    // as every nested event loop has returned.
    void TerminationRequested();

private:
    explicit TerminationSignals(QObject *parent);

    void Received();
    // One step towards closing: answer the topmost modal dialog, or, once
    // every dialog has returned to the main event loop, close the window.
    void CloseStep();

    QSocketNotifier *m_notifier = nullptr;
    QPointer<QWidget> m_mainWindow;
    QTimer m_retry;
    bool m_pending = false;
    int m_rounds = 0;
};
