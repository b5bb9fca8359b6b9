/*
 * Holds the window's one connection, acMain, with datasets for categories, the current list,
 * scratch queries and details. It connects from the saved or the default connection string, checks
 * the column types, takes rows read ahead at start-up, and attaches the full-text search. Window
 * writes run in transactions on acMain, while organising work writes through Write on a connection
 * it passes in. Each failure is remembered as message, kind, table and right, for
 * WriteFailureText. StartReadAhead must precede the connect for its rows to be used, and
 * OpenBookList consumes what is left of it. Settings live under a registry key of
 * HKEY_LOCAL_MACHINE.
 */
#include "folianta/store/TdmFolianta.h"

#include "folianta/store/TBookSearchSplit.h"
#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TFullTextSearch.h"
#include "folianta/store/TStartupReadAhead.h"
#include "platform/db/ConnectionSecrets.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TDataSource.h"
#include "platform/error/AppError.h"
#include "platform/error/DescribeError.h"
#include "platform/error/LogCategories.h"
#include "platform/registry/TRegistry.h"
#include "platform/text/BlankText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <exception>

// Used when no connection string is stored, and by ConnectDefault.
const QString TdmFolianta::DefaultConnectionString =
    QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Folianta.mdb;Persist Security Info=False");
const QString TdmFolianta::SettingsKey = QStringLiteral("\\SOFTWARE\\墨川工作室\\Folianta");
// The read-ahead runs this same text, so its rows match what adsGroup would read.
const QString TdmFolianta::GroupListSql = QStringLiteral("SELECT * FROM TMYGROUP ORDER BY GROUP_ORDER");

namespace {

// Newest articles first, ties by BOOK_ORDER. Each list and search below repeats this order.
const QString kBookListSql =
    QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_GROUP=:group ORDER BY BOOK_DATE DESC, BOOK_ORDER");
// The tree opens its first top-level category; should it pick another, the
// list read ahead is not taken.
const QString kFirstGroupSql =
    QStringLiteral("SELECT GROUP_ID FROM TMYGROUP WHERE GROUP_PARENT = -1 ORDER BY GROUP_ORDER LIMIT 1");
// A list holds the short columns of every article; the text is read for the
// current article only, so a list of any size stays small.
const QStringList kBookTextFields{QStringLiteral("BOOK_MEMO")};
// A search over a collection whose rowids span fewer rows is read in one
// part: a second connection and thread would cost more than they save.
constexpr qint64 kSplitSearchSpan = 50000;

} // namespace

// Every dataset shares acMain and is a child of this object.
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
    adsBook->SetDeferredFields(kBookTextFields);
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

// The read-ahead goes first: its destruction joins the worker threads, whose reads use connections
// of their own. Only then is the window's connection closed.
TdmFolianta::~TdmFolianta()
{
    m_readAhead.reset();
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

// 16 << 20 = 16,777,216 bytes; smaller files are read the usual way.
qint64 g_readAheadFrom = qint64(16) << 20;

} // namespace

void TdmFolianta::SetReadAheadFrom(qint64 bytes)
{
    g_readAheadFrom = bytes;
}

// Any earlier read-ahead is ended first. A failure to start is only logged, and the window then
// reads without one.
void TdmFolianta::StartReadAhead()
{
    EndListReadAhead();
    try {
        m_readAhead =
            std::make_unique<TStartupReadAhead>(LoadConnectionString(),
                                                TStartupReadAhead::TQueries{GroupListSql, kFirstGroupSql, kBookListSql,
                                                                            QStringLiteral("group"), kBookTextFields},
                                                g_readAheadFrom);
    } catch (...) {
        qCWarning(lcDb(), "the start is not read ahead: %s", qUtf8Printable(DescribeError(std::current_exception())));
    }
}

// Connect, then CheckSchema, whose zero-row selects throw when a listed column is missing. Attach
// comes right after the connect, before anything is written. Groups come from the read-ahead when
// it hands them over, else from an ordinary Open. Failures throw to the callers, so the result is
// true whenever it returns.
bool TdmFolianta::OpenWith(const QString &connectionString)
{
    acMain->SetConnectionString(connectionString);
    acMain->SetConnected(true);
    CheckSchema();
    if (m_readAhead)
        m_readAhead->Attach(*acMain, connectionString);
    adsGroup->Close();
    adsGroup->SetCommandText(GroupListSql);
    if (!m_readAhead || !m_readAhead->OpenGroupsInto(*adsGroup))
        adsGroup->Open();
    m_fullText->Attach(acMain);
    return true;
}

