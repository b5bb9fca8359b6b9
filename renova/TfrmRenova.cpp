/*
 * Builds and drives the updater's wizard window: four pages in a stacked widget, one per step, so
 * the page index is the step number. Next runs the work of the current page through the
 * TRenovaTransfer member: it fetches the server list, then the chosen server's version list, then
 * downloads, opens and records a package. Those calls block while the event loop keeps running, so
 * handlers can resume after other clicks were handled. m_fetching therefore blocks repeated
 * clicks, and m_closed, set on close or on a termination signal, makes a resumed handler end
 * without dialogs. Progress signals move the gauge, and record reads and writes run on a worker
 * through offWindowThread.
 */
#include "renova/TfrmRenova.h"

#include "platform/error/AppError.h"
#include "platform/error/LogCategories.h"
#include "platform/net/RunOnWorker.h"
#include "platform/ui/DesignFont.h"
#include "platform/ui/TApplicationEvents.h"
#include "platform/ui/TPrompt.h"
#include "platform/ui/TShell.h"
#include "platform/ui/TerminationSignals.h"
#include "renova/RenovaBuildSettings.h"
#include "renova/RenovaCommU.h"
#include "renova/RenovaWindowParts.h"
#include "renova/TRenovaTransfer.h"
#include "renova/TfrmRenovaHelp.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>

#include <atomic>
#include <functional>
#include <limits>

const QString TfrmRenova::ApplicationTitle = QStringLiteral("墨川软件-自动更新");

// Indexes 0 to 3 are the header texts of the four steps. Index 4 is shown on the last page while
// an update runs, and 5 once it succeeded.
const QStringList TfrmRenova::StepTexts = {
    QStringLiteral("第一步:欢迎使用."),           QStringLiteral("第二步:选择下载服务器."),
    QStringLiteral("第三步:选择需更新软件版本."), QStringLiteral("第四步:更新完成."),
    QStringLiteral("正在更新, 请稍候..."),        QStringLiteral("恭喜，更新已经成功完成！"),
};

namespace {

// Index of the finishing page: Next there closes the window, and Prev stays disabled.
constexpr int kLastStep = 3;

QPushButton *makeButton(const QString &name, const QString &text, QWidget *parent, bool flat = false)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(flat);
    button->setAutoDefault(false);
    return button;
}

QListWidget *makeList(const QString &name, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    list->setUniformItemSizes(true);
    list->setTextElideMode(Qt::ElideRight);
    return list;
}

// A row shows the start of a name: a name of thousands of characters, which
// only a broken or hostile list holds, would take the window long to lay out
// at every repaint.
constexpr qsizetype kShownNameLength = 256;

// The record is kept in a file written with a sync to disk; the wait for
// the disk is the worker's, not the window's.
void offWindowThread(const std::function<void()> &work)
{
    // RunOnWorker takes a break-off flag, but this one is never set here, so the caller has no way
    // to stop the record work.
    std::atomic_bool nothingToBreakOff = false;
    RunOnWorker(work, nothingToBreakOff);
}

void addRow(QListWidget *list, const QString &text, bool checkable)
{
    // Only the first kShownNameLength characters are shown. The full entry stays in m_servers or
    // m_versions, which rows map to by index.
    auto *item = new QListWidgetItem(text.left(kShownNameLength), list);
    // Rows are a fixed 17 pixels high, in line with the uniform item sizes set in makeList.
    item->setSizeHint(QSize(0, 17));
    if (checkable) {
        // Checkable rows start unchecked; readServerList then checks the first one.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// A page with a 26-pixel strip above a list that fills the rest.
QWidget *makeListPage(const QString &name, QWidget *parent, QLabel *label, QPushButton *refresh, QListWidget *list,
                      bool centred)
{
    auto *page = new QWidget(parent);
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(2);
    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, 0, 0);
    // With centred set, the label sits between two stretches and so in the middle of the strip;
    // otherwise it keeps to the left.
    if (centred)
        strip->addStretch();
    // The label, button and list are made with the window as parent and moved onto the page here,
    // so the page owns them.
    label->setParent(page);
    strip->addWidget(label);
    strip->addStretch();
    refresh->setParent(page);
    strip->addWidget(refresh);
    auto *stripHolder = new QWidget(page);
    stripHolder->setFixedHeight(26);
    stripHolder->setLayout(strip);
    layout->addWidget(stripHolder);
    list->setParent(page);
    layout->addWidget(list, 1);
    return page;
}

} // namespace

