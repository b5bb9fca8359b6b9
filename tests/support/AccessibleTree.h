#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

// What a screen reader finds of the programs' windows, read and driven
// through Qt's accessibility interfaces (the ones the AT-SPI bridge serves).
namespace AccessibleTree {

// The object's accessibility interface; nullptr when it has none.
QAccessibleInterface *Of(QObject *object);
QString Name(QObject *object);
QAccessible::Role Role(QObject *object);

// Runs one of the object's actions (QAccessibleActionInterface::pressAction(),
// toggleAction(), ...) as a screen reader would; false, with nothing done,
// when the object does not offer it.
bool DoAction(QObject *object, const QString &action);

// The controls a user can operate in window (focusable ones, buttons,
// links, menu entries, fields, lists), as a screen reader walks the
// window's tree, that have no name; each as "Role objectName" (or the
// path of accessible children where no object name is set).
QStringList UnnamedControls(QWidget *window);

} // namespace AccessibleTree