// Each lambda call opens a query that returns no rows only to read field types; value() returns a
// default type when a list is short, which counts as not text.
void TdmFolianta::CheckSchema()
{
    const auto columnTypes = [this](const QString &sql) {
        adsTemp->Close();
        adsTemp->SetCommandText(sql);
        adsTemp->Open();
        QList<TFieldType> types;
        for (int i = 0; i < adsTemp->FieldCount(); ++i)
            types.append(adsTemp->FieldType(i));
        adsTemp->Close();
        return types;
    };
    const QList<TFieldType> group = columnTypes(kGroupColumnsSql);
    const QList<TFieldType> book = columnTypes(kBookColumnsSql);
    // Columns as the two selects list them: the ids first, BOOK_GROUP last.
    m_textIds[0] = group.value(0) == TFieldType::ftString;
    m_textIds[1] = book.value(0) == TFieldType::ftString;
    m_textBookGroup = book.value(6) == TFieldType::ftString;
}

// Records the reason, drops the read-ahead, closes the connection and detaches the full-text
// search. Returning false lets callers return its result directly.
bool TdmFolianta::ConnectFailed(const QString &connectionString, const QString &reason)
{
    m_lastError = reason;
    EndListReadAhead();
    qCWarning(lcDb(), "cannot connect to the database %s: %s", qUtf8Printable(MaskConnectionSecrets(connectionString)),
              qUtf8Printable(reason));
    try {
        // Not connected means closed: no half-open connection stays behind.
        acMain->SetConnected(false);
    } catch (...) {}
    m_fullText->Attach(nullptr);
    return false;
}

// If LoadConnectionString itself throws, the log shows an empty connection string.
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

// The default is saved before the attempt, so the next start uses it even when this connect fails.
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

// The read-ahead is moved out before use, so it is destroyed on return whether or not its rows
// were taken; it serves the first list once at most. Returns true only when the rows came from it.
bool TdmFolianta::OpenBookList(const QString &groupId)
{
    adsBook->Close();
    adsBook->SetCommandText(kBookListSql);
    adsBook->SetParameter(QStringLiteral("group"), CategoryValue(groupId));
    if (m_readAhead && groupId == m_readAhead->FirstGroup()) {
        const std::unique_ptr<TStartupReadAhead> ahead = std::move(m_readAhead);
        if (ahead->OpenListInto(*adsBook))
            return true;
    }
    adsBook->Open();
    return false;
}

void TdmFolianta::EndListReadAhead()
{
    m_readAhead.reset();
}

// The text is wrapped for a substring match, for example "war" becomes "%war%". Any failure falls
// back to the category's ordinary list rather than leaving the list closed.
void TdmFolianta::SearchBooks(TSearchKind kind, const QString &text, const QString &categoryId)
{
    try {
        const bool inCategory = SearchesInCategory(kind);
        QString condition = acMain->CaseFoldingLike(SearchColumn(kind), QStringLiteral(":pattern"));
        QVariantHash parameters{{QStringLiteral(":pattern"), QString(u'%' + text + u'%')}};
        if (inCategory) {
            condition += QStringLiteral(" AND BOOK_GROUP=:category");
            parameters.insert(QStringLiteral(":category"), CategoryValue(categoryId));
        }
        adsBook->Close();
        // Only searches over all categories try the split read.
        if (!inCategory && OpenSplitSearch(condition, parameters))
            return;
        adsBook->SetCommandText(
            QStringLiteral("SELECT * FROM TMYBOOK WHERE %1 ORDER BY BOOK_DATE DESC, BOOK_ORDER").arg(condition));
        adsBook->SetParameters(parameters);
        adsBook->Open();
    } catch (const std::exception &error) {
        qCWarning(lcDb).noquote() << "Search failed, showing the category's list:" << error.what();
        OpenBookList(categoryId);
    }
}

// A server, a collection too small to have a middle key (span below 50000 rowids), a file without
// list indexes, or any error while judging all lead to false, and the search is read in one part.
bool TdmFolianta::OpenSplitSearch(const QString &condition, const QVariantHash &parameters)
{
    if (acMain->IsServer())
        return false;
    std::optional<TBookSearchSplit::TKey> key;
    try {
        key = TBookSearchSplit::MiddleKey(*adsTemp, kSplitSearchSpan);
        // Without the list indexes each part would scan every text.
        if (key && !TFoliantaSchema::MissingListIndexes(*acMain).isEmpty())
            return false;
    } catch (...) {
        qCInfo(lcDb(), "the search is read in one part: %s", qUtf8Printable(DescribeError(std::current_exception())));
        return false;
    }
    return key && TBookSearchSplit::Open(*adsBook, condition, parameters, kBookTextFields, *key);
}

