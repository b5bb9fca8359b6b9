/*
 * A dialog that names the database in one of two ways: by a .udl data-link file, picked from the
 * user's data-link folder or by path, or by a typed connection string. EditConnString drives it.
 * LoadCurrent spreads the current string over the two choices, exec runs the dialog, and Result
 * turns the chosen field back into a string. A data-link choice becomes a "FILE NAME=" string. The
 * connection-string field never shows passwords: ShowConnectionString keeps the real text in
 * m_hiddenString and the masked text in m_shownString, and TypedConnectionString uses that pair to
 * put masked values back. FormCreate must fill m_dataLinkFolder before LoadCurrent or Result run,
 * which is why the constructor calls it.
 */
#include "folianta/dialogs/TFrmConnEdit.h"

#include "folianta/dialogs/DataLinkFolder.h"
#include "folianta/dialogs/TFrmDataLinkProperties.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/ConnectionSecrets.h"
#include "platform/db/TConnectionString.h"
#include "platform/error/AppError.h"
#include "platform/ui/DesignFont.h"
#include "platform/ui/TPrompt.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// LoadCurrent tests for this prefix with a case-sensitive startsWith, and Result writes it in
// front of every data-link path.
const QString kDataLinkPrefix = QStringLiteral("FILE NAME=");
// A data-link path longer than this is cut, as the file prompt's buffer did.
constexpr qsizetype kMaxPath = 260;

// Everything up to and including the last "/"; empty when there is none.
QString FolderPart(const QString &path)
{
    // lastIndexOf gives -1 when there is no "/", so left(0) yields empty text. For "/a/b/c.udl"
    // the last "/" is at 4, so left(5) gives "/a/b/".
    return path.left(path.lastIndexOf(u'/') + 1);
}

// An enabled field has the usual field background, a disabled one the
// colour of a button face.
void ShowEnabled(QWidget *field, bool enabled)
{
    field->setEnabled(enabled);
    // The palette is changed as a copy, and Base is set in all three colour groups. The field then
    // looks the same whether the window is active or not, and the disabled look does not depend on
    // the style's Disabled group.
    QPalette p = field->palette();
    const QColor background =
        QApplication::palette(field).color(QPalette::Active, enabled ? QPalette::Base : QPalette::Button);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, background);
    field->setPalette(p);
}

} // namespace

