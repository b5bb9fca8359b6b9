#include "folianta/store/TdmFolianta.h"

#include "folianta/store/TFullTextSearch.h"
#include "folianta/store/TSearchKind.h"
#include "platform/db/ConnectionSecrets.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TDataSource.h"
#include "platform/error/AppError.h"
#include "platform/error/DescribeError.h"
#include "platform/error/LogCategories.h"
#include "platform/registry/TRegistry.h"
#include "platform/text/BlankText.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

const QString TdmFolianta::DefaultConnectionString =
    QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Folianta.mdb;Persist Security Info=False");
const QString TdmFolianta::SettingsKey = QStringLiteral("\\SOFTWARE\\墨川工作室\\Folianta");
const QString TdmFolianta::GroupListSql = QStringLiteral("SELECT * FROM TMYGROUP ORDER BY GROUP_ORDER");

TdmFolianta::TdmFolianta(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("dmFolianta"));
    acMain = new TADOConnection(this);
    acMain->setObjectName(QStringLiteral("acMain"));
    const auto makeDataSet = [this](const char *name) {
        auto *ds = new TADODataSet(this);
        ds->setObjectName(QString::fromLatin1(name));
        ds->SetConnection(acMain);
        return ds;
    };
    adsGroup = makeDataSet("adsGroup");
    adsBook = makeDataSet("adsBook");
    // A list holds the short columns of every article; the text is read
    // for the current article only, so a list of any size stays small.
    adsBook->SetDeferredFields({QStringLiteral("BOOK_MEMO")});
    adsTemp = makeDataSet("adsTemp");
    adsDetail = makeDataSet("adsDetail");
    const auto makeSource = [this](const char *name, TADODataSet *ds) {
        auto *source = new TDataSource(this);
        source->setObjectName(QString::fromLatin1(name));
        source->SetDataSet(ds);
        return source;
    };
    dsGroup = makeSource("dsGroup", adsGroup);
    dsBook = makeSource("dsBook", adsBook);
    dsDetail = makeSource("dsDetail", adsDetail);
    m_fullText = new TFullTextSearch(this);
    m_fullText->setObjectName(QStringLiteral("FullText"));
}

TdmFolianta::~TdmFolianta()
{
    try {
        acMain->SetConnected(false);
    } catch (...) {
        // Closing never matters more than going away.
    }
}

namespace {

// The columns the program reads; a database without one of them cannot be
// used.
const QString kGroupColumnsSql =
    QStringLiteral("SELECT GROUP_ID, GROUP_NAME, GROUP_ORDER, GROUP_PARENT FROM TMYGROUP WHERE 0 = 1");
const QString kBookColumnsSql = QStringLiteral(
    "SELECT BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_MEMO, BOOK_ORDER, BOOK_GROUP FROM TMYBOOK WHERE 0 = 1");

} // namespace

bool TdmFolianta::OpenWith(const QString &connectionString)
{
    acMain->SetConnectionString(connectionString);
    acMain->SetConnected(true);
    CheckSchema();
    adsGroup->Close();
    adsGroup->SetCommandText(GroupListSql);
    adsGroup->Open();
    m_fullText->Attach(acMain);
    return true;
}

void TdmFolianta::CheckSchema()
{
    for (const QString &sql : {kGroupColumnsSql, kBookColumnsSql}) {
        adsTemp->Close();
        adsTemp->SetCommandText(sql);
        adsTemp->Open();
    }
    adsTemp->Close();
}

bool TdmFolianta::ConnectFailed(const QString &connectionString, const QString &reason)
{
    m_lastError = reason;
    qCWarning(lcDb(), "cannot connect to the database %s: %s",
              qUtf8Printable(MaskConnectionSecrets(connectionString)), qUtf8Printable(reason));
    try {
        // Not connected means closed: no half-open connection stays behind.
        acMain->SetConnected(false);
    } catch (...) {
    }
    m_fullText->Attach(nullptr);
    return false;
}