// A server searches itself, so no hit-list query is handed over. On a file the callback builds the
// hit-list query, so the search side can read the list along with the hits.
void TdmFolianta::SearchFullText(const QString &text, const QString &categoryId)
{
    if (acMain->IsServer()) {
        m_fullText->Search(text);
        return;
    }
    const std::optional<QVariant> category =
        categoryId.isEmpty() ? std::nullopt : std::optional<QVariant>(CategoryValue(categoryId));
    m_fullText->Search(text, [category](TADODataSet &list, const QVector<qint64> &hits) {
        SetFullTextHitsQuery(list, false, hits, category);
    });
}

// True when the list read with the hits was taken; otherwise the same query is opened on acMain.
bool TdmFolianta::OpenFullTextHits(const QVector<qint64> &hits, const QString &categoryId)
{
    const bool server = acMain->IsServer();
    adsBook->Close();
    SetFullTextHitsQuery(*adsBook, server, hits,
                         categoryId.isEmpty() ? std::nullopt : std::optional<QVariant>(CategoryValue(categoryId)));
    if (!server && m_fullText->OpenFoundList(*adsBook))
        return true;
    adsBook->Open();
    return false;
}

// For hits 3 and 17, a server gets "{3,17}" cast to bigint[] and matched against BOOK_ID, while a
// file gets "[3,17]" unpacked by json_each and matched against rowid. No hits give an empty array
// and no rows.
void TdmFolianta::SetFullTextHitsQuery(TADODataSet &list, bool server, const QVector<qint64> &hits,
                                       const std::optional<QVariant> &category)
{
    // The hits travel as one bound value: an array of ids.
    QStringList ids;
    ids.reserve(hits.size());
    for (const qint64 id : hits)
        ids.append(QString::number(id));
    const QString inCategory = category ? QStringLiteral(" AND BOOK_GROUP=:category") : QString();
    list.SetDeferredFields(kBookTextFields);
    if (server) {
        list.SetCommandText(QStringLiteral("SELECT * FROM TMYBOOK WHERE BOOK_ID = ANY(CAST(:hits AS bigint[]))%1"
                                           " ORDER BY BOOK_DATE DESC, BOOK_ORDER")
                                .arg(inCategory));
        list.SetParameter(QStringLiteral("hits"), QString(u'{' + ids.join(u',') + u'}'));
    } else {
        list.SetCommandText(QStringLiteral("SELECT * FROM TMYBOOK WHERE rowid IN (SELECT value FROM json_each(:hits))%1"
                                           " ORDER BY BOOK_DATE DESC, BOOK_ORDER")
                                .arg(inCategory));
        list.SetParameter(QStringLiteral("hits"), QString(u'[' + ids.join(u',') + u']'));
    }
    if (category)
        list.SetParameter(QStringLiteral("category"), *category);
}

// A file, or a server whose BOOK_GROUP is text, gets the id unchanged. On an integer column "12"
// becomes 12 and "abc" becomes a null value, which no equality comparison matches.
QVariant TdmFolianta::CategoryValue(const QString &id) const
{
    if (!acMain->IsServer() || m_textBookGroup)
        return id;
    // A server refuses to compare a text that is not a number with an
    // integer column; such an id names no category there, as on a file.
    bool ok = false;
    const qlonglong number = id.toLongLong(&ok);
    return ok ? QVariant(number) : QVariant();
}

QString TdmFolianta::NextId(IdKind kind)
{
    return NextId(kind, *acMain);
}

