/*
 * A dialog that builds a connection string, either for a local database file through the Jet
 * provider or for a PostgreSQL server. Edit runs it for one string. LoadConnectionString parses
 * that string, follows at most one data-link file, fills the page of the matching kind, and keeps
 * the parsed pairs in m_base with their kind in m_baseKind. BuiltConnectionString starts from
 * m_base while the kind is unchanged, so keys the dialog does not show survive, and then
 * overwrites the keys the fields own. ShowProblem is the common reset: it clears the state and
 * fields and shows a message in lbStatus. Test and Save As both work on the built string; Test
 * goes through TestFailure and ServerFailure.
 */
#include "folianta/dialogs/TFrmDataLinkProperties.h"

#include "folianta/dialogs/DataLinkFolder.h"
#include "platform/db/ConnectionSecrets.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TDataLinkFile.h"
#include "platform/error/AppError.h"
#include "platform/ui/DesignFont.h"
#include "platform/ui/TPrompt.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Provider values are compared without case on load and written exactly in this spelling on build.
const QString kLocalFileProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
const QString kServerProvider = QStringLiteral("PostgreSQL");
const QString kProvider = QStringLiteral("Provider");
const QString kDataSource = QStringLiteral("Data Source");
const QString kPort = QStringLiteral("Port");
const QString kDatabase = QStringLiteral("Initial Catalog");
const QString kUserName = QStringLiteral("User ID");
const QString kPassword = QStringLiteral("Password");
const QString kSslMode = QStringLiteral("SSL Mode");
const QString kDefaultSslMode = QStringLiteral("prefer");
// The connection time limit in milliseconds. ServerFailure uses it to tell a time-out from other
// errors.
constexpr qint64 kConnectTimeoutMs = TADOConnection::ServerConnectTimeoutS * 1000;
// A parsed string holding this key points to a data-link file rather than to a database.
const QString kDataLinkKey = QStringLiteral("File Name");
const QString kDataLinkFilter = QStringLiteral("数据连接文件(*.udl)|*.udl");

void Inform(QWidget *owner, const QString &text, TMsgIcon icon)
{
    TPrompt::Instance().MessageBox(owner, text, QStringLiteral("提示"), icon, TMsgButtons::OK);
}

// field in grid at row, column, spanning span columns, after its label.
void AddLabelled(QGridLayout *grid, const QString &name, const QString &text, QWidget *field, int row, int column,
                 int span = 1)
{
    // The label is given the field's parent so both land on the same page. As buddy, the label's
    // mnemonic moves focus to the field.
    auto *label = new QLabel(text, field->parentWidget());
    label->setObjectName(name);
    label->setBuddy(field);
    grid->addWidget(label, row, column);
    // For example, the call for edDatabase at row 1, column 0, span 3 puts the label at (1,0) and
    // the field at (1,1), spanning columns 1 to 3.
    grid->addWidget(field, row, column + 1, 1, span);
}

} // namespace

