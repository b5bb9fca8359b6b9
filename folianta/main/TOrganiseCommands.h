#pragma once

#include "folianta/store/TBookMove.h"
#include "platform/ui/TPrompt.h"

#include <QByteArray>
#include <QList>
#include <QModelIndex>
#include <QString>

#include <functional>

class QWidget;
class TBookGridModel;
class TDBGrid;
class TGroupTreeModel;
class TTreeView;
class TdmFolianta;

// The main window's commands that organise the collection: moving articles
// and categories (by command, and by dragging them onto the category tree),
// importing a folder, exporting and backing up. The work itself is done by
// the classes of folianta_organise; these bind it to the window: its
// dialogs, its progress dialog, its messages, and bringing the tree and the
// list up to date afterwards.
class TOrganiseCommands
{
public:
    // What of the main window the commands work on and bring up to date.
    struct Window {
        QWidget *widget; // owns the dialogs and messages
        TdmFolianta *dm;
        TTreeView *tree;
        TGroupTreeModel *nodes;
        TDBGrid *grid;
        const TBookGridModel *books;
        // Builds the tree anew from the categories read.
        std::function<void()> loadTree;
        // Lists a category's articles (none for an invalid node).
        std::function<void(const QModelIndex &node)> listCategory;
        std::function<void(QWidget *owner, const QString &what, bool offeredAgain, const QString &detail)>
            showWriteFailure;
    };

    explicit TOrganiseCommands(Window window);

    // The selected articles of the list (the current one when none is
    // selected), to a category asked for.
    void MoveBooks();
    // The selected category, below a category asked for or to the top.
    void MoveGroup();
    void ImportFolder();
    void Export();
    void Backup();
    // A drop onto the category tree (TGroupTreeModel::DropHandler).
    void Dropped(const QString &format, const QByteArray &data, const QString &target);

    // Whether each command has something to act on now.
    bool CanMoveBooks() const;
    bool CanUseCategory() const;
    bool CanExport() const;
    bool CanBackup() const;

private:
    void MoveBooksTo(const QList<TBookMove::Book> &books, const QString &target);
    void MoveGroupTo(const QString &id, const QString &parent);
    // Reads the categories anew and rebuilds the tree, keeping the expanded
    // categories expanded, expanding expand and selecting select (the first
    // category when there is none such).
    void ReloadTree(const QString &select, const QString &expand = QString());
    // Opens the selected category's list again, near the row it was at.
    void ReopenList();
    QString SelectedId() const;
    QModelIndex NodeWithId(const QString &id) const;
    void Tell(const QString &text, TMsgIcon icon);

    Window m_window;
};