// For example, on a file with ids 5 (integer), '12' (text) and 'x7', the candidates are 5 and 12,
// so the next id is 13. The 1 to 18 digit limit keeps each cast within a 64-bit integer.
QString TdmFolianta::NextId(IdKind kind, TADOConnection &connection) const
{
    // Other programs may have written ids as decimal text, or (into a
    // file's loose columns) other texts and fractions. Decimal text counts
    // as its number; nothing else counts, so that the successor is a number
    // no row has. A server's integer columns hold integers only, and their
    // largest value is read from the key's index.
    const bool groups = kind == IdKind::Group;
    const QString table = groups ? QStringLiteral("TMYGROUP") : QStringLiteral("TMYBOOK");
    const QString column = groups ? QStringLiteral("GROUP_ID") : QStringLiteral("BOOK_ID");
    QString sql;
    if (!connection.IsServer()) {
        sql = QStringLiteral("SELECT MAX(ID) + 1 AS ID FROM ("
                             "SELECT MAX(%1) AS ID FROM %2 WHERE typeof(%1) = 'integer' UNION ALL "
                             "SELECT MAX(CAST(%1 AS INTEGER)) FROM %2 WHERE typeof(%1) = 'text'"
                             " AND length(%1) BETWEEN 1 AND 18 AND %1 NOT GLOB '*[^0-9]*')")
                  .arg(column, table);
    } else if (m_textIds[groups ? 0 : 1]) {
        // On a server with text ids, only strings of 1 to 18 digits are cast and counted; other
        // texts give NULL and are ignored by MAX.
        sql = QStringLiteral("SELECT MAX(CASE WHEN %1 ~ '^[0-9]{1,18}$' THEN CAST(%1 AS BIGINT) END) + 1 AS ID FROM %2")
                  .arg(column, table);
    } else {
        sql = QStringLiteral("SELECT (MAX(%1) + 1) AS ID FROM %2").arg(column, table);
    }
    TADODataSet next;
    next.SetConnection(&connection);
    next.SetCommandText(sql);
    next.Open();
    QString id = next.FieldByName(QStringLiteral("ID")).AsString();
    // An empty table gives MAX of nothing, a NULL that reads as blank, so the first id is "0".
    if (IsBlankText(id))
        id = QStringLiteral("0");
    return id;
}

// The order column takes the same number as the id. Post runs the commit through the callback, and
// any throw, the commit's included, rolls back and rethrows.
void TdmFolianta::PostWithNewId(TADODataSet *dataSet, IdKind kind, const QString &idField, const QString &orderField)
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

// A blank parent on insert means the top ("-1"), while on rename it keeps the current parent.
// Rename or delete of an id not found does nothing and still returns true.
bool TdmFolianta::SaveGroup(GroupOp op, const QString &id, const QString &parent, const QString &name)
{
    try {
        switch (op) {
        case GroupOp::Insert:
            adsGroup->Append();
            adsGroup->FieldByName(QStringLiteral("GROUP_NAME")).SetAsString(name);
            adsGroup->FieldByName(QStringLiteral("GROUP_PARENT"))
                .SetAsString(IsBlankText(parent) ? QStringLiteral("-1") : parent);
            PostWithNewId(adsGroup, IdKind::Group, QStringLiteral("GROUP_ID"), QStringLiteral("GROUP_ORDER"));
            break;
        case GroupOp::Rename:
            if (adsGroup->Locate(QStringLiteral("GROUP_ID"), id)) {
                adsGroup->Edit();
                adsGroup->FieldByName(QStringLiteral("GROUP_NAME")).SetAsString(name);
                if (!IsBlankText(parent))
                    adsGroup->FieldByName(QStringLiteral("GROUP_PARENT")).SetAsString(parent);
                adsGroup->Post();
            }
            break;
        case GroupOp::Delete:
            if (adsGroup->Locate(QStringLiteral("GROUP_ID"), id))
                DeleteEmptyGroup(id);
            break;
        }
        return true;
    } catch (...) {
        // Indexed by the operation's number, giving the right named in a refusal message.
        static const char *const rights[] = {"添加", "修改", "删除"};
        const int code = int(op);
        RememberFailure(qPrintable(QStringLiteral("category not saved (operation %1, id '%2')").arg(code).arg(id)),
                        QStringLiteral("TMYGROUP"), QString::fromUtf8(rights[code]));
        // A row that could not be written must not linger in memory as if
        // it were stored.
        try {
            // Cancel drops the pending append or edit; a failure to cancel is ignored so the
            // save's own failure is what is reported.
            adsGroup->Cancel();
        } catch (...) {}
        return false;
    }
}

// The window's tree and list may be older than what another program has
// filed meanwhile; the category goes only when, inside the transaction
// that deletes it, nothing is filed under it, so that no article or
// category is left where no node leads to it.
void TdmFolianta::DeleteEmptyGroup(const QString &id)
{
    acMain->BeginTrans();
    try {
        adsTemp->Close();
        // One row holding subcategories plus articles under the id. Any total but "0" means
        // something is filed under it.
        adsTemp->SetCommandText(QStringLiteral("SELECT (SELECT COUNT(*) FROM TMYGROUP WHERE GROUP_PARENT=:parent)"
                                               " + (SELECT COUNT(*) FROM TMYBOOK WHERE BOOK_GROUP=:group) AS FILED"));
        adsTemp->SetParameter(QStringLiteral("parent"), CategoryValue(id));
        adsTemp->SetParameter(QStringLiteral("group"), CategoryValue(id));
        adsTemp->Open();
        const bool filed = adsTemp->FieldByName(QStringLiteral("FILED")).AsString() != QStringLiteral("0");
        adsTemp->Close();
        if (filed)
            throw AppError(
                QStringLiteral("The category %1 is not empty: something was filed under it meanwhile.").arg(id),
                TErrorKind::RowInUse);
        adsGroup->Delete();
        acMain->CommitTrans();
    } catch (...) {
        acMain->RollbackTrans();
        throw;
    }
}

