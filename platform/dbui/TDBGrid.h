#pragma once

#include <QTableView>

class TDBGridModel;

// A read-only grid over a TDBGridModel: whole rows are selected, the
// focused row is the dataset's current record (both ways), the columns
// share the width in the proportions of their design widths, and may be
// hidden (from the header's menu) but not moved. With a selection mode
// that allows several rows, the selection is the user's: the current record
// follows the focused row, and only a move of the dataset's own (a reload,
// a Locate) selects its row alone. Tab and Shift+Tab move
// the focus on to the next control, as everywhere else; the arrow keys
// move between rows.
class TDBGrid : public QTableView
{
    Q_OBJECT
public:
    TDBGrid(const QString &name, TDBGridModel *model, QWidget *parent = nullptr);

    TDBGridModel *GridModel() const { return m_model; }
    void SetColumnHidden(int column, bool hidden);
    // Colours of the "Marine" look: alternating light rows, navy selection
    // with white text.
    void ApplyMarineStyle();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void FitColumns();
    void FollowDataSet(int row);

    TDBGridModel *m_model;
    bool m_following = false;
    bool m_moving = false;     // the view itself moves the current record
    int m_topBeforeAppend = 0; // the scroll position before the last row was added
};