TFrmConnEdit::TFrmConnEdit(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmConnEdit"));
    setWindowTitle(QStringLiteral("数据连接配置..."));
    setFont(DesignFont(QStringLiteral("宋体"), 12));
    setFixedSize(472, 185);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    SourceofConnection = new QGroupBox(QStringLiteral("数据连接配置"), this);
    SourceofConnection->setObjectName(QStringLiteral("SourceofConnection"));
    auto *grid = new QGridLayout(SourceofConnection);
    grid->setContentsMargins(10, 6, 10, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    UseDataLinkFile = new QRadioButton(QStringLiteral("使用数据连接文件(&F)"), SourceofConnection);
    UseDataLinkFile->setObjectName(QStringLiteral("UseDataLinkFile"));
    DataLinkFile = new QComboBox(SourceofConnection);
    DataLinkFile->setObjectName(QStringLiteral("DataLinkFile"));
    DataLinkFile->setEditable(true);
    // Typing names a file; it never adds to the list.
    DataLinkFile->setInsertPolicy(QComboBox::NoInsert);
    // Named after their choices (the group's title names both otherwise).
    DataLinkFile->setAccessibleName(QStringLiteral("数据连接文件"));
    DataLinkFile->lineEdit()->setAccessibleName(QStringLiteral("数据连接文件"));
    Browse = new QPushButton(QStringLiteral("浏览(&B)"), SourceofConnection);
    Browse->setObjectName(QStringLiteral("Browse"));
    // With auto-default off, a focused side button never takes over Enter, so Enter keeps reaching
    // OkButton.
    Browse->setAutoDefault(false);

    UseConnectionString = new QRadioButton(QStringLiteral("使用数据连接字符串(&D)"), SourceofConnection);
    UseConnectionString->setObjectName(QStringLiteral("UseConnectionString"));
    ConnectionString = new QLineEdit(SourceofConnection);
    ConnectionString->setObjectName(QStringLiteral("ConnectionString"));
    ConnectionString->setAccessibleName(QStringLiteral("数据连接字符串"));
    Build = new QPushButton(QStringLiteral("配置(&P)"), SourceofConnection);
    Build->setObjectName(QStringLiteral("Build"));
    Build->setAutoDefault(false);

    grid->addWidget(UseDataLinkFile, 0, 0, 1, 2);
    grid->addWidget(DataLinkFile, 1, 0);
    grid->addWidget(Browse, 1, 1);
    grid->addWidget(UseConnectionString, 2, 0, 1, 2);
    grid->addWidget(ConnectionString, 3, 0);
    grid->addWidget(Build, 3, 1);
    grid->setColumnStretch(0, 1);
    // A stretch factor of 1 gives the group box all the height left over beside the button row.
    layout->addWidget(SourceofConnection, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    btnDefault = new QPushButton(QStringLiteral("默认值(&E)"), this);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    btnDefault->setAutoDefault(false);
    OkButton = new QPushButton(QStringLiteral("确定(&O)"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    HelpButton = new QPushButton(QStringLiteral("帮助(&H)"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setAutoDefault(false);
    buttons->addWidget(btnDefault);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);
    layout->addLayout(buttons);

    // Whatever chooses a source (a click, its key, a screen reader's
    // toggle), its field follows.
    connect(UseDataLinkFile, &QRadioButton::toggled, this, [this] { SourceButtonClick(); });
    connect(UseConnectionString, &QRadioButton::toggled, this, [this] { SourceButtonClick(); });
    connect(Browse, &QPushButton::clicked, this, [this] { BrowseClick(); });
    connect(Build, &QPushButton::clicked, this, [this] { BuildClick(); });
    connect(btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
    // OK only accepts the dialog. EditConnString reads Result after exec returns.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });

    // This must come before any LoadCurrent, because LoadCurrent and Result compare paths with
    // m_dataLinkFolder.
    FormCreate();
}

void TFrmConnEdit::FormCreate()
{
    // Cached so that LoadCurrent can shorten paths in this folder to bare names, and Result can
    // expand them again.
    m_dataLinkFolder = ::DataLinkFolder();
    DataLinkFile->clear();
    // Only bare file names go in the list, hidden files included, sorted without regard to case.
    const QStringList names =
        QDir(m_dataLinkFolder)
            .entryList({QStringLiteral("*.udl")}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    DataLinkFile->addItems(names);
    // No list item is chosen. LoadCurrent sets the edit text itself.
    DataLinkFile->setCurrentIndex(-1);
}

void TFrmConnEdit::SourceButtonClick()
{
    // Runs on every toggle of either button. It reads both buttons' states rather than which one
    // fired, so the order of the two signals does not matter.
    const bool fileChosen = UseDataLinkFile->isChecked();
    ShowEnabled(DataLinkFile, fileChosen);
    Browse->setEnabled(DataLinkFile->isEnabled());
    ShowEnabled(ConnectionString, UseConnectionString->isChecked());
    Build->setEnabled(ConnectionString->isEnabled());
    // Focus goes to whichever field belongs to the chosen source.
    if (DataLinkFile->isEnabled())
        DataLinkFile->setFocus();
    else
        ConnectionString->setFocus();
}

void TFrmConnEdit::LoadCurrent(const QString &current)
{
    // Both fields are blanked first, and ShowConnectionString(QString()) also empties
    // m_hiddenString and m_shownString, so nothing from an earlier call leaks in.
    UseDataLinkFile->setChecked(true);
    DataLinkFile->setEditText(QString());
    ShowConnectionString(QString());
    if (current.startsWith(kDataLinkPrefix)) {
        // For example, "FILE NAME=" followed by the data-link folder, "/" and "db.udl" becomes
        // "db.udl" in the box. A path in any other folder is shown whole. Either way the path is
        // cut to 260 characters first.
        const QString path = current.mid(kDataLinkPrefix.size()).left(kMaxPath);
        if (FolderPart(path) == m_dataLinkFolder + u'/')
            DataLinkFile->setEditText(path.mid(FolderPart(path).size()));
        else
            DataLinkFile->setEditText(path);
    } else {
        // Any other text, the empty string included, goes to the connection-string field and
        // selects that source.
        ShowConnectionString(current);
        UseConnectionString->setChecked(true);
    }
    // Called directly because setChecked emits toggled only on a change. When UseDataLinkFile was
    // already checked, no signal would update the fields.
    SourceButtonClick();
}

QString TFrmConnEdit::Result() const
{
    // The field's text, with any password the user left masked put back.
    if (UseConnectionString->isChecked())
        return TypedConnectionString();
    const QString file = DataLinkFile->currentText();
    // An empty name yields an empty string rather than a bare prefix.
    if (file.isEmpty())
        return QString();
    // A bare name such as "db.udl" is taken to be in the data-link folder. Text with any "/" in it
    // is kept exactly as typed.
    if (FolderPart(file).isEmpty())
        return kDataLinkPrefix + m_dataLinkFolder + u'/' + file;
    return kDataLinkPrefix + file;
}

QString TFrmConnEdit::EditConnString(const QString &current)
{
    LoadCurrent(current);
    // Cancel returns current itself, which SelectConnectionString reads as no change.
    if (exec() != QDialog::Accepted)
        return current;
    return Result();
}

void TFrmConnEdit::BrowseClick()
{
    // Browsing starts in the folder of the typed path. For a bare name this is empty, and TPrompt
    // picks the folder.
    const QString folder = FolderPart(DataLinkFile->currentText());
    const QString file =
        TPrompt::Instance().OpenFileName(this, QStringLiteral("选择数据连接文件"),
                                         QStringLiteral("数据连接文件(*.udl)|*.udl"), QStringLiteral("udl"), folder);
    // A chosen file replaces the edit text with the full path the prompt returned. Cancelling the
    // prompt leaves the text alone.
    if (!file.isEmpty())
        DataLinkFile->setEditText(file);
}

void TFrmConnEdit::BuildClick()
{
    // The properties dialog gets the real string with its passwords, not the masked text. When
    // that dialog is cancelled the field is left as it was.
    if (const auto built = TFrmDataLinkProperties::Edit(this, TypedConnectionString()))
        ShowConnectionString(*built);
}

void TFrmConnEdit::btnDefaultClick()
{
    // The default goes through the same masking as any other string.
    ShowConnectionString(TdmFolianta::DefaultConnectionString);
}

void TFrmConnEdit::ShowConnectionString(const QString &text)
{
    m_hiddenString = text;
    // When the masked and the real text parse to the same pairs, no password was masked. The field
    // then shows the text with its own spelling and spacing.
    m_shownString = MaskConnectionSecrets(text);
    try {
        // A string without a password is shown as it was written.
        if (TConnectionString::Parse(m_shownString).Pairs() == TConnectionString::Parse(text).Pairs())
            m_shownString = text;
    } catch (const AppError &) {
        // If the text cannot be parsed and masking changed it, a notice is shown instead, so no
        // part that might be a password appears. If masking changed nothing, the text is shown as
        // is.
        if (m_shownString != text)
            m_shownString = QStringLiteral("(连接字符串无法读取，其中可能有密码，不予显示)");
    }
    ConnectionString->setText(m_shownString);
}

QString TFrmConnEdit::TypedConnectionString() const
{
    const QString typed = ConnectionString->text();
    // A field the user did not touch yields the real string exactly.
    if (typed == m_shownString)
        return m_hiddenString;
    try {
        // A masked value the user left in place stands for the value behind it.
        TConnectionString result = TConnectionString::Parse(typed);
        const TConnectionString shown = TConnectionString::Parse(m_shownString);
        const TConnectionString hidden = TConnectionString::Parse(m_hiddenString);
        bool restored = false;
        const auto pairs = result.Pairs();
        for (const auto &[key, value] : pairs) {
            // A typed value that equals the masked value and differs from the real one is a mask
            // the user left in place. For example, if the user edits Data Source and leaves
            // Password masked, the real Password comes back; a newly typed password differs from
            // the mask and is kept.
            if (shown.Contains(key) && value == shown.Value(key) && hidden.Value(key) != value) {
                result.SetValue(key, hidden.Value(key));
                restored = true;
            }
        }
        // The string is rebuilt by ToString only when a value was put back. Otherwise the user's
        // own formatting passes through.
        return restored ? result.ToString() : typed;
    } catch (const AppError &) {
        // Text that cannot be parsed is returned exactly as typed.
        return typed;
    }
}

void TFrmConnEdit::HelpButtonClick()
{
    // No help file belongs to the program: a short word on what the dialog does.
    TPrompt::Instance().MessageBox(this,
                                   QStringLiteral("在这里选择文章管理程序使用的数据库。\n\n"
                                                  "使用数据连接文件：从列表中选择数据连接文件夹中的 .udl 文件，"
                                                  "或输入、浏览其他位置的 .udl 文件。\n"
                                                  "使用数据连接字符串：直接输入连接字符串，或按“配置”逐项设置。\n"
                                                  "“默认值”填入默认的连接字符串(当前文件夹中的 Folianta.mdb)。\n\n"
                                                  "按“确定”后程序连接新的数据库；连接失败时改用默认数据库。"),
                                   QStringLiteral("提示"), TMsgIcon::Information, TMsgButtons::OK);
}

void TFrmConnEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog is centred on its screen's available area every time it is shown. The check
    // covers a window that has no screen yet.
    if (screen())
        move(screen()->availableGeometry().center() - rect().center());
}