TfrmRenova::TfrmRenova(QWidget *parent)
    : QWidget(parent), m_serverListUrl(QString::fromUtf8(kRenovaServerListUrl)), m_transfer(new TRenovaTransfer(this))
{
    setObjectName(QStringLiteral("frmRenova"));
    m_transfer->setObjectName(QStringLiteral("Transfer"));
    setWindowTitle(QStringLiteral("墨川软件-自动更新(V.040517)"));
    // No maximize hint is given, so the fixed-layout wizard can be minimized and closed but not
    // maximized.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(DesignFont(QStringLiteral("宋体"), 12));
    resize(498, 347);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The white header: picture, title, the step's text, the help link.
    const TRenovaHeader band = AddHeaderBand(this, layout, QStyle::SP_BrowserReload);
    Panel1 = band.panel;
    Image1 = band.image;
    Bevel1 = band.bevel;
    Label8 = MakeNamedLabel(QStringLiteral("Label8"), QStringLiteral("墨川软件自动更新软件"), Panel1);
    Label8->setFont(DesignFont(QStringLiteral("宋体"), 16, true));
    lbTip = MakeNamedLabel(QStringLiteral("lbTip"), QString(), Panel1);
    lbHelp = MakeNamedLabel(QStringLiteral("lbHelp"),
                            QStringLiteral("<a href=\"help\" style=\"color:#0000ff\">点此帮助</a>"), Panel1);
    lbHelp->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lbHelp->setCursor(Qt::PointingHandCursor);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(Label8);
    titles->addWidget(lbTip);
    band.row->addLayout(titles);
    band.row->addStretch();
    band.row->addWidget(lbHelp, 0, Qt::AlignBottom);

    // The body: the picture at the left, the pages at the right.
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    Image2 = MakeNamedLabel(QStringLiteral("Image2"), QString(), this);
    Image2->setFixedWidth(106);
    Image2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Image2->setContentsMargins(0, 24, 0, 0);
    Image2->setStyleSheet(
        QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1d4f9e, stop:1 #9cc2ee);"));
    Image2->setPixmap(style()
                          ->standardIcon(QStyle::SP_DriveNetIcon)
                          .pixmap(64, 64)
                          .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    body->addWidget(Image2);
    pcMain = new QStackedWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    body->addWidget(pcMain, 1);
    layout->addLayout(body, 1);

    ts1 = new QWidget(pcMain);
    ts1->setObjectName(QStringLiteral("ts1"));
    Label2 = MakeNamedLabel(QStringLiteral("Label2"), QStringLiteral("欢迎使用墨川软件自动更新软件"), ts1);
    Label2->setFont(DesignFont(QStringLiteral("宋体"), 16, true));
    Label3 = MakeNamedLabel(QStringLiteral("Label3"), QStringLiteral("此向导将帮助你:"), ts1);
    Label4 = MakeNamedLabel(QStringLiteral("Label4"), QStringLiteral("·连接到 墨川工作室 软件更新服务器;"), ts1);
    Label5 = MakeNamedLabel(QStringLiteral("Label5"), QStringLiteral("·读取更新软件列表;"), ts1);
    Label6 = MakeNamedLabel(QStringLiteral("Label6"), QStringLiteral("·更新用户软件。"), ts1);
    auto *welcome = new QVBoxLayout(ts1);
    welcome->setContentsMargins(8, 16, 8, 8);
    welcome->setSpacing(10);
    welcome->addWidget(Label2);
    welcome->addSpacing(8);
    welcome->addWidget(Label3);
    for (QLabel *line : {Label4, Label5, Label6}) {
        line->setIndent(24);
        welcome->addWidget(line);
    }
    welcome->addStretch();
    pcMain->addWidget(ts1);

    Label1 = MakeNamedLabel(QStringLiteral("Label1"), QStringLiteral("请选择最快的服务器进行下载."), this);
    btnRefresh = makeButton(QStringLiteral("btnRefresh"), QStringLiteral("刷新(&R)"), this, true);
    cbServerList = makeList(QStringLiteral("cbServerList"), this);
    cbServerList->setAccessibleName(QStringLiteral("服务器列表"));
    ts2 = makeListPage(QStringLiteral("ts2"), pcMain, Label1, btnRefresh, cbServerList, false);
    pcMain->addWidget(ts2);

    Label7 =
        MakeNamedLabel(QStringLiteral("Label7"), QStringLiteral("选择版本后，点击安装则自动下载完成后安装."), this);
    btnVerRefresh = makeButton(QStringLiteral("btnVerRefresh"), QStringLiteral("刷新(&R)"), this, true);
    lbVer = makeList(QStringLiteral("lbVer"), this);
    lbVer->setAccessibleName(QStringLiteral("版本列表"));
    ts3 = makeListPage(QStringLiteral("ts3"), pcMain, Label7, btnVerRefresh, lbVer, true);
    pcMain->addWidget(ts3);

    ts4 = new QWidget(pcMain);
    ts4->setObjectName(QStringLiteral("ts4"));
    lbUpdageFinish = MakeNamedLabel(QStringLiteral("lbUpdageFinish"), QString(), ts4);
    gaugeDownload = new QProgressBar(ts4);
    gaugeDownload->setObjectName(QStringLiteral("gaugeDownload"));
    gaugeDownload->setAccessibleName(QStringLiteral("下载进度"));
    // A range of 0 to 1 with value 0 shows an empty bar until moveGauge sets the real size. The
    // bar stays hidden until an update starts.
    gaugeDownload->setRange(0, 1);
    gaugeDownload->setValue(0);
    gaugeDownload->setTextVisible(true);
    QPalette blue = gaugeDownload->palette();
    blue.setColor(QPalette::Highlight, QColor(0, 0, 255));
    gaugeDownload->setPalette(blue);
    gaugeDownload->hide();
    auto *finish = new QVBoxLayout(ts4);
    finish->setContentsMargins(8, 40, 16, 8);
    finish->setSpacing(12);
    finish->addWidget(lbUpdageFinish);
    finish->addWidget(gaugeDownload);
    finish->addStretch();
    pcMain->addWidget(ts4);

    // The buttons, kept to the right edge.
    Bevel2 = MakeBevel(QStringLiteral("Bevel2"), QFrame::HLine, this);
    layout->addWidget(Bevel2);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(36);
    btnPrev = makeButton(QStringLiteral("btnPrev"), QStringLiteral("上一步(&B)"), Panel2);
    btnNext = makeButton(QStringLiteral("btnNext"), QStringLiteral("下一步(&N)"), Panel2);
    btnClose = makeButton(QStringLiteral("btnClose"), QStringLiteral("取消"), Panel2);
    auto *buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(8, 4, 8, 5);
    buttons->addStretch();
    buttons->addWidget(btnPrev);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnClose);
    layout->addWidget(Panel2);

    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { btnPrevClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnVerRefresh, &QPushButton::clicked, this, [this] { btnVerRefreshClick(); });
    connect(cbServerList, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { cbServerListClickCheck(item); });
    connect(lbHelp, &QLabel::linkActivated, this, [this] { lbHelpClick(); });
    connect(m_transfer, &TRenovaTransfer::HttpPacketRecvd, this, &TfrmRenova::nmhttpDownloadPacketRecvd);
    connect(m_transfer, &TRenovaTransfer::FtpPacketRecvd, this, &TfrmRenova::NMFTPPacketRecvd);
    // A termination signal ends the program at once, as a closed window
    // does: a transfer under way is broken off, as by Cancel.
    TerminationSignals::Catch();
    // When Instance gives none, no connection is made, and only closing the window breaks off
    // transfers.
    if (TerminationSignals *termination = TerminationSignals::Instance())
        connect(termination, &TerminationSignals::TerminationRequested, this, &TfrmRenova::breakOffForExit);

    // Runs last, once every widget it touches exists.
    FormCreate();
}

TfrmRenova::~TfrmRenova() = default;

void TfrmRenova::SetServerListUrl(const QString &url)
{
    m_serverListUrl = url;
}

void TfrmRenova::SetPublicKey(const QString &publicKey)
{
    m_transfer->SetPublicKey(publicKey);
}

void TfrmRenova::FormCreate()
{
    TApplicationEvents::SetOnException(&TfrmRenova::ApplicationEvents1Exception);
    // Starts on the welcome page with Prev off, since there is no earlier step.
    pcMain->setCurrentWidget(ts1);
    lbTip->setText(StepTexts[0]);
    btnPrev->setEnabled(false);
    if (const QScreen *desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
}

// Errors that no handler catches end their handler and are dropped; the
// program goes on. They are logged, never shown.
void TfrmRenova::ApplicationEvents1Exception(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qCWarning(lcUi, "Error dropped: %s", e.what());
    } catch (...) {
        qCWarning(lcUi, "Error dropped.");
    }
}

int TfrmRenova::step() const
{
    // The pages were added in step order, so the stacked widget's index is the step, 0 to 3.
    return pcMain->currentIndex();
}

void TfrmRenova::setStep(int newStep)
{
    pcMain->setCurrentIndex(newStep);
    lbTip->setText(StepTexts[newStep]);
}

void TfrmRenova::showMessage(const QString &text)
{
    // After the window closed, a handler that resumes from its wait must not open a dialog, so
    // messages are dropped.
    if (m_closed)
        return;
    TPrompt::Instance().MessageBox(this, text, QStringLiteral("提示"), TMsgIcon::Question, TMsgButtons::OK);
}

void TfrmRenova::btnNextClick()
{
    // A list fetch under way keeps a nested event loop running, and a second click would start
    // another fetch inside it.
    if (m_fetching || m_closed)
        return;
    switch (step()) {
    case 0:
        if (FetchServerList())
            setStep(1);
        break;
    case 1:
        if (SelectServer())
            setStep(2);
        break;
    case 2: {
        lbUpdageFinish->setText(StepTexts[4]);
        btnNext->setEnabled(false);
        // Going back while the update runs would leave it running behind
        // another step.
        btnPrev->setEnabled(false);
        gaugeDownload->show();
        // Restored however the update ends, also by an error that escapes.
        const auto restore = qScopeGuard([this] {
            btnNext->setEnabled(true);
            gaugeDownload->hide();
        });
        // RunUpdate moves to the last page before downloading. On failure the wizard returns to
        // the version page, so Prev is enabled again below and another version can be chosen.
        if (RunUpdate())
            lbUpdageFinish->setText(StepTexts[5]);
        else
            setStep(2);
        break;
    }
    default:
        // On the last page Next closes the window.
        close();
        return;
    }
    // Recomputed after every step change: Prev is off on the first and last pages, and Next gets
    // its finishing label only on the last.
    btnPrev->setEnabled(step() != 0 && step() != kLastStep);
    btnNext->setText(step() == kLastStep ? QStringLiteral("完成(&F)") : QStringLiteral("下一步(&N)"));
    lbTip->setText(StepTexts[step()]);
}

void TfrmRenova::btnPrevClick()
{
    // Going back is refused while a list fetch or a package download runs, since the handler
    // waiting on it would then act on another page.
    if (m_fetching || m_transfer->IsDownloading() || step() == 0)
        return;
    setStep(step() - 1);
    btnPrev->setEnabled(step() != 0);
}

void TfrmRenova::btnCloseClick()
{
    // A click during a package download only breaks it off and keeps the window open. With nothing
    // to break off, Cancel closes. A list fetch is not broken off here, so Cancel then closes the
    // window and closeEvent stops the fetch.
    if (m_transfer->BreakOff())
        return;
    close();
}

void TfrmRenova::closeEvent(QCloseEvent *event)
{
    breakOffForExit();
    event->accept();
}

void TfrmRenova::breakOffForExit()
{
    // Set before breaking off, so a handler that resumes once its transfer returns already sees
    // the window closed.
    m_closed = true;
    m_transfer->BreakOffAll();
}

bool TfrmRenova::readServerList()
{
    // Restores m_fetching on every return, also when an error escapes.
    const QScopedValueRollback<bool> fetching(m_fetching, true);
    // The rows go first, but m_servers is replaced only after a successful fetch; SelectServer
    // checks the row against its size.
    cbServerList->clear();
    QList<TServerEntry> servers;
    // The reader runs on the worker and fills servers while this thread waits in FetchText; the
    // result is used only after that returns. A fetch that returns after the window closed is
    // dropped.
    if (!m_transfer->FetchText(m_serverListUrl, [&](const QString &text) { servers = ParseServerList(text); })
        || m_closed)
        return false;
    m_servers = servers;
    // Without the blocker, each setCheckState below would raise itemChanged and run
    // cbServerListClickCheck.
    const QSignalBlocker quiet(cbServerList);
    for (const TServerEntry &server : std::as_const(m_servers))
        addRow(cbServerList, server.Name, true);
    // The first server starts checked so that Next works without a choice. An empty list leaves
    // none checked, and SelectServer then refuses to go on.
    if (cbServerList->count() > 0)
        cbServerList->item(0)->setCheckState(Qt::Checked);
    return true;
}

bool TfrmRenova::FetchServerList()
{
    if (readServerList())
        return true;
    showMessage(QStringLiteral("连接服务器失败!"));
    return false;
}

void TfrmRenova::btnRefreshClick()
{
    if (m_fetching)
        return;
    if (!readServerList())
        showMessage(QStringLiteral("读取配置文件出错!"));
}

void TfrmRenova::cbServerListClickCheck(QListWidgetItem *item)
{
    // Keeps at most one row checked: all rows are cleared and the changed row gets back the state
    // it just took. Example: row 0 is checked and the user checks row 2, so row 0 is cleared and
    // row 2 stays checked. Unchecking the checked row leaves none.
    const Qt::CheckState state = item->checkState();
    // The blocker keeps these changes from calling this handler again.
    const QSignalBlocker quiet(cbServerList);
    for (int row = 0; row < cbServerList->count(); ++row)
        cbServerList->item(row)->setCheckState(Qt::Unchecked);
    item->setCheckState(state);
}

bool TfrmRenova::SelectServer()
{
    int checked = -1;
    // Takes the first checked row; the loop stops as soon as one is found.
    for (int row = 0; row < cbServerList->count() && checked < 0; ++row) {
        if (cbServerList->item(row)->checkState() == Qt::Checked)
            checked = row;
    }
    if (checked < 0 || checked >= m_servers.size()) {
        showMessage(QStringLiteral("请选择下载服务器!"));
        return false;
    }
    m_updateListUrl = UpdateListUrlFor(m_servers[checked]);
    // Fetches the version list at once. A failed fetch only shows a message and this still returns
    // true, so step 3 opens with an empty list and its refresh button.
    btnVerRefreshClick();
    return true;
}

void TfrmRenova::btnVerRefreshClick()
{
    if (m_fetching)
        return;
    const QScopedValueRollback<bool> fetching(m_fetching, true);
    lbVer->clear();
    QList<TVersionEntry> versions;
    if (!m_transfer->FetchText(m_updateListUrl, [&](const QString &text) { versions = ParseVersionList(text); })
        || m_closed) {
        showMessage(QStringLiteral("连接服务器失败!"));
        return;
    }
    m_versions = versions;
    for (const TVersionEntry &version : std::as_const(m_versions))
        addRow(lbVer, version.Name, false);
    // No version starts selected or current, so RunUpdate sees a row only after the user picks
    // one.
    lbVer->clearSelection();
    lbVer->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
}

bool TfrmRenova::RunUpdate()
{
    const QList<QListWidgetItem *> selected = lbVer->selectedItems();
    const int row = selected.isEmpty() ? -1 : lbVer->row(selected.first());
    if (row < 0 || row >= m_versions.size()) {
        showMessage(QStringLiteral("请选择你所使用的软件版本!"));
        return false;
    }
    // A copy, so the entry stays as chosen whatever happens to m_versions while the download
    // waits.
    const TVersionEntry version = m_versions[row];
    QDate releaseDate;
    try {
        // The date is checked before anything is asked or fetched. It then goes to the download,
        // which checks it against the signature, and to the record.
        releaseDate = ParseReleaseDate(version.UpDate);
    } catch (const AppError &e) {
        qCWarning(lcUi, "%s", qUtf8Printable(e.message()));
        showMessage(QStringLiteral("无法识别该版本的发布日期!"));
        return false;
    }
    if (!ConfirmUpdate(version, releaseDate))
        return false;

    // Switches to the last page, where the gauge is, before the blocking download starts.
    setStep(kLastStep);
    // IsHttpUrl picks the protocol; any other address is taken as FTP.
    const bool downloaded = IsHttpUrl(version.Url) ? DownloadHttp(version.Url, version.Host, releaseDate)
                                                   : DownloadFtp(version.Url, version.Host, releaseDate);
    if (!downloaded) {
        showMessage(QStringLiteral("下载失败,请重试!"));
        return false;
    }
    try {
        // The release is recorded only after the package was downloaded and opened, so a failed
        // download leaves the record as it was.
        offWindowThread([&] { RecordUpdate(version, releaseDate); });
    } catch (const AppError &e) {
        qCWarning(lcUi, "%s", qUtf8Printable(e.message()));
        showMessage(QStringLiteral("更新记录无法写入!"));
        return false;
    }
    return true;
}

bool TfrmRenova::ConfirmUpdate(const TVersionEntry &version, const QDate &releaseDate)
{
    TRecordedRelease recorded = TRecordedRelease::NotRecorded;
    try {
        offWindowThread([&] { recorded = CheckRecordedRelease(version, releaseDate); });
    } catch (const AppError &e) {
        qCWarning(lcUi, "%s", qUtf8Printable(e.message()));
        showMessage(QStringLiteral("更新记录无法读取!"));
        return false;
    }
    // Only a release recorded as the same or newer asks the user; any other result goes on without
    // a prompt.
    if (recorded != TRecordedRelease::SameOrNewer)
        return true;
    return TPrompt::Instance().MessageBox(this, QStringLiteral("你当前软件已经是最新版,是否需要强制更新 ?"),
                                          QStringLiteral("提示"), TMsgIcon::Warning, TMsgButtons::OKCancel)
           == TModalResult::mrOk;
}

bool TfrmRenova::DownloadHttp(const QString &url, const QString &host, const QDate &releaseDate)
{
    return openPackage(m_transfer->DownloadHttp(url, host, releaseDate));
}

bool TfrmRenova::DownloadFtp(const QString &url, const QString &host, const QDate &releaseDate)
{
    return openPackage(m_transfer->DownloadFtp(url, host, releaseDate));
}

bool TfrmRenova::openPackage(const std::optional<QString> &package)
{
    // Nothing arrives when the download failed, and the caller then shows the failure.
    if (!package)
        return false;
    // The program is ending: the package is neither opened nor kept.
    if (m_closed) {
        QFile::remove(*package);
        return false;
    }
    TShell::Open(*package);
    return true;
}

void TfrmRenova::moveGauge(qint64 progress, qint64 maxValue)
{
    // The bar counts in int; sizes past its range are counted in larger units.
    int shift = 0;
    // Example: maxValue 5368709120 needs shift 2, giving a maximum of 1342177280. Then 1073741824
    // bytes received show as 268435456, a fifth of the bar.
    while ((maxValue >> shift) > std::numeric_limits<int>::max())
        ++shift;
    // Without an announced size (0), the bar gets a range of 0 to 1 and stays at 0.
    const int maximum = maxValue > 0 ? int(maxValue >> shift) : 1;
    gaugeDownload->setRange(0, maximum);
    // qBound keeps progress past the announced size from overrunning the maximum.
    gaugeDownload->setValue(maxValue > 0 ? int(qBound(qint64(0), progress >> shift, qint64(maximum))) : 0);
}

void TfrmRenova::nmhttpDownloadPacketRecvd(qint64 progress, qint64 maxValue)
{
    moveGauge(progress, maxValue);
}

void TfrmRenova::NMFTPPacketRecvd(qint64 progress, qint64 maxValue)
{
    moveGauge(progress, maxValue);
}

void TfrmRenova::lbHelpClick()
{
    // Modal: exec returns when the help dialog closes, and the dialog is destroyed at the end of
    // this scope.
    TfrmRenovaHelp help(this);
    help.exec();
}
