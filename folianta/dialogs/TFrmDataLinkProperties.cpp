#include "folianta/dialogs/TFrmDataLinkProperties.h"

#include "folianta/dialogs/DataLinkFolder.h"
#include "platform/db/ConnectionSecrets.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TDataLinkFile.h"
#include "platform/error/AppError.h"
#include "platform/ui/DesignFont.h"
#include "platform/ui/TPrompt.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kLocalFileProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
const QString kProvider = QStringLiteral("Provider");
const QString kDataSource = QStringLiteral("Data Source");
const QString kDataLinkKey = QStringLiteral("File Name");
const QString kDataLinkFilter = QStringLiteral("数据连接文件(*.udl)|*.udl");

void Inform(QWidget *owner, const QString &text, TMsgIcon icon)
{
    TPrompt::Instance().MessageBox(owner, text, QStringLiteral("提示"), icon, TMsgButtons::OK);
}

} // namespace

TFrmDataLinkProperties::TFrmDataLinkProperties(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmDataLinkProperties"));
    setWindowTitle(QStringLiteral("数据连接属性"));
    setFont(DesignFont(QStringLiteral("宋体"), 12));
    setFixedSize(440, 210);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    auto *kindRow = new QHBoxLayout;
    auto *kindLabel = new QLabel(QStringLiteral("数据库类型(&K):"), this);
    kindLabel->setObjectName(QStringLiteral("lbKind"));
    cbKind = new QComboBox(this);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    cbKind->addItem(QStringLiteral("本地数据库文件"), int(Kind::LocalFile));
    kindLabel->setBuddy(cbKind);
    kindRow->addWidget(kindLabel);
    kindRow->addWidget(cbKind, 1);
    layout->addLayout(kindRow);

    pcKind = new QStackedWidget(this);
    pcKind->setObjectName(QStringLiteral("pcKind"));
    tsLocalFile = new QWidget(pcKind);
    tsLocalFile->setObjectName(QStringLiteral("tsLocalFile"));
    auto *fileGrid = new QGridLayout(tsLocalFile);
    fileGrid->setContentsMargins(0, 0, 0, 0);
    auto *fileLabel = new QLabel(QStringLiteral("数据库文件(&N):"), tsLocalFile);
    fileLabel->setObjectName(QStringLiteral("lbDataSource"));
    edDataSource = new QLineEdit(tsLocalFile);
    edDataSource->setObjectName(QStringLiteral("edDataSource"));
    fileLabel->setBuddy(edDataSource);
    btnDataSource = new QPushButton(QStringLiteral("浏览(&B)..."), tsLocalFile);
    btnDataSource->setObjectName(QStringLiteral("btnDataSource"));
    btnDataSource->setAutoDefault(false);
    fileGrid->addWidget(fileLabel, 0, 0, 1, 2);
    fileGrid->addWidget(edDataSource, 1, 0);
    fileGrid->addWidget(btnDataSource, 1, 1);
    fileGrid->setRowStretch(2, 1);
    pcKind->addWidget(tsLocalFile);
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

    connect(cbKind, &QComboBox::currentIndexChanged, pcKind, &QStackedWidget::setCurrentIndex);
    connect(btnDataSource, &QPushButton::clicked, this, [this] { btnDataSourceClick(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    connect(btnSaveAs, &QPushButton::clicked, this, [this] { btnSaveAsClick(); });
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    edDataSource->setFocus();
}

std::optional<QString> TFrmDataLinkProperties::Edit(QWidget *owner, const QString &current)
{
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
    m_base = TConnectionString();
    edDataSource->clear();
    lbStatus->setText(text);
    lbStatus->setVisible(!text.isEmpty());
}

void TFrmDataLinkProperties::LoadConnectionString(const QString &text)
{
    ShowProblem(QString());
    if (text.trimmed().isEmpty())
        return;
    TConnectionString parsed;
    try {
        parsed = TConnectionString::Parse(text);
        if (parsed.Contains(kDataLinkKey)) {
            const QString file = parsed.Value(kDataLinkKey);
            try {
                parsed = TConnectionString::Parse(TDataLinkFile::Read(file));
            } catch (const AppError &) {
                ShowProblem(QStringLiteral("数据连接文件“%1”无法读取，请重新设置。").arg(file));
                return;
            }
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
    if (provider.compare(kLocalFileProvider, Qt::CaseInsensitive) != 0) {
        ShowProblem(QStringLiteral("不支持原连接字符串的数据提供者“%1”，请重新设置。").arg(provider));
        return;
    }
    m_base = parsed;
    cbKind->setCurrentIndex(cbKind->findData(int(Kind::LocalFile)));
    edDataSource->setText(parsed.Value(kDataSource));
}

QString TFrmDataLinkProperties::BuiltConnectionString() const
{
    TConnectionString built = m_base;
    switch (CurrentKind()) {
    case Kind::LocalFile:
        built.SetValue(kProvider, kLocalFileProvider);
        built.SetValue(kDataSource, edDataSource->text());
        if (!built.Contains(QStringLiteral("Persist Security Info")))
            built.SetValue(QStringLiteral("Persist Security Info"), QStringLiteral("False"));
        break;
    }
    return built.ToString();
}

void TFrmDataLinkProperties::btnDataSourceClick()
{
    const QString folder = QFileInfo(QDir::current(), edDataSource->text()).absolutePath();
    const QString file = TPrompt::Instance().OpenFileName(this, QStringLiteral("选择数据库文件"),
                                                          QStringLiteral("数据库文件(*.mdb;*.db;*.sqlite)|*.mdb;*.db;*.sqlite|所有文件(*.*)|*.*"),
                                                          QString(), edDataSource->text().isEmpty() ? QString() : folder);
    if (!file.isEmpty())
        edDataSource->setText(file);
}

QString TFrmDataLinkProperties::TestFailure() const
{
    switch (CurrentKind()) {
    case Kind::LocalFile: {
        const QString name = edDataSource->text();
        if (name.trimmed().isEmpty())
            return QStringLiteral("请先选择数据库文件。");
        const QFileInfo file(QDir::current(), name);
        if (!file.isFile())
            return QStringLiteral("数据库文件“%1”不存在。").arg(file.absoluteFilePath());
        break;
    }
    }
    TADOConnection connection;
    try {
        connection.SetConnectionString(BuiltConnectionString());
        connection.SetConnected(true);
    } catch (const AppError &) {
        return QStringLiteral("无法打开数据库(不是数据库文件，或文件已损坏)。");
    }
    QStringList missing;
    const QStringList tables = connection.Database().tables();
    for (const QString &table : {QStringLiteral("TMYGROUP"), QStringLiteral("TMYBOOK")}) {
        if (!tables.contains(table, Qt::CaseInsensitive))
            missing.append(table);
    }
    if (!missing.isEmpty())
        return QStringLiteral("数据库中没有文章管理所需的表：%1。").arg(missing.join(QStringLiteral("、")));
    return QString();
}

void TFrmDataLinkProperties::btnTestClick()
{
    const QString failure = TestFailure();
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
        Inform(this, QStringLiteral("无法保存数据连接文件“%1”。").arg(file), TMsgIcon::Warning);
    }
}
