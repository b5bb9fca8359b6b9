/*
 * Builds a status bar from QLabel panels kept in m_panels, so panel indices follow the order of
 * AddPanel calls.
 */
#include "platform/ui/TStatusBar.h"

#include <QLabel>

TStatusBar::TStatusBar(const QString &name, QWidget *parent) : QStatusBar(parent)
{
    setObjectName(name);
    setSizeGripEnabled(true);
}

void TStatusBar::AddPanel(int width, Qt::Alignment alignment, const QString &text)
{
    auto *panel = new QLabel(text, this);
    panel->setObjectName(QStringLiteral("sbPanel%1").arg(m_panels.size()));
    panel->setAlignment(alignment | Qt::AlignVCenter);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMinimumWidth(width);
    panel->setMaximumWidth(width);
    panel->setTextFormat(Qt::PlainText);
    m_panels.append(panel);
    // Stretch 1 lets a panel grow. Capping each earlier panel at its own width leaves the extra
    // space to the newest, last one: panels of 100 and 200 give 100 fixed and 200 or more.
    addWidget(panel, 1);
    // Only the last panel takes the remaining width.
    for (int i = 0; i + 1 < m_panels.size(); ++i)
        m_panels[i]->setMaximumWidth(m_panels[i]->minimumWidth());
    panel->setMaximumWidth(QWIDGETSIZE_MAX);
}

QString TStatusBar::PanelText(int index) const
{
    return m_panels.at(index)->text();
}

void TStatusBar::SetPanelText(int index, const QString &text)
{
    m_panels.at(index)->setText(text);
}
