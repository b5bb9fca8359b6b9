#pragma once

#include <QDialog>
#include <QModelIndex>

class QAbstractItemModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QTreeView;

// What a move puts into the chosen category.
enum class TMoveKind {
    Books,    // articles: into a category
    Category, // a category: below another one, or to the top
};

// Asks for the category a move goes to, in a tree of the categories as the
// main window shows them (its model, shown and never changed here). OK is
// enabled while a category is chosen, or, for a category, while "to the
// top" is ticked.
class TFrmFoliantaSelGroup : public QDialog
{
    Q_OBJECT
public:
    // what: what moves, as the dialog names it.
    TFrmFoliantaSelGroup(QWidget *owner, QAbstractItemModel *groups, TMoveKind kind, const QString &what);

    // Starts at a category of the model, shown and chosen.
    void SetCurrent(const QModelIndex &node);
    // The chosen category, an index of the model; invalid for the top.
    QModelIndex Target() const;
    bool ToTop() const;

private:
    void UpdateOk();

    QLabel *m_what;
    QTreeView *m_groups;
    QCheckBox *m_topLevel = nullptr;
    QPushButton *m_ok;
};