bool TdmFolianta::RefreshGroup(const QString &id, QString &name)
{
    try {
        // An id not found or a false RefreshRecord both count as deleted. This sets RowDeleted and
        // leaves name untouched.
        if (!adsGroup->Locate(QStringLiteral("GROUP_ID"), id) || !adsGroup->RefreshRecord(TRefreshMode::DropChanges)) {
            m_lastError = QStringLiteral("The category %1 was deleted by someone else.").arg(id);
            m_lastFailure = TErrorKind::RowDeleted;
            return false;
        }
        name = adsGroup->FieldByName(QStringLiteral("GROUP_NAME")).AsString();
        return true;
    } catch (...) {
        RememberFailure(qPrintable(QStringLiteral("category '%1' not read again").arg(id)), QStringLiteral("TMYGROUP"),
                        QStringLiteral("读取"));
        return false;
    }
}

void TdmFolianta::PostBook()
{
    // Read before posting, because a post leaves the insert state.
    const bool inserting = adsBook->State() == TDataSetState::dsInsert;
    try {
        if (inserting)
            PostWithNewId(adsBook, IdKind::Book, QStringLiteral("BOOK_ID"), QStringLiteral("BOOK_ORDER"));
        else
            adsBook->Post();
        // After a successful write the full-text search is told the rowid, so its index follows
        // the change.
        m_fullText->RowWritten(adsBook->CurrentRowId());
    } catch (...) {
        RememberFailure("article not saved", QStringLiteral("TMYBOOK"),
                        inserting ? QStringLiteral("添加") : QStringLiteral("修改"));
        throw;
    }
}

void TdmFolianta::DeleteBook()
{
    try {
        // The rowid is read before Delete, because the dataset's current row moves once the row is
        // gone.
        const qint64 rowid = adsBook->CurrentRowId();
        adsBook->Delete();
        m_fullText->RowWritten(rowid);
    } catch (...) {
        RememberFailure("article not deleted", QStringLiteral("TMYBOOK"), QStringLiteral("删除"));
        throw;
    }
}

// A server has no database file and gets an empty list, and so does a file whose folder or file
// cannot be written. A failed check is logged and also gives an empty list.
QStringList TdmFolianta::IndexesToAdd()
{
    const QString file = acMain->DatabaseFile();
    if (file.isEmpty())
        return {};
    // Without write access to the folder there is no journal, and no index.
    const QFileInfo info(file);
    if (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable())
        return {};
    try {
        return TFoliantaSchema::MissingListIndexes(*acMain);
    } catch (...) {
        qCWarning(lcDb(), "cannot tell which indexes %s lacks: %s", qUtf8Printable(file),
                  qUtf8Printable(DescribeError(std::current_exception())));
        return {};
    }
}

// Uses a connection of its own to path, so it can run away from acMain. breakOff is handed to
// TFoliantaSchema::AddListIndexes. Any failure is logged and returns false.
bool TdmFolianta::AddListIndexes(const QString &path, const QStringList &names, const std::atomic_bool &breakOff)
{
    qCInfo(lcDb(), "adding the indexes %s to %s", qUtf8Printable(names.join(QStringLiteral(", "))),
           qUtf8Printable(path));
    QElapsedTimer timer;
    timer.start();
    try {
        TADOConnection connection;
        connection.SetConnectionString(TFoliantaSchema::FileConnectionString(path));
        connection.SetConnected(true);
        TFoliantaSchema::AddListIndexes(connection, names, breakOff);
        qCInfo(lcDb(), "added the indexes to %s in %.1f s", qUtf8Printable(path), timer.elapsed() / 1000.0);
        return true;
    } catch (...) {
        qCWarning(lcDb(),
                  "the indexes were not added to %s, which is as it was; article lists and searches work "
                  "without them, more slowly: %s",
                  qUtf8Printable(path), qUtf8Printable(DescribeError(std::current_exception())));
        return false;
    }
}

namespace {

// For example, 3 gives "?,?,?".
QString Placeholders(qsizetype count)
{
    return QStringList(count, QStringLiteral("?")).join(u',');
}

// A size of zero or less means no known limit. With size 4, "abcdef" becomes "abcd".
QString CutTo(const QString &text, int size)
{
    return size > 0 && text.size() > size ? text.left(size) : text;
}

} // namespace

