/*
 * Builds the move-target dialog around a tree view of the caller's category model, shown with
 * editing off and single selection; a "to the top" check box is added only for category moves.
 * UpdateOk recomputes OK whenever the current index or the check box changes, and a double-click
 * accepts only when OK is enabled. After exec() the caller reads Target() and ToTop(), Target()
 * being an invalid index for the top.
 */
#include "folianta/main/TFrmFoliantaSelGroup.h"

#include "folianta/main/DialogBands.h"
#include "platform/ui/DesignFont.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TFrmFoliantaSelGroup::TFrmFoliantaSelGroup(QWidget *owner, QAbstractItemModel *groups, TMoveKind kind,
                                           const QString &what)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmFoliantaSelGroup"));
    setWindowTitle(kind == TMoveKind::Books ? QStringLiteral("移动到分类") : QStringLiteral("移动分类"));
    setFont(DesignFont(QStringLiteral("Tahoma"), 12));
    resize(362, 420);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        MakeHeaderBand(this, 37, QStyle::SP_DirOpenIcon, QStringLiteral("选择目标分类，完成后按[确定]。")).panel);

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("Panel1"));
    auto *fields = new QVBoxLayout(body);
    fields->setContentsMargins(12, 10, 12, 10);
    m_what = new QLabel(what, body);
    m_what->setObjectName(QStringLiteral("lbWhat"));
    m_what->setWordWrap(true);
    auto *caption = new QLabel(
        kind == TMoveKind::Books ? QStringLiteral("移到分类(&G):") : QStringLiteral("移到分类之下(&G):"), body);
    caption->setObjectName(QStringLiteral("lbGroups"));
    m_groups = new QTreeView(body);
    m_groups->setObjectName(QStringLiteral("tvGroups"));
    m_groups->setModel(groups);
    m_groups->setHeaderHidden(true);
    // Columns size to their contents with no stretch, so a long name widens the column and the
    // view scrolls sideways rather than cutting it to the view's width.
    m_groups->header()->setStretchLastSection(false);
    m_groups->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_groups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_groups->setSelectionMode(QAbstractItemView::SingleSelection);
    m_groups->setAccessibleName(QStringLiteral("目标分类"));
    caption->setBuddy(m_groups);
    fields->addWidget(m_what);
    fields->addWidget(caption);
    fields->addWidget(m_groups, 1);
    // Only a category can move to the top; for articles m_topLevel stays null, which ToTop()
    // checks.
    if (kind == TMoveKind::Category) {
        m_topLevel = new QCheckBox(QStringLiteral("移为顶层分类(&T)"), body);
        m_topLevel->setObjectName(QStringLiteral("cbTopLevel"));
        fields->addWidget(m_topLevel);
        // Ticking disables the tree because its current index no longer counts; Target() ignores
        // it while ticked.
        connect(m_topLevel, &QCheckBox::toggled, this, [this](bool top) {
            m_groups->setEnabled(!top);
            UpdateOk();
        });
    }
    layout->addWidget(body, 1);

    const TButtonBand buttons = AddButtonBand(this, layout, 34, false);
    m_ok = buttons.ok;
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The selection model exists only once setModel has run above, so this connection has to come
    // after it.
    connect(m_groups->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateOk(); });
    // Double-click accepts only what OK would, e.g. not while no category is current and the box
    // is unticked.
    connect(m_groups, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_ok->isEnabled())
            accept();
    });
    m_groups->setFocus();
    // Sets the first state: with no current index and nothing ticked, OK starts disabled.
    UpdateOk();
}

void TFrmFoliantaSelGroup::SetCurrent(const QModelIndex &node)
{
    // An invalid node leaves the tree as it is; otherwise every ancestor is expanded first so the
    // node is visible when it becomes current and is scrolled to.
    if (!node.isValid())
        return;
    for (QModelIndex up = node.parent(); up.isValid(); up = up.parent())
        m_groups->expand(up);
    m_groups->setCurrentIndex(node);
    m_groups->scrollTo(node);
}

QModelIndex TFrmFoliantaSelGroup::Target() const
{
    // The top wins over any current index left in the disabled tree.
    return ToTop() ? QModelIndex() : m_groups->currentIndex();
}

bool TFrmFoliantaSelGroup::ToTop() const
{
    // Null for article moves, where no check box was built, so the answer is then always false.
    return m_topLevel && m_topLevel->isChecked();
}

void TFrmFoliantaSelGroup::UpdateOk()
{
    // Enabled by the tick alone, or by any valid current index in the tree.
    m_ok->setEnabled(ToTop() || m_groups->currentIndex().isValid());
}
