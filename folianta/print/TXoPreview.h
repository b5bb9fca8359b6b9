#pragma once

#include "platform/report/TQuickRep.h"

#include <QObject>
#include <QPointer>

class QWidget;

// The print preview of a report: bound to a report, it carries the preview
// window's caption and notice text; ShowPreview prepares the report and
// shows it in the preview window, from which it is printed.
class TXoPreview : public QObject
{
    Q_OBJECT
public:
    // owner: the window that owns the message boxes.
    TXoPreview(const QString &name, QWidget *owner, QObject *parent);

    TQuickRep *InQuickRep() const { return m_report; }
    // No report keeps the one bound before and says so.
    void SetInQuickRep(TQuickRep *report);
    QString InCaption() const { return m_caption; }
    // An empty text stands for "打印预览".
    void SetInCaption(const QString &caption);
    QString InCopyRight() const { return m_copyRight; }
    // An empty text stands for "墨川软件".
    void SetInCopyRight(const QString &text);

    // Without an installed printer says so and shows nothing; otherwise
    // prepares the report and shows the preview window modally, returning
    // when it has been closed.
    void ShowPreview();

private:
    QPointer<QWidget> m_owner;
    QPointer<TQuickRep> m_report;
    QString m_caption;
    QString m_copyRight;
};
