#pragma once

#include <QObject>

// Shift+F10 opens the context menu of the focused control, as the Menu key
// does: keyboard users of desktop programs expect both. Applies to every
// window of the application, to the programs' own menus and to the
// standard menus of Qt's controls alike.
class ContextMenuKey : public QObject
{
    Q_OBJECT
public:
    // Installs it for the application (once, however often it is called).
    static void Install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