bool TdmFolianta::ConnectSaved()
{
    QString connectionString;
    try {
        acMain->SetConnected(false);
        connectionString = LoadConnectionString();
        return OpenWith(connectionString);
    } catch (...) {
        return ConnectFailed(connectionString, DescribeError(std::current_exception()));
    }
}

bool TdmFolianta::ConnectDefault()
{
    SaveConnectionString(DefaultConnectionString);
    acMain->SetConnected(false);
    acMain->SetConnectionString(DefaultConnectionString);
    try {
        return OpenWith(DefaultConnectionString);
    } catch (...) {
        return ConnectFailed(DefaultConnectionString, DescribeError(std::current_exception()));
    }
}

void TdmFolianta::OpenBookList(const QString &groupId)
{
    adsBook->Close();
    adsBook->SetCommandText(
        QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_GROUP=:group ORDER BY BOOK_DATE DESC, BOOK_ORDER"));
    adsBook->SetParameter(QStringLiteral("group"), CategoryValue(groupId));
    adsBook->Open();
}

void TdmFolianta::SearchBooks(int kind, const QString &text, const QString &categoryId)
{
    try {
        const QString column = TSearchKind::Column(kind);
        if (column.isEmpty())
            throw AppError(QStringLiteral("Unknown search kind %1.").arg(kind));
        const bool inCategory = TSearchKind::InCategory(kind);
        adsBook->Close();
        adsBook->SetCommandText(QStringLiteral("SELECT * FROM TMYBOOK WHERE %1%2 ORDER BY BOOK_DATE DESC, BOOK_ORDER")
                                    .arg(acMain->CaseFoldingLike(column, QStringLiteral(":pattern")),
                                         inCategory ? QStringLiteral(" AND BOOK_GROUP=:category") : QString()));
        adsBook->SetParameter(QStringLiteral("pattern"), QString(u'%' + text + u'%'));
        if (inCategory)
            adsBook->SetParameter(QStringLiteral("category"), CategoryValue(categoryId));
        adsBook->Open();
    } catch (const std::exception &error) {
        qCWarning(lcDb).noquote() << "Search failed, showing the category's list:" << error.what();
        OpenBookList(categoryId);
    }
}

void TdmFolianta::OpenFullTextHits(const QVector<qint64> &hits, const QString &categoryId)
{
    // The hits travel as one bound value: an array of ids.
    QStringList ids;
    ids.reserve(hits.size());
    for (const qint64 id : hits)
        ids.append(QString::number(id));
    const QString inCategory = categoryId.isEmpty() ? QString() : QStringLiteral(" AND BOOK_GROUP=:category");
    adsBook->Close();
    if (acMain->IsServer()) {
        adsBook->SetCommandText(QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_ID = ANY(CAST(:hits AS bigint[]))%1"
                                               " ORDER BY BOOK_DATE DESC, BOOK_ORDER").arg(inCategory));
        adsBook->SetParameter(QStringLiteral("hits"), QString(u'{' + ids.join(u',') + u'}'));
    } else {
        adsBook->SetCommandText(QStringLiteral("SELECT * FROM TMYBOOK WHERE rowid IN (SELECT value FROM json_each(:hits))%1"
                                               " ORDER BY BOOK_DATE DESC, BOOK_ORDER").arg(inCategory));
        adsBook->SetParameter(QStringLiteral("hits"), QString(u'[' + ids.join(u',') + u']'));
    }
    if (!categoryId.isEmpty())
        adsBook->SetParameter(QStringLiteral("category"), CategoryValue(categoryId));
    adsBook->Open();
}

QVariant TdmFolianta::CategoryValue(const QString &id) const
{
    if (!acMain->IsServer())
        return id;
    // A server refuses to compare a text that is not a number with an
    // integer column; such an id names no category there, as on a file.
    bool ok = false;
    const qlonglong number = id.toLongLong(&ok);
    return ok ? QVariant(number) : QVariant();
}