// BOOK_GROUP=from in the WHERE clause leaves out rows another program has already moved. The
// result counts the rows actually changed.
int TdmFolianta::MoveBookRows(TADOConnection &connection, const QStringList &ids, const QList<qint64> &rowIds,
                              const QString &from, const QString &to) const
{
    if (ids.isEmpty())
        return 0;
    // A file has no index on BOOK_ID: its rows are found by rowid, and the
    // id only confirms that the rowid still names the same article. Without
    // NOT INDEXED SQLite would walk the source category's whole stretch of
    // the list index for every batch instead.
    const bool byRowId = !connection.IsServer() && rowIds.size() == ids.size();
    QString sql = QStringLiteral("UPDATE TMYBOOK%1 SET BOOK_GROUP=? WHERE BOOK_GROUP=? AND BOOK_ID IN (%2)")
                      .arg(byRowId ? QStringLiteral(" NOT INDEXED") : QString(), Placeholders(ids.size()));
    if (byRowId)
        sql += QStringLiteral(" AND rowid IN (%1)").arg(Placeholders(rowIds.size()));
    // Bind order follows the placeholders: target, source, the ids, then the rowids.
    QVariantList binds{CategoryValue(to), CategoryValue(from)};
    for (const QString &id : ids)
        binds.append(CategoryValue(id));
    if (byRowId) {
        for (const qint64 rowId : rowIds)
            binds.append(rowId);
    }
    return Write(connection, sql, {binds});
}

// True only when a row was updated, so a category deleted meanwhile gives false.
bool TdmFolianta::MoveGroupRow(const QString &id, const QString &parent)
{
    return Write(*acMain, QStringLiteral("UPDATE TMYGROUP SET GROUP_PARENT=? WHERE GROUP_ID=?"),
                 {{CategoryValue(parent), CategoryValue(id)}})
           > 0;
}

// Names are upper-cased so that lookups by upper-case column name match whatever case the driver
// reports.
QHash<QString, int> TdmFolianta::ColumnSizes(TADOConnection &connection, const QString &table)
{
    TADODataSet columns;
    columns.SetConnection(&connection);
    columns.SetCommandText(QStringLiteral("SELECT * FROM %1 WHERE 0 = 1").arg(table));
    columns.Open();
    QHash<QString, int> sizes;
    for (int field = 0; field < columns.FieldCount(); ++field)
        sizes.insert(columns.FieldNameAt(field).toUpper(), columns.FieldSize(field));
    return sizes;
}

// Gets the next id on the given connection and uses it as both GROUP_ID and GROUP_ORDER; the name
// is cut to the column's size.
QString TdmFolianta::AddGroupRow(TADOConnection &connection, const QString &parent, const QString &name) const
{
    const QString id = NextId(IdKind::Group, connection);
    const int size = ColumnSizes(connection, QStringLiteral("TMYGROUP")).value(QStringLiteral("GROUP_NAME"));
    Write(connection,
          QStringLiteral("INSERT INTO TMYGROUP (GROUP_ID, GROUP_NAME, GROUP_ORDER, GROUP_PARENT) VALUES (?, ?, ?, ?)"),
          {{id.toLongLong(), CutTo(name, size), id.toLongLong(), CategoryValue(parent)}});
    return id;
}

// Names and authors are cut to their column sizes and an empty date is stored as null. All rows go
// through one prepared statement in a single Write.
void TdmFolianta::AddBookRows(TADOConnection &connection, const QString &group, const QList<TBookRecord> &books) const
{
    if (books.isEmpty())
        return;
    const QHash<QString, int> sizes = ColumnSizes(connection, QStringLiteral("TMYBOOK"));
    const QVariant groupValue = CategoryValue(group);
    QList<QVariantList> rows;
    rows.reserve(books.size());
    for (const TBookRecord &book : books) {
        const qlonglong id = book.id.toLongLong();
        rows.append({id, CutTo(book.name, sizes.value(QStringLiteral("BOOK_NAME"))),
                     CutTo(book.author, sizes.value(QStringLiteral("BOOK_AUTOR"))),
                     book.date.isEmpty() ? QVariant() : QVariant(book.date), book.memo, id, groupValue});
    }
    Write(connection,
          QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_MEMO,"
                         " BOOK_ORDER, BOOK_GROUP) VALUES (?, ?, ?, ?, ?, ?, ?)"),
          rows);
}

