#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The connection dialog: names the database by a data-link file or by a
// connection string.
class TFrmConnEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmConnEdit(QWidget *owner = nullptr);

    static constexpr int HelpContext = 27270;

    // Shows the dialog for current; the string the dialog yields on OK, or
    // current unchanged when it was cancelled.
    QString EditConnString(const QString &current);

    // The folder the data-link list was filled from, without trailing "/".
    QString DataLinkFolder() const { return m_dataLinkFolder; }

    void FormCreate();
    void SourceButtonClick();
    void BrowseClick();
    void BuildClick();
    void btnDefaultClick();
    void HelpButtonClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QGroupBox *SourceofConnection;
    QRadioButton *UseDataLinkFile;
    QComboBox *DataLinkFile;
    QPushButton *Browse;
    QRadioButton *UseConnectionString;
    QLineEdit *ConnectionString;
    QPushButton *Build;
    QPushButton *btnDefault;
    QPushButton *OkButton;
    QPushButton *CancelButton;
    QPushButton *HelpButton;

    void LoadCurrent(const QString &current);
    QString Result() const;
    // ConnectionString shows text with its passwords masked.
    void ShowConnectionString(const QString &text);
    // The field's text with the masked passwords put back.
    QString TypedConnectionString() const;

    QString m_hiddenString; // the string behind the field, passwords and all
    QString m_shownString;  // what the field showed for it

    QString m_dataLinkFolder;
};
