#pragma once

#include "platform/db/TConnectionString.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

// The connection editor: builds a connection string field by field for one
// kind of database, tries it, and saves it as a data-link file. Each kind
// has a page of its own in pcKind: a local database file, or a PostgreSQL
// server. A password stays in the form it came in (a protected one stays
// protected) until the user types a new one, and is never shown in clear.
class TFrmDataLinkProperties : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { LocalFile, Server };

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

    void btnDataSourceClick();
    // Tries the connection and says how it went.
    void btnTestClick();
    void btnSaveAsClick();

private:
    QComboBox *cbKind;
    QStackedWidget *pcKind;
    QWidget *tsLocalFile;
    QLineEdit *edDataSource;
    QPushButton *btnDataSource;
    QWidget *tsServer;
    QLineEdit *edHost;
    QSpinBox *sePort;
    QLineEdit *edDatabase;
    QLineEdit *edUserName;
    QLineEdit *edPassword;
    QComboBox *cbSslMode;
    QLabel *lbStatus;
    QPushButton *btnTest;
    QPushButton *btnSaveAs;
    QPushButton *OkButton;
    QPushButton *CancelButton;

    QWidget *MakeLocalFilePage();
    QWidget *MakeServerPage();
    void ShowKind(Kind kind);
    // Shows parsed on the server page; false (and a problem shown) when a
    // value cannot be shown there.
    bool LoadServer(const TConnectionString &parsed);
    void ShowProblem(const QString &text);
    // Empty when the fields name what a test can try.
    QString MissingField() const;
    // Empty when the connection opens a database with both tables.
    QString TestFailure() const;
    // Why a server connection that failed after elapsedMs failed.
    QString ServerFailure(const QString &reason, qint64 elapsedMs) const;

    // The loaded string's pairs and kind; for that kind the fields replace
    // their own keys in it and every other key is kept. Another kind starts
    // from its own keys only.
    TConnectionString m_base;
    Kind m_baseKind = Kind::LocalFile;
};