QString TdmFolianta::NextId(int kind)
{
    // An id column of a database file may hold text or fractions written by
    // other programs; only integer ids count, so that the successor is a
    // number no row has. A server's id columns hold integers only.
    const QString table = kind == 0 ? QStringLiteral("TMYGROUP") : QStringLiteral("TMYBOOK");
    const QString column = kind == 0 ? QStringLiteral("GROUP_ID") : QStringLiteral("BOOK_ID");
    QString sql = QStringLiteral("SELECT (MAX(%1) + 1) AS ID FROM %2").arg(column, table);
    if (!acMain->IsServer())
        sql += QStringLiteral(" WHERE typeof(%1) = 'integer'").arg(column);
    adsTemp->Close();
    adsTemp->SetCommandText(sql);
    adsTemp->Open();
    QString id = adsTemp->FieldByName(QStringLiteral("ID")).AsString();
    if (IsBlankText(id))
        id = QStringLiteral("0");
    adsTemp->Close();
    return id;
}

void TdmFolianta::PostWithNewId(TADODataSet *dataSet, int kind, const QString &idField, const QString &orderField)
{
    // Another process adding at the same moment waits for this transaction
    // and then sees its row, so the two never take the same id.
    acMain->BeginTrans();
    try {
        const QString id = NextId(kind);
        dataSet->FieldByName(idField).SetAsString(id);
        dataSet->FieldByName(orderField).SetAsString(id);
        // A commit that fails (a file made read-only, a full disk) leaves
        // the record pending, so that it is not taken for stored.
        dataSet->Post([this] { acMain->CommitTrans(); });
    } catch (...) {
        acMain->RollbackTrans();
        throw;
    }
}

bool TdmFolianta::SaveGroup(int op, const QString &id, const QString &parent, const QString &name)
{
    try {
        switch (op) {
        case 0:
            adsGroup->Append();
            adsGroup->FieldByName(QStringLiteral("GROUP_NAME")).SetAsString(name);
            adsGroup->FieldByName(QStringLiteral("GROUP_PARENT"))
                .SetAsString(IsBlankText(parent) ? QStringLiteral("-1") : parent);
            PostWithNewId(adsGroup, 0, QStringLiteral("GROUP_ID"), QStringLiteral("GROUP_ORDER"));
            break;
        case 1:
            if (adsGroup->Locate(QStringLiteral("GROUP_ID"), id)) {
                adsGroup->Edit();
                adsGroup->FieldByName(QStringLiteral("GROUP_NAME")).SetAsString(name);
                if (!IsBlankText(parent))
                    adsGroup->FieldByName(QStringLiteral("GROUP_PARENT")).SetAsString(parent);
                adsGroup->Post();
            }
            break;
        case 2:
            if (adsGroup->Locate(QStringLiteral("GROUP_ID"), id))
                adsGroup->Delete();
            break;
        default:
            break;
        }
        return true;
    } catch (...) {
        m_lastError = DescribeError(std::current_exception());
        qCWarning(lcDb(), "category not saved (operation %d, id '%s'): %s", op, qUtf8Printable(id),
                  qUtf8Printable(m_lastError));
        // A row that could not be written must not linger in memory as if
        // it were stored.
        try {
            adsGroup->Cancel();
        } catch (...) {
        }
        return false;
    }
}

void TdmFolianta::PostBook()
{
    try {
        if (adsBook->State() == TDataSetState::dsInsert)
            PostWithNewId(adsBook, 1, QStringLiteral("BOOK_ID"), QStringLiteral("BOOK_ORDER"));
        else
            adsBook->Post();
        m_fullText->RowWritten(adsBook->CurrentRowId());
    } catch (...) {
        m_lastError = DescribeError(std::current_exception());
        qCWarning(lcDb(), "article not saved: %s", qUtf8Printable(m_lastError));
        throw;
    }
}

