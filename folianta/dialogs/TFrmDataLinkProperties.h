#pragma once

#include "platform/db/TConnectionString.h"

#include <QDialog>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The connection editor: builds a connection string field by field for one
// kind of database, tries it, and saves it as a data-link file. Each kind
// has a page of its own in pcKind.
class TFrmDataLinkProperties : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { LocalFile };

    explicit TFrmDataLinkProperties(QWidget *owner = nullptr);

    // Shows the editor on current; the built string on OK, nothing on Cancel.
    static std::optional<QString> Edit(QWidget *owner, const QString &current);

    // Shows the values of text (a data-link form shows the file's string).
    // Text that cannot be shown leaves the fields empty and says why in
    // lbStatus.
    void LoadConnectionString(const QString &text);
    // The connection string the fields give.
    QString BuiltConnectionString() const;
    Kind CurrentKind() const;

    QComboBox *cbKind;
    QStackedWidget *pcKind;
    QWidget *tsLocalFile;
    QLineEdit *edDataSource;
    QPushButton *btnDataSource;
    QLabel *lbStatus;
    QPushButton *btnTest;
    QPushButton *btnSaveAs;
    QPushButton *OkButton;
    QPushButton *CancelButton;

    void btnDataSourceClick();
    // Tries the connection and says how it went.
    void btnTestClick();
    void btnSaveAsClick();

private:
    void ShowProblem(const QString &text);
    // Empty when the connection opens a database with both tables.
    QString TestFailure() const;

    // The loaded string's pairs; the fields replace their own keys in it
    // and every other key is kept.
    TConnectionString m_base;
};
