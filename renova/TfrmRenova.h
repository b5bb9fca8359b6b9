#pragma once

#include "renova/TServerEntry.h"
#include "renova/TVersionEntry.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <optional>

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TRenovaTransfer;

// The updater's window: a four-step wizard. Step 1 welcomes; Next fetches
// the server list. Step 2 lists the servers, at most one checked; Next
// fetches the chosen server's version list. Step 3 lists the versions;
// Next downloads the chosen one's package, checks its signature, hands it
// to the desktop's opener and records the release. Step 4 says it is done.
// Every transfer runs on a worker while the window stays live.
class TfrmRenova : public QWidget
{
    Q_OBJECT
public:
    static const QString ApplicationTitle;
    static const QStringList StepTexts;

    explicit TfrmRenova(QWidget *parent = nullptr);
    ~TfrmRenova() override;

    // The address of the server list; the build setting unless set.
    void SetServerListUrl(const QString &url);
    // The publisher's key the packages' signatures are checked with; the
    // build setting unless set.
    void SetPublicKey(const QString &publicKey);
    // The chosen server's version list address, once Next left step 2.
    QString UpdateListUrl() const { return m_updateListUrl; }
    // The versions listed in step 3, in the list's order.
    const QList<TVersionEntry> &Versions() const { return m_versions; }

    void FormCreate();
    void btnNextClick();
    void btnPrevClick();
    void btnCloseClick();
    void btnRefreshClick();
    void btnVerRefreshClick();
    void cbServerListClickCheck(QListWidgetItem *item);
    void lbHelpClick();
    static void ApplicationEvents1Exception(std::exception_ptr error);
    void nmhttpDownloadPacketRecvd(qint64 progress, qint64 maxValue);
    void NMFTPPacketRecvd(qint64 progress, qint64 maxValue);

    bool FetchServerList();
    bool SelectServer();
    bool RunUpdate();
    // True to go on: the release was not fetched before, or the user
    // forces the update when asked.
    bool ConfirmUpdate(const TVersionEntry &version, const QDate &releaseDate);
    bool DownloadHttp(const QString &url, const QString &host, const QDate &releaseDate);
    bool DownloadFtp(const QString &url, const QString &host, const QDate &releaseDate);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *Panel1;
    QLabel *Image1;
    QLabel *Label8;
    QLabel *lbTip;
    QLabel *lbHelp;
    QFrame *Bevel1;
    QLabel *Image2;
    QStackedWidget *pcMain;
    QWidget *ts1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QLabel *Label6;
    QWidget *ts2;
    QLabel *Label1;
    QPushButton *btnRefresh;
    QListWidget *cbServerList;
    QWidget *ts3;
    QLabel *Label7;
    QPushButton *btnVerRefresh;
    QListWidget *lbVer;
    QWidget *ts4;
    QLabel *lbUpdageFinish;
    QProgressBar *gaugeDownload;
    QFrame *Bevel2;
    QWidget *Panel2;
    QPushButton *btnPrev;
    QPushButton *btnNext;
    QPushButton *btnClose;

    QString m_serverListUrl;
    TRenovaTransfer *m_transfer;
    QList<TServerEntry> m_servers;
    QList<TVersionEntry> m_versions;
    QString m_updateListUrl;

    int step() const;
    void setStep(int step);
    void showMessage(const QString &text);
    bool readServerList();
    // Opens a downloaded package, unless the window is closing.
    bool openPackage(const std::optional<QString> &package);
    void moveGauge(qint64 progress, qint64 maxValue);
    // The window closes or the program is told to end: whatever transfer
    // runs is broken off and the update ends quietly.
    void breakOffForExit();

    // A list fetch is under way: the clicks that would start another one,
    // or move between steps, are ignored meanwhile.
    bool m_fetching = false;
    // The window was closed while a handler waited; it ends quietly.
    bool m_closed = false;
};