// One prepare, then one bind and exec per row list, all inside connection.Run as a write call. The
// first failing exec throws, and the count is the sum of rows affected up to that point.
int TdmFolianta::Write(TADOConnection &connection, const QString &sql, const QList<QVariantList> &rows)
{
    int changed = 0;
    connection.Run(TCallKind::Write, [&] {
        QSqlQuery query(connection.Database());
        if (!query.prepare(sql))
            throw DatabaseError(QStringLiteral("Cannot prepare a write"), query.lastError(), connection.IsServer());
        for (const QVariantList &binds : rows) {
            for (const QVariant &value : binds)
                query.addBindValue(value);
            if (!query.exec())
                throw DatabaseError(QStringLiteral("Cannot write"), query.lastError(), connection.IsServer());
            changed += query.numRowsAffected();
        }
    });
    return changed;
}

bool TdmFolianta::RefreshBook(TRefreshMode mode)
{
    try {
        return adsBook->RefreshRecord(mode);
    } catch (...) {
        RememberFailure("article not read again", QStringLiteral("TMYBOOK"), QStringLiteral("读取"));
        throw;
    }
}

// Keeps the five content fields but not the id or the order. After Cancel, the refresh looks
// whether the stored row still exists, and the warning is logged only if it does. The appended
// record then takes a new id when PostBook posts it as an insert.
void TdmFolianta::RepostBookAsNew()
{
    QVariantList typed;
    const QStringList fields{QStringLiteral("BOOK_NAME"), QStringLiteral("BOOK_AUTOR"), QStringLiteral("BOOK_DATE"),
                             QStringLiteral("BOOK_MEMO"), QStringLiteral("BOOK_GROUP")};
    for (const QString &field : fields)
        typed.append(adsBook->FieldByName(field).Value());
    adsBook->Cancel();
    if (RefreshBook(TRefreshMode::DropChanges))
        qCWarning(lcDb, "the article to be stored again is still there");
    adsBook->Append();
    for (int i = 0; i < fields.size(); ++i)
        adsBook->FieldByName(fields[i]).SetValue(typed[i]);
}

// Must be called inside a catch handler, because it reads std::current_exception. An AppError
// supplies its own kind, and anything else counts as Failure.
void TdmFolianta::RememberFailure(const char *what, const QString &table, const QString &right)
{
    const std::exception_ptr error = std::current_exception();
    m_lastError = DescribeError(error);
    m_lastFailure = TErrorKind::Failure;
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        m_lastFailure = e.kind();
    } catch (...) {}
    m_failedTable = table;
    m_failedRight = right;
    qCWarning(lcDb(), "%s: %s", what, qUtf8Printable(m_lastError));
}

QString TdmFolianta::ServerDescription() const
{
    return QStringLiteral("%1(数据库 %2)").arg(acMain->ServerName(), acMain->ServerDatabase());
}

QString TdmFolianta::ServerOutage(TErrorKind kind) const
{
    return ServerOutage(kind, acMain->Lost());
}

// For example, a 30000 ms time limit prints as 30 seconds. For a lost connection, lost chooses
// between a failed reconnect and a successful one. Every other kind gives an empty text.
QString TdmFolianta::ServerOutage(TErrorKind kind, bool lost) const
{
    switch (kind) {
    case TErrorKind::TimedOut:
        return QStringLiteral("数据库服务器 %1 在 %2 秒内没有回应，已放弃这次操作。")
            .arg(ServerDescription())
            .arg(QString::number(double(TADOConnection::ServerTimeLimit().count()) / 1000.0));
    case TErrorKind::ConnectionLost:
        if (lost)
            return QStringLiteral("与数据库服务器 %1 的连接已中断，重新连接没有成功。").arg(ServerDescription());
        return QStringLiteral("与数据库服务器 %1 的连接中断过，现已重新连接。").arg(ServerDescription());
    default:
        return QString();
    }
}

QString TdmFolianta::ServerOutageMessage(TErrorKind kind, bool lost, const QString &details) const
{
    const QString outage = ServerOutage(kind, lost);
    // An empty outage gives an empty message, so callers can tell that the error was no outage.
    if (outage.isEmpty())
        return outage;
    return outage + QStringLiteral("请确认数据库服务器正在运行并且网络畅通，然后再试一次。\n\n详细信息: ") + details;
}