TFrmDataLinkProperties::TFrmDataLinkProperties(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmDataLinkProperties"));
    setWindowTitle(QStringLiteral("数据连接属性"));
    setFont(DesignFont(QStringLiteral("宋体"), 12));
    setFixedSize(440, 250);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    auto *kindRow = new QHBoxLayout;
    auto *kindLabel = new QLabel(QStringLiteral("数据库类型(&K):"), this);
    kindLabel->setObjectName(QStringLiteral("lbKind"));
    cbKind = new QComboBox(this);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    // Each item carries its Kind as an int. CurrentKind reads it back, and ShowKind finds the item
    // by it.
    cbKind->addItem(QStringLiteral("本地数据库文件"), int(Kind::LocalFile));
    cbKind->addItem(QStringLiteral("PostgreSQL 服务器"), int(Kind::Server));
    kindLabel->setBuddy(cbKind);
    kindRow->addWidget(kindLabel);
    kindRow->addWidget(cbKind, 1);
    layout->addLayout(kindRow);

    pcKind = new QStackedWidget(this);
    pcKind->setObjectName(QStringLiteral("pcKind"));
    // The pages must exist before the connects and setFocus below, because btnDataSource and
    // edDataSource are created inside MakeLocalFilePage.
    tsLocalFile = MakeLocalFilePage();
    pcKind->addWidget(tsLocalFile);
    tsServer = MakeServerPage();
    pcKind->addWidget(tsServer);
    layout->addWidget(pcKind, 1);

    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setWordWrap(true);
    lbStatus->hide();
    layout->addWidget(lbStatus);

    auto *buttons = new QHBoxLayout;
    btnTest = new QPushButton(QStringLiteral("测试连接"), this);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnTest->setAutoDefault(false);
    btnSaveAs = new QPushButton(QStringLiteral("另存为数据连接文件..."), this);
    btnSaveAs->setObjectName(QStringLiteral("btnSaveAs"));
    btnSaveAs->setAutoDefault(false);
    OkButton = new QPushButton(QStringLiteral("确定"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("取消"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    buttons->addWidget(btnTest);
    buttons->addWidget(btnSaveAs);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);

    // When the user picks a kind, the matching page is shown.
    connect(cbKind, &QComboBox::currentIndexChanged, this, [this] { ShowKind(CurrentKind()); });
    connect(btnDataSource, &QPushButton::clicked, this, [this] { btnDataSourceClick(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    connect(btnSaveAs, &QPushButton::clicked, this, [this] { btnSaveAsClick(); });
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    edDataSource->setFocus();
}

QWidget *TFrmDataLinkProperties::MakeLocalFilePage()
{
    auto *page = new QWidget(pcKind);
    page->setObjectName(QStringLiteral("tsLocalFile"));
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *fileLabel = new QLabel(QStringLiteral("数据库文件(&N):"), page);
    fileLabel->setObjectName(QStringLiteral("lbDataSource"));
    edDataSource = new QLineEdit(page);
    edDataSource->setObjectName(QStringLiteral("edDataSource"));
    fileLabel->setBuddy(edDataSource);
    btnDataSource = new QPushButton(QStringLiteral("浏览(&B)..."), page);
    btnDataSource->setObjectName(QStringLiteral("btnDataSource"));
    btnDataSource->setAutoDefault(false);
    grid->addWidget(fileLabel, 0, 0, 1, 2);
    grid->addWidget(edDataSource, 1, 0);
    grid->addWidget(btnDataSource, 1, 1);
    grid->setRowStretch(2, 1);
    return page;
}

QWidget *TFrmDataLinkProperties::MakeServerPage()
{
    auto *page = new QWidget(pcKind);
    page->setObjectName(QStringLiteral("tsServer"));
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(6);
    edHost = new QLineEdit(page);
    edHost->setObjectName(QStringLiteral("edHost"));
    sePort = new QSpinBox(page);
    sePort->setObjectName(QStringLiteral("sePort"));
    // LoadServer checks loaded ports against these same bounds through minimum() and maximum().
    sePort->setRange(1, 65535);
    sePort->setValue(TADOConnection::ServerDefaultPort);
    edDatabase = new QLineEdit(page);
    edDatabase->setObjectName(QStringLiteral("edDatabase"));
    edUserName = new QLineEdit(page);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    edPassword = new QLineEdit(page);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    cbSslMode = new QComboBox(page);
    cbSslMode->setObjectName(QStringLiteral("cbSslMode"));
    cbSslMode->addItems(TADOConnection::ServerSslModes());
    cbSslMode->setCurrentText(kDefaultSslMode);

    AddLabelled(grid, QStringLiteral("lbHost"), QStringLiteral("服务器(&S):"), edHost, 0, 0);
    AddLabelled(grid, QStringLiteral("lbPort"), QStringLiteral("端口(&T):"), sePort, 0, 2);
    AddLabelled(grid, QStringLiteral("lbDatabase"), QStringLiteral("数据库(&D):"), edDatabase, 1, 0, 3);
    AddLabelled(grid, QStringLiteral("lbUserName"), QStringLiteral("用户名(&U):"), edUserName, 2, 0);
    AddLabelled(grid, QStringLiteral("lbPassword"), QStringLiteral("密码(&W):"), edPassword, 2, 2);
    AddLabelled(grid, QStringLiteral("lbSslMode"), QStringLiteral("SSL 模式(&L):"), cbSslMode, 3, 0);
    // Column 1, which holds the host, database and user-name fields, takes the spare width.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    return page;
}

void TFrmDataLinkProperties::ShowKind(Kind kind)
{
    // Blocked because setCurrentIndex would otherwise emit currentIndexChanged and call ShowKind
    // again.
    const QSignalBlocker blocker(cbKind);
    cbKind->setCurrentIndex(cbKind->findData(int(kind)));
    pcKind->setCurrentWidget(kind == Kind::Server ? tsServer : tsLocalFile);
}

std::optional<QString> TFrmDataLinkProperties::Edit(QWidget *owner, const QString &current)
{
    // The dialog lives only for this call. std::nullopt on cancel lets the caller keep its own
    // text.
    TFrmDataLinkProperties dialog(owner);
    dialog.LoadConnectionString(current);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.BuiltConnectionString();
}

TFrmDataLinkProperties::Kind TFrmDataLinkProperties::CurrentKind() const
{
    return Kind(cbKind->currentData().toInt());
}

void TFrmDataLinkProperties::ShowProblem(const QString &text)
{
    // With m_base empty and m_baseKind set to LocalFile, a later build starts from nothing, so no
    // key from a rejected string reaches the result.
    m_base = TConnectionString();
    m_baseKind = Kind::LocalFile;
    for (QLineEdit *field : {edDataSource, edHost, edDatabase, edUserName, edPassword})
        field->clear();
    sePort->setValue(TADOConnection::ServerDefaultPort);
    cbSslMode->setCurrentText(kDefaultSslMode);
    ShowKind(Kind::LocalFile);
    lbStatus->setText(text);
    // With empty text the label hides. LoadConnectionString uses this as a plain reset.
    lbStatus->setVisible(!text.isEmpty());
}

void TFrmDataLinkProperties::LoadConnectionString(const QString &text)
{
    ShowProblem(QString());
    // Blank or whitespace-only text leaves the reset state: the local-file page with empty fields.
    if (text.trimmed().isEmpty())
        return;
    TConnectionString parsed;
    try {
        parsed = TConnectionString::Parse(text);
        // The file's content replaces the parsed pairs, so what gets built is the file's
        // connection string, not a reference to the file.
        if (parsed.Contains(kDataLinkKey)) {
            const QString file = parsed.Value(kDataLinkKey);
            try {
                // This inner catch covers both reading the file and parsing its content. The outer
                // one covers only the text that was passed in.
                parsed = TConnectionString::Parse(TDataLinkFile::Read(file));
            } catch (const AppError &) {
                ShowProblem(QStringLiteral("数据连接文件“%1”无法读取，请重新设置。").arg(file));
                return;
            }
            // Only one level is followed. A file that names another file is refused, so chains and
            // loops never start.
            if (parsed.Contains(kDataLinkKey)) {
                ShowProblem(QStringLiteral("数据连接文件“%1”又指向一个数据连接文件，请重新设置。").arg(file));
                return;
            }
        }
    } catch (const AppError &) {
        ShowProblem(QStringLiteral("原连接字符串的格式不正确(例如引号不成对)，请重新设置。"));
        return;
    }
    const QString provider = parsed.Value(kProvider);
    // Any provider other than these two, including none at all, is refused with a message.
    if (provider.compare(kLocalFileProvider, Qt::CaseInsensitive) == 0) {
        edDataSource->setText(parsed.Value(kDataSource));
        m_baseKind = Kind::LocalFile;
    } else if (provider.compare(kServerProvider, Qt::CaseInsensitive) == 0) {
        // On failure LoadServer has already reset the dialog and shown why.
        if (!LoadServer(parsed))
            return;
        m_baseKind = Kind::Server;
    } else {
        ShowProblem(QStringLiteral("不支持原连接字符串的数据提供者“%1”，请重新设置。").arg(provider));
        return;
    }
    // m_base is stored only after the fields are filled successfully, and the page then switches
    // to the kind it was loaded as.
    m_base = parsed;
    ShowKind(m_baseKind);
}

bool TFrmDataLinkProperties::LoadServer(const TConnectionString &parsed)
{
    int port = TADOConnection::ServerDefaultPort;
    // A missing Port keeps the default port. For example, "70000" converts to an int but exceeds
    // 65535, and "54x" fails to convert; both are refused.
    if (const QString text = parsed.Value(kPort); !text.isEmpty()) {
        bool ok = false;
        port = text.toInt(&ok);
        if (!ok || port < sePort->minimum() || port > sePort->maximum()) {
            ShowProblem(QStringLiteral("原连接字符串的端口“%1”不正确，请重新设置。").arg(text));
            return false;
        }
    }
    QString sslMode = kDefaultSslMode;
    if (const QString text = parsed.Value(kSslMode); !text.isEmpty()) {
        const QStringList &modes = TADOConnection::ServerSslModes();
        // The mode is matched without case, and the list's own spelling is kept, so the combo box
        // can select it.
        const auto known = std::find_if(modes.cbegin(), modes.cend(), [&text](const QString &mode) {
            return mode.compare(text, Qt::CaseInsensitive) == 0;
        });
        if (known == modes.cend()) {
            ShowProblem(QStringLiteral("原连接字符串的 SSL 模式“%1”不正确，请重新设置。").arg(text));
            return false;
        }
        sslMode = *known;
    }
    // The fields change only after both checks pass, so a refused string leaves the reset values
    // in place.
    edHost->setText(parsed.Value(kDataSource));
    sePort->setValue(port);
    edDatabase->setText(parsed.Value(kDatabase));
    edUserName->setText(parsed.Value(kUserName));
    // Kept as it came: a protected password stays protected.
    edPassword->setText(parsed.Value(kPassword));
    cbSslMode->setCurrentText(sslMode);
    return true;
}

QString TFrmDataLinkProperties::BuiltConnectionString() const
{
    const Kind kind = CurrentKind();
    // When the kind matches the loaded one, the build starts from m_base. After a switch it starts
    // from an empty string, so the other kind's keys do not carry over.
    TConnectionString built = kind == m_baseKind ? m_base : TConnectionString();
    // Empty optional fields leave their keys out.
    const auto setOptional = [&built](const QString &key, const QString &value) {
        // Clearing an optional field removes a key that m_base may still hold.
        if (value.isEmpty())
            built.Remove(key);
        else
            built.SetValue(key, value);
    };
    switch (kind) {
    case Kind::LocalFile:
        built.SetValue(kProvider, kLocalFileProvider);
        built.SetValue(kDataSource, edDataSource->text());
        // Added only when absent, so a loaded value is kept.
        if (!built.Contains(QStringLiteral("Persist Security Info")))
            built.SetValue(QStringLiteral("Persist Security Info"), QStringLiteral("False"));
        break;
    case Kind::Server:
        built.SetValue(kProvider, kServerProvider);
        built.SetValue(kDataSource, edHost->text());
        // Port is always written, even when it is the default.
        built.SetValue(kPort, QString::number(sePort->value()));
        built.SetValue(kDatabase, edDatabase->text());
        setOptional(kUserName, edUserName->text());
        setOptional(kPassword, edPassword->text());
        built.SetValue(kSslMode, cbSslMode->currentText());
        break;
    }
    return built.ToString();
}

void TFrmDataLinkProperties::btnDataSourceClick()
{
    // A relative name is resolved against the process's current directory, as MissingField does.
    // The folder is passed only when the field has text.
    const QString folder = QFileInfo(QDir::current(), edDataSource->text()).absolutePath();
    const QString file = TPrompt::Instance().OpenFileName(
        this, QStringLiteral("选择数据库文件"),
        QStringLiteral("数据库文件(*.mdb;*.db;*.sqlite)|*.mdb;*.db;*.sqlite|所有文件(*.*)|*.*"), QString(),
        edDataSource->text().isEmpty() ? QString() : folder);
    if (!file.isEmpty())
        edDataSource->setText(file);
}

QString TFrmDataLinkProperties::MissingField() const
{
    switch (CurrentKind()) {
    case Kind::LocalFile: {
        const QString name = edDataSource->text();
        if (name.trimmed().isEmpty())
            return QStringLiteral("请先选择数据库文件。");
        // A relative name is resolved against the current directory, the same way as when
        // browsing.
        const QFileInfo file(QDir::current(), name);
        if (!file.isFile())
            return QStringLiteral("数据库文件“%1”不存在。").arg(file.absoluteFilePath());
        break;
    }
    case Kind::Server:
        if (edHost->text().trimmed().isEmpty())
            return QStringLiteral("请先填写服务器。");
        if (edDatabase->text().trimmed().isEmpty())
            return QStringLiteral("请先填写数据库。");
        break;
    }
    return QString();
}

QString TFrmDataLinkProperties::TestFailure() const
{
    if (const QString missing = MissingField(); !missing.isEmpty())
        return missing;
    const QString detail = QStringLiteral("\n\n详细信息: ");
    try {
        // The result is discarded; only the throw matters. A password protected by another user
        // thus fails here, with its own message, before any connection attempt.
        UnprotectConnectionSecrets(BuiltConnectionString());
    } catch (const AppError &error) {
        return QStringLiteral("密码无法解密(它是另一个用户保存的，或已经损坏)，请重新输入密码。") + detail
               + error.message();
    }
    TADOConnection connection;
    // The timer covers only the connect step, so ServerFailure can recognise a time-out.
    QElapsedTimer clock;
    clock.start();
    try {
        connection.SetConnectionString(BuiltConnectionString());
        connection.SetConnected(true);
    } catch (const AppError &error) {
        // A local file that fails to open gets a fixed message. Only server errors are analysed
        // further.
        if (CurrentKind() == Kind::Server)
            return ServerFailure(error.message(), clock.elapsed());
        return QStringLiteral("无法打开数据库(不是数据库文件，或文件已损坏)。");
    }
    QStringList missing;
    QStringList tables;
    try {
        // A failure while listing tables passes 0 ms, so it is never reported as a time-out.
        connection.Run(TCallKind::Read, [&] { tables = connection.Database().tables(); });
    } catch (const AppError &error) {
        return ServerFailure(error.message(), 0);
    }
    // Both tables are required, and their names match without case. With both missing the message
    // lists "TMYGROUP、TMYBOOK".
    for (const QString &table : {QStringLiteral("TMYGROUP"), QStringLiteral("TMYBOOK")}) {
        if (!tables.contains(table, Qt::CaseInsensitive))
            missing.append(table);
    }
    if (!missing.isEmpty())
        return QStringLiteral("数据库中没有文章管理所需的表：%1。").arg(missing.join(QStringLiteral("、")));
    return QString();
}

QString TFrmDataLinkProperties::ServerFailure(const QString &reason, qint64 elapsedMs) const
{
    const QString server = QStringLiteral("%1:%2").arg(edHost->text().trimmed()).arg(sePort->value());
    // The attempt may end a little before the limit. With a 5-second limit, any failure at or
    // after 4500 ms counts as a time-out.
    if (elapsedMs >= kConnectTimeoutMs - 500)
        return QStringLiteral("服务器 %1 在 %2 秒内没有响应，已放弃连接。").arg(server).arg(kConnectTimeoutMs / 1000);
    // The client library's and the server's own words, in English or in
    // their Chinese translation.
    const auto says = [&reason](std::initializer_list<const char16_t *> phrases) {
        // Each phrase is a case-insensitive regular expression. ".*" stands for whatever role or
        // database name the message quotes.
        return std::any_of(phrases.begin(), phrases.end(), [&reason](const char16_t *phrase) {
            return reason.contains(
                QRegularExpression(QString::fromUtf16(phrase), QRegularExpression::CaseInsensitiveOption));
        });
    };
    // The checks run in order and the first match wins, so an authentication error is named before
    // a refused connection.
    if (says({u"password authentication failed", u"no password supplied", u"口令认证失败", u"密码认证失败",
              u"role \".*\" does not exist", u"角色 \".*\" 不存在"}))
        return QStringLiteral("服务器 %1 拒绝了用户名或密码。").arg(server);
    if (says({u"Connection refused", u"拒绝连接"}))
        return QStringLiteral("服务器 %1 上没有数据库服务(端口上无人应答)，请检查服务器和端口。").arg(server);
    if (says({u"database \".*\" does not exist", u"数据库 \".*\" 不存在"}))
        return QStringLiteral("服务器 %1 上没有数据库“%2”。").arg(server, edDatabase->text().trimmed());
    if (says({u"permission denied for database", u"对数据库.*权限不够"}))
        return QStringLiteral("服务器 %1 不允许用户“%2”连接数据库“%3”。")
            .arg(server, edUserName->text().trimmed(), edDatabase->text().trimmed());
    // Anything else in the words it came in, after a sentence of ours.
    return QStringLiteral("不能连接到服务器 %1。\n\n详细信息: %2").arg(server, reason);
}

void TFrmDataLinkProperties::btnTestClick()
{
    QString failure;
    {
        // A server that does not answer holds the window for up to 5 seconds.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard restores the cursor even if TestFailure throws.
        const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // The block closes before the message box, so the normal cursor is back while the result
        // is shown.
        failure = TestFailure();
    }
    // An empty failure text means every check passed.
    if (failure.isEmpty())
        Inform(this, QStringLiteral("测试连接成功。"), TMsgIcon::Information);
    else
        Inform(this, QStringLiteral("测试连接失败：") + failure, TMsgIcon::Warning);
}

void TFrmDataLinkProperties::btnSaveAsClick()
{
    const QString file = TPrompt::Instance().SaveFileName(this, QStringLiteral("另存为数据连接文件"), kDataLinkFilter,
                                                          QStringLiteral("udl"), DataLinkFolder());
    if (file.isEmpty())
        return;
    try {
        // A password goes into the file only in its protected form.
        TDataLinkFile::Write(file, ProtectConnectionSecrets(BuiltConnectionString()));
    } catch (const AppError &) {
        // A failed write is reported, and the dialog stays open with its fields unchanged.
        Inform(this, QStringLiteral("无法保存数据连接文件“%1”。").arg(file), TMsgIcon::Warning);
    }
}
