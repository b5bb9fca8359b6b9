/*
 * Shows a TDBGridModel in a table view and keeps the view's current row and the dataset's current
 * record in step both ways. The model's CurrentRowChanged runs FollowDataSet, which moves the view
 * with m_following set, so currentChanged sends nothing back. A row the user picks reaches
 * currentChanged, which sets the dataset's RecNo with m_moving set, so a CurrentRowChanged heard
 * meanwhile leaves the view's selection alone. FitColumns shares the viewport width among the
 * visible columns on construction, resize, model reset and each column hidden or shown.
 */
#include "platform/dbui/TDBGrid.h"

#include "platform/db/TADODataSet.h"
#include "platform/db/TDataSource.h"
#include "platform/dbui/TDBGridModel.h"
#include "platform/ui/TApplicationEvents.h"

#include <QHeaderView>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>

TDBGrid::TDBGrid(const QString &name, TDBGridModel *model, QWidget *parent) : QTableView(parent), m_model(model)
{
    setObjectName(name);
    setModel(model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    setCursor(Qt::PointingHandCursor);
    viewport()->setCursor(Qt::PointingHandCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at the font's height plus 6 pixels; the narrow vertical header only carries
    // the model's row indicator.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(14);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built anew on each request, with one checkable entry per column, so its checks
    // show which columns are hidden now; toggling one goes through SetColumnHidden so the widths
    // are shared out again.
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        for (int c = 0; c < m_model->columnCount(); ++c) {
            QAction *a = menu.addAction(m_model->Columns().at(c).caption);
            a->setCheckable(true);
            a->setChecked(!isColumnHidden(c));
            connect(a, &QAction::toggled, this, [this, c](bool on) { SetColumnHidden(c, !on); });
        }
        menu.exec(horizontalHeader()->mapToGlobal(pos));
    });
    // A new record takes the grid to the end of the rows; dropped again, it
    // leaves the grid where it was before.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this] { m_topBeforeAppend = verticalScrollBar()->value(); });
    // The position is saved before every insert but restored only when the model reports the
    // appended row dropped.
    connect(m_model, &TDBGridModel::AppendDropped, this, [this] { verticalScrollBar()->setValue(m_topBeforeAppend); });
    // The row going is the current one: rather than step to a neighbour (and
    // scroll to it), the grid waits for the dataset's next current record.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first) {
        if (currentIndex().row() == first)
            selectionModel()->clearCurrentIndex();
    });
    connect(m_model, &TDBGridModel::CurrentRowChanged, this, &TDBGrid::FollowDataSet);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { FitColumns(); });
    ApplyMarineStyle();
    FitColumns();
    // Starts on the dataset's current record, or with nothing selected when CurrentRow gives -1.
    FollowDataSet(m_model->CurrentRow());
}

void TDBGrid::ApplyMarineStyle()
{
    QPalette p = palette();
    const QColor navy(0, 0, 128);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, QColor(255, 255, 255));
        p.setColor(group, QPalette::AlternateBase, QColor(232, 240, 252));
        p.setColor(group, QPalette::Highlight, navy);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    setPalette(p);
    setAlternatingRowColors(true);
}

void TDBGrid::SetColumnHidden(int column, bool hidden)
{
    setColumnHidden(column, hidden);
    FitColumns();
}

void TDBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    FitColumns();
}

void TDBGrid::FitColumns()
{
    int total = 0;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!isColumnHidden(c))
            total += m_model->Columns().at(c).width;
    const int available = viewport()->width();
    if (total <= 0 || available <= 0)
        return;
    int used = 0;
    int last = -1;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        // Integer shares round down: design widths 100, 50, 50 in a 301-pixel viewport give 150,
        // 75, 75, so 300 are used and the last visible column gets the leftover pixel (76).
        const int w = m_model->Columns().at(c).width * available / total;
        setColumnWidth(c, w);
        used += w;
        last = c;
    }
    if (last >= 0)
        setColumnWidth(last, columnWidth(last) + available - used);
}

void TDBGrid::FollowDataSet(int row)
{
    // A row the user moved to (also with Ctrl or Shift held) keeps the
    // selection the view is making.
    if (m_moving)
        return;
    const QScopedValueRollback following(m_following, true);
    if (row < 0) {
        selectionModel()->clear();
    } else {
        // The row changes but the column the user is on is kept; it is column 0 when there is no
        // current index yet.
        const QModelIndex target = m_model->index(row, currentIndex().isValid() ? currentIndex().column() : 0);
        // When the target is already current but its row is unselected, the row is selected again
        // without moving the current index.
        if (target != currentIndex())
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else if (!selectionModel()->isRowSelected(row, QModelIndex()))
            selectionModel()->select(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(target);
    }
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Ignored while FollowDataSet moves the view, and while the model reports an insert or
    // removal, since the current index then shifts with the rows and is no choice of the user's.
    if (m_following || !current.isValid() || m_model->ChangingRows())
        return;
    TADODataSet *ds = m_model->DataSource()->DataSet();
    if (ds && ds->Active() && ds->RecNo() != current.row()) {
        const QScopedValueRollback moving(m_moving, true);
        TApplicationEvents::Guard([&] { ds->SetRecNo(current.row()); });
    }
}