void TdmFolianta::DeleteBook()
{
    try {
        const qint64 rowid = adsBook->CurrentRowId();
        adsBook->Delete();
        m_fullText->RowWritten(rowid);
    } catch (...) {
        m_lastError = DescribeError(std::current_exception());
        qCWarning(lcDb(), "article not deleted: %s", qUtf8Printable(m_lastError));
        throw;
    }
}

QString TdmFolianta::WriteFailureReason() const
{
    const QString file = acMain->DatabaseFile();
    if (!file.isEmpty()) {
        const QFileInfo info(file);
        if (!info.exists())
            return QStringLiteral("数据库文件 %1 已不存在(被删除或移走)。").arg(QDir::toNativeSeparators(file));
        if (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable())
            return QStringLiteral("数据库文件 %1 是只读的(或它所在的文件夹不可写)。").arg(QDir::toNativeSeparators(file));
    }
    return QStringLiteral("数据库没有接受这次写入。");
}

void TdmFolianta::WriteSetting(const QString &name, const QString &text)
{
    TRegistry reg;
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(SettingsKey, true)) {
        struct Closer {
            TRegistry &r;
            ~Closer() { r.CloseKey(); }
        } closer{reg};
        reg.WriteString(name, text);
    }
}

QString TdmFolianta::ReadSetting(const QString &name)
{
    TRegistry reg;
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(SettingsKey, true))
        return QString();
    struct Closer {
        TRegistry &r;
        ~Closer() { r.CloseKey(); }
    } closer{reg};
    return reg.ValueExists(name) ? reg.ReadString(name) : QString();
}

void TdmFolianta::SaveConnectionString(const QString &connectionString)
{
    WriteSetting(QStringLiteral("ConnectionString"), ProtectConnectionSecrets(connectionString));
}

QString TdmFolianta::LoadConnectionString()
{
    const QString stored = ReadSetting(QStringLiteral("ConnectionString"));
    if (IsBlankText(stored))
        return DefaultConnectionString;
    return UnprotectConnectionSecrets(stored);
}

void TdmFolianta::WriteMainState(const QString &state)
{
    WriteSetting(QStringLiteral("MAINFORM_STATE"), state);
}

QString TdmFolianta::ReadMainState()
{
    const QString state = ReadSetting(QStringLiteral("MAINFORM_STATE"));
    return IsBlankText(state) ? QStringLiteral("0") : state;
}

void TdmFolianta::WriteDetailState(const QString &state)
{
    WriteSetting(QStringLiteral("BOOKDETAIL_STATE"), state);
}

QString TdmFolianta::ReadDetailState()
{
    const QString state = ReadSetting(QStringLiteral("BOOKDETAIL_STATE"));
    return IsBlankText(state) ? QStringLiteral("0") : state;
}

void TdmFolianta::SaveViewFont(const TViewFont &font)
{
    WriteSetting(QStringLiteral("ViewFontCharset"), QString::number(font.Charset));
    WriteSetting(QStringLiteral("ViewFontColor"), QString::number(font.Color));
    WriteSetting(QStringLiteral("ViewFontSize"), QString::number(font.Size));
    WriteSetting(QStringLiteral("ViewFontName"), font.Name);
}

namespace {
int toInteger(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}
}

std::optional<TViewFont> TdmFolianta::LoadViewFont()
{
    const QString charset = ReadSetting(QStringLiteral("ViewFontCharset"));
    if (charset.isEmpty())
        return std::nullopt;
    TViewFont font;
    font.Color = toInteger(ReadSetting(QStringLiteral("ViewFontColor")));
    font.Size = toInteger(ReadSetting(QStringLiteral("ViewFontSize")));
    font.Name = ReadSetting(QStringLiteral("ViewFontName"));
    font.Charset = toInteger(charset);
    return font;
}
