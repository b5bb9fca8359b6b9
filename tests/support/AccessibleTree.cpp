/*
 * Walks a widget's accessibility tree for tests. It lists every reachable control a user operates
 * whose accessible name is blank, and it offers lookups of an object's name, role and actions.
 * Collect recurses depth first and skips invisible nodes and their subtrees. Each hit is labelled
 * by its role plus its object name or, failing that, its child-index path.
 */
#include "AccessibleTree.h"

#include <QMetaEnum>
#include <QWidget>

namespace AccessibleTree {

namespace {

// Falls back to the number when the role has no key in the enum's meta data.
QString RoleName(QAccessible::Role role)
{
    const char *key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(role);
}

// Roles a user operates; cells, rows and headers of lists and tables are
// named by their data, and scroll bars by their place.
bool IsControl(const QAccessibleInterface *node)
{
    // Other roles count only when the node can take focus.
    switch (node->role()) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
        return true;
    case QAccessible::ScrollBar:
    case QAccessible::Cell:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Row:
    case QAccessible::RowHeader:
    case QAccessible::ColumnHeader:
        return false;
    default:
        return node->state().focusable;
    }
}

void Collect(QAccessibleInterface *node, const QString &path, QStringList &unnamed)
{
    // A null or invisible node is skipped along with its whole subtree.
    if (!node || node->state().invisible)
        return;
    QString here = RoleName(node->role());
    const QObject *object = node->object();
    // An object name wins; otherwise the path from the window, such as "pcMain/2/0".
    here += u' ' + (object && !object->objectName().isEmpty() ? object->objectName() : path);
    if (IsControl(node) && node->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << here;
    for (int i = 0; i < node->childCount(); ++i)
        Collect(node->child(i), here + u'/' + QString::number(i), unnamed);
}

} // namespace

QAccessibleInterface *Of(QObject *object)
{
    // A null object gives null instead of a query.
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

QString Name(QObject *object)
{
    QAccessibleInterface *node = Of(object);
    return node ? node->text(QAccessible::Name) : QString();
}

QAccessible::Role Role(QObject *object)
{
    QAccessibleInterface *node = Of(object);
    return node ? node->role() : QAccessible::NoRole;
}

bool DoAction(QObject *object, const QString &action)
{
    QAccessibleInterface *node = Of(object);
    QAccessibleActionInterface *actions = node ? node->actionInterface() : nullptr;
    // Returns false when the object has no action interface or does not offer this action.
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    return true;
}

QStringList UnnamedControls(QWidget *window)
{
    QStringList unnamed;
    // The window's object name is the root of each path.
    Collect(Of(window), window->objectName(), unnamed);
    return unnamed;
}

} // namespace AccessibleTree
