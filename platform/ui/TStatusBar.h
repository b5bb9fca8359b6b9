#pragma once

#include <QStatusBar>

class QLabel;

// A status bar made of panels with fixed widths; the last one takes the
// rest of the bar.
class TStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit TStatusBar(const QString &name, QWidget *parent = nullptr);

    void AddPanel(int width, Qt::Alignment alignment, const QString &text = QString());
    int PanelCount() const { return int(m_panels.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString &text);
    QLabel *Panel(int index) const { return m_panels.at(index); }

private:
    QList<QLabel *> m_panels;
};