// Chosen by the last remembered failure. A refusal on a file, and any other kind, ends in the
// generic text below. For a file, that text names a missing file before a read-only one.
QString TdmFolianta::WriteFailureText(bool offeredAgain) const
{
    const auto advise = [offeredAgain](const QString &first) -> QString {
        return first
               + (offeredAgain ? QStringLiteral("然后按[确定]再次保存，或按[取消]放弃。")
                               : QStringLiteral("然后再试一次。"));
    };
    const bool server = acMain->IsServer();
    switch (m_lastFailure) {
    case TErrorKind::Busy:
        return QStringLiteral("另一个程序正在写入数据库，等了 5 秒仍没有结束。")
               + advise(QStringLiteral("请稍等片刻，"));
    case TErrorKind::TimedOut:
        return ServerOutage(m_lastFailure) + advise(QStringLiteral("请确认数据库服务器正在运行并且网络畅通，"));
    case TErrorKind::ConnectionLost:
        if (acMain->Lost())
            return ServerOutage(m_lastFailure) + QStringLiteral("什么也没有保存。")
                   + advise(QStringLiteral("请确认数据库服务器正在运行并且网络畅通，"));
        return ServerOutage(m_lastFailure) + QStringLiteral("这次什么也没有保存；") + advise(QString());
    case TErrorKind::OutcomeUnknown:
        return QStringLiteral("保存时与数据库服务器 %1 的连接中断了，不能确定是否已经保存。").arg(ServerDescription())
               + (offeredAgain ? QStringLiteral("按[确定]再次保存时会先查看，已经保存的不会保存两份；或按[取消]放弃。")
                               : QStringLiteral("请稍后重新打开列表查看。"));
    case TErrorKind::Refused:
        if (server)
            return QStringLiteral("数据库服务器 %1 拒绝了这次写入：用户“%2”没有%3表 %4 的权限。")
                       .arg(ServerDescription(), acMain->ServerUser(), m_failedRight, m_failedTable)
                   + advise(QStringLiteral("请让数据库管理员授予这个权限，"));
        break;
    default:
        break;
    }
    if (server)
        return QStringLiteral("数据库服务器 %1 没有接受这次写入。").arg(ServerDescription())
               + advise(QStringLiteral("请确认数据库服务器正在运行并且允许写入，"));
    QString reason = QStringLiteral("数据库没有接受这次写入。");
    const QString file = acMain->DatabaseFile();
    if (!file.isEmpty()) {
        const QFileInfo info(file);
        if (!info.exists())
            reason = QStringLiteral("数据库文件 %1 已不存在(被删除或移走)。").arg(QDir::toNativeSeparators(file));
        else if (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable())
            reason =
                QStringLiteral("数据库文件 %1 是只读的(或它所在的文件夹不可写)。").arg(QDir::toNativeSeparators(file));
    }
    return reason + advise(QStringLiteral("请确认数据库文件存在并且可以写入，"));
}

// If the key cannot be opened, nothing is written and no error is raised.
void TdmFolianta::WriteSetting(const QString &name, const QString &text)
{
    TRegistry reg;
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(SettingsKey, true)) {
        const auto closeKey = qScopeGuard([&reg] { reg.CloseKey(); });
        reg.WriteString(name, text);
    }
}

// An unopened key and an absent value both read as empty.
QString TdmFolianta::ReadSetting(const QString &name)
{
    TRegistry reg;
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(SettingsKey, true))
        return QString();
    const auto closeKey = qScopeGuard([&reg] { reg.CloseKey(); });
    return reg.ValueExists(name) ? reg.ReadString(name) : QString();
}

void TdmFolianta::SaveConnectionString(const QString &connectionString)
{
    // Secrets in the string are protected before it is stored, and LoadConnectionString undoes
    // this on the way back.
    WriteSetting(QStringLiteral("ConnectionString"), ProtectConnectionSecrets(connectionString));
}

QString TdmFolianta::LoadConnectionString()
{
    const QString stored = ReadSetting(QStringLiteral("ConnectionString"));
    // A blank setting means none was saved, so the default is used.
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
    // A blank setting reads as state "0".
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

// Color is written as a signed decimal, so negative system colours keep their minus sign.
void TdmFolianta::SaveViewFont(const TViewFont &font)
{
    WriteSetting(QStringLiteral("ViewFontCharset"), QString::number(font.Charset));
    WriteSetting(QStringLiteral("ViewFontColor"), QString::number(font.Color));
    WriteSetting(QStringLiteral("ViewFontSize"), QString::number(font.Size));
    WriteSetting(QStringLiteral("ViewFontName"), font.Name);
}

namespace {
// Throws AppError for any text toInt rejects, an empty one included.
int toInteger(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}
} // namespace

// No stored charset means no font was saved. Once it is present, a missing or non-numeric colour
// or size throws AppError instead of giving a partial font.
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
