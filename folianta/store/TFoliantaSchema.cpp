#include "folianta/store/TFoliantaSchema.h"

#include "platform/db/SqliteHandle.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TConnectionString.h"
#include "platform/error/AppError.h"
#include "platform/error/LogCategories.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <sqlite3.h>

#include <array>

namespace {

struct IndexColumn {
    const char *name;
    bool descending;
};

// The list's order (BOOK_DATE DESC, BOOK_ORDER) follows what it is looked
// up by, so that SQLite reads a list in order without sorting it; the rest
// of the short columns come last, so that neither the list nor a search
// reads a row of the table. A file's rowid is in every index anyway.
struct ListIndex {
    const char *name;
    std::array<IndexColumn, 6> columns;
};

const ListIndex kListIndexes[] = {
    {"TMYBOOK_GROUP_LIST",
     {{{"BOOK_GROUP", false},
       {"BOOK_DATE", true},
       {"BOOK_ORDER", false},
       {"BOOK_ID", false},
       {"BOOK_NAME", false},
       {"BOOK_AUTOR", false}}}},
    {"TMYBOOK_DATE_LIST",
     {{{"BOOK_DATE", true},
       {"BOOK_ORDER", false},
       {"BOOK_GROUP", false},
       {"BOOK_ID", false},
       {"BOOK_NAME", false},
       {"BOOK_AUTOR", false}}}},
};

QString CreateIndexSql(const ListIndex &index)
{
    QStringList columns;
    for (const IndexColumn &column : index.columns)
        columns.append(QString::fromLatin1(column.name) + (column.descending ? QStringLiteral(" DESC") : QString()));
    return QStringLiteral("CREATE INDEX %1 ON TMYBOOK (%2)")
        .arg(QString::fromLatin1(index.name), columns.join(QStringLiteral(", ")));
}

const ListIndex *FindListIndex(const QString &name)
{
    for (const ListIndex &index : kListIndexes) {
        if (name.compare(QLatin1String(index.name), Qt::CaseInsensitive) == 0)
            return &index;
    }
    return nullptr;
}

// Text columns carry a declared size; the article dialog limits its title
// and author fields to it. A file keeps dates as ISO text, so they sort by
// date. A server also keys the ids and holds the trigram index of the
// full-text search.
QStringList SchemaStatements(bool server)
{
    const QString id = server ? QStringLiteral("PRIMARY KEY") : QStringLiteral("NOT NULL");
    QStringList statements{
        QStringLiteral("CREATE TABLE TMYGROUP ("
                       " GROUP_ID INTEGER %1, GROUP_NAME VARCHAR(50), GROUP_ORDER INTEGER, GROUP_PARENT INTEGER)")
            .arg(id),
        QStringLiteral("CREATE INDEX TMYGROUP_ORDER ON TMYGROUP (GROUP_ORDER)"),
        QStringLiteral("CREATE TABLE TMYBOOK ("
                       " BOOK_ID INTEGER %1, BOOK_NAME VARCHAR(100), BOOK_AUTOR VARCHAR(50), BOOK_DATE DATE,"
                       " BOOK_MEMO TEXT, BOOK_ORDER INTEGER, BOOK_GROUP INTEGER)")
            .arg(id),
        CreateIndexSql(kListIndexes[0]),
        CreateIndexSql(kListIndexes[1]),
    };
    if (server)
        statements << TFoliantaSchema::FullTextIndexStatements();
    return statements;
}

struct SampleGroup {
    int id;
    const char16_t *name;
    int parent;
};

struct SampleBook {
    int id;
    const char16_t *name;
    const char16_t *author;
    const char *date;
    const char16_t *memo;
    int group;
};

// Line breaks are CR LF, as the article dialog writes them.
const SampleGroup kSampleGroups[] = {
    {0, u"读书笔记", -1}, {1, u"散文", 0},       {2, u"诗词", 0},      {3, u"技术文档", -1},
    {4, u"数据库", 3},    {5, u"备份与恢复", 4}, {6, u"生活随笔", -1},
};

const SampleBook kSampleBooks[] = {
    {0, u"使用说明", u"编辑部", "2026-01-05",
     u"欢迎使用本程序。\r\n\r\n左边是分类列表，右上是当前分类下的文章列表，下面是文章内容。\r\n"
     u"在分类列表上按右键可以新增、修改和删除分类。",
     0},
    {1, u"秋日小记", u"林晓", "2025-10-18",
     u"院子里的桂花开了，香气一直飘到街口。\r\n傍晚时分，邻居们坐在门前聊天，孩子们在巷子里追着跑。", 1},
    {2, u"雨夜读书", u"林晓", "2025-11-02", u"窗外下着小雨，桌上一盏台灯，一杯热茶，一本旧书。", 1},
    {3, u"春望随想", u"周文", "2024-03-21", u"读古人的诗，常常觉得他们离我们并不遥远。", 2},
    {4, u"定期备份的三条经验", u"王工", "2026-02-14",
     u"一、备份要自动进行。\r\n二、备份要放在另一台机器上。\r\n三、定期演练恢复，确认备份真的可用。", 5},
    {5, u"索引的用处", u"王工", "2026-02-01", u"给经常查询的列建立索引，可以让查询快很多。", 4},
    {6, u"周末去爬山", u"陈静", "2026-04-12", u"早上六点出发，中午到了山顶，风景很好。", 6},
};

void Exec(QSqlQuery &query, const QString &sql, const QVariantList &binds = {})
{
    // A server prepares no CREATE statements.
    if (binds.isEmpty()) {
        if (!query.exec(sql))
            throw AppError(query.lastError().text());
        return;
    }
    if (!query.prepare(sql))
        throw AppError(query.lastError().text());
    for (const QVariant &value : binds)
        query.addBindValue(value);
    if (!query.exec())
        throw AppError(query.lastError().text());
}

void InsertSample(QSqlQuery &query)
{
    for (const SampleGroup &group : kSampleGroups) {
        Exec(query,
             QStringLiteral(
                 "INSERT INTO TMYGROUP (GROUP_ID, GROUP_NAME, GROUP_ORDER, GROUP_PARENT) VALUES (?, ?, ?, ?)"),
             {group.id, QString::fromUtf16(group.name), group.id, group.parent});
    }
    for (const SampleBook &book : kSampleBooks) {
        Exec(query,
             QStringLiteral(
                 "INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_MEMO, BOOK_ORDER, BOOK_GROUP)"
                 " VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {book.id, QString::fromUtf16(book.name), QString::fromUtf16(book.author), QString::fromLatin1(book.date),
              QString::fromUtf16(book.memo), book.id, book.group});
    }
}

// The key columns of an index of a database file, as the list indexes
// give them; empty for a partial index, which holds only some rows.
QList<QPair<QString, bool>> IndexKey(QSqlQuery &query, const QString &index)
{
    QList<QPair<QString, bool>> key;
    Exec(query, QStringLiteral("SELECT name, desc, coll FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"),
         {index});
    while (query.next()) {
        // An expression has no name; another collation orders otherwise.
        if (query.value(0).isNull()
            || query.value(2).toString().compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
            return {};
        key.append({query.value(0).toString().toUpper(), query.value(1).toInt() != 0});
    }
    return key;
}

bool NamesConnection(const QString &target)
{
    return target.trimmed().startsWith(QLatin1String("Provider="), Qt::CaseInsensitive);
}

// The server's searches fold letters with this ICU collation's case
// mapping, whatever the database's own collation is.
void CheckFoldingCollation(QSqlQuery &query)
{
    Exec(query, QStringLiteral("SELECT 1 FROM pg_collation WHERE collname = ?"),
         {TADOConnection::ServerFoldingCollation});
    if (!query.next())
        throw AppError(QStringLiteral("数据库服务器没有 ICU 排序规则“%1”，检索时不能忽略各种文字的大小写。"
                                      "请使用带 ICU 支持的 PostgreSQL 服务器。")
                           .arg(TADOConnection::ServerFoldingCollation));
}

} // namespace

QStringList TFoliantaSchema::FullTextIndexStatements()
{
    // Trigrams of the three columns as the server's search folds them, so
    // that its LIKE finds them in the index.
    QStringList columns;
    for (const char *column : {"BOOK_NAME", "BOOK_AUTOR", "BOOK_MEMO"})
        columns
            << QStringLiteral("(%1) gin_trgm_ops").arg(TADOConnection::ServerCaseFolding(QString::fromLatin1(column)));
    return {QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"),
            QStringLiteral("CREATE INDEX TMYBOOK_FULLTEXT ON TMYBOOK USING gin (%1)")
                .arg(columns.join(QStringLiteral(", ")))};
}

QString TFoliantaSchema::FileConnectionString(const QString &path)
{
    TConnectionString settings;
    settings.SetValue(QStringLiteral("Provider"), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    settings.SetValue(QStringLiteral("Data Source"), path);
    return settings.ToString();
}

void TFoliantaSchema::Create(TADOConnection &connection, bool withSample)
{
    connection.BeginTrans();
    try {
        QSqlQuery query(connection.Database());
        if (connection.IsServer())
            CheckFoldingCollation(query);
        for (const QString &sql : SchemaStatements(connection.IsServer()))
            Exec(query, sql);
        if (withSample)
            InsertSample(query);
    } catch (...) {
        connection.RollbackTrans();
        throw;
    }
    connection.CommitTrans();
}

void TFoliantaSchema::Create(const QString &target, bool withSample)
{
    TADOConnection connection;
    if (NamesConnection(target)) {
        connection.SetConnectionString(target);
        connection.SetConnected(true);
        Create(connection, withSample);
        return;
    }
    if (QFileInfo::exists(target))
        throw AppError(QStringLiteral("文件已存在: %1").arg(target));
    // An empty file is an empty database; the connection opens only files
    // that exist.
    QFile file(target);
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        throw AppError(QStringLiteral("不能创建文件 %1: %2").arg(target, file.errorString()));
    file.close();
    try {
        connection.SetConnectionString(FileConnectionString(QFileInfo(target).absoluteFilePath()));
        connection.SetConnected(true);
        Create(connection, withSample);
        connection.SetConnected(false);
    } catch (...) {
        connection.SetConnected(false);
        QFile::remove(target);
        throw;
    }
}

const QStringList &TFoliantaSchema::ListIndexNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const ListIndex &index : kListIndexes)
            list.append(QString::fromLatin1(index.name));
        return list;
    }();
    return names;
}

QStringList TFoliantaSchema::MissingListIndexes(TADOConnection &connection)
{
    // The program adds nothing to a server; its indexes are made with the
    // tables.
    if (connection.IsServer())
        return {};
    QSqlQuery query(connection.Database());
    QList<QList<QPair<QString, bool>>> present;
    QStringList indexes;
    Exec(query, QStringLiteral("SELECT name FROM pragma_index_list('TMYBOOK') WHERE partial = 0"), {});
    while (query.next())
        indexes.append(query.value(0).toString());
    for (const QString &index : std::as_const(indexes))
        present.append(IndexKey(query, index));

    QStringList missing;
    for (const ListIndex &index : kListIndexes) {
        QList<QPair<QString, bool>> wanted;
        for (const IndexColumn &column : index.columns)
            wanted.append({QString::fromLatin1(column.name), column.descending});
        if (present.contains(wanted))
            continue;
        const QString name = QString::fromLatin1(index.name);
        Exec(query, QStringLiteral("SELECT type, tbl_name FROM sqlite_master WHERE name = ? COLLATE NOCASE"), {name});
        if (query.next()) {
            qCWarning(lcDb(),
                      "the index %s cannot be added to %s: the name is taken by the %s of %s; "
                      "article lists and searches work without it, more slowly",
                      qUtf8Printable(name), qUtf8Printable(connection.DatabaseFile()),
                      qUtf8Printable(query.value(0).toString()), qUtf8Printable(query.value(1).toString()));
            continue;
        }
        missing.append(name);
    }
    return missing;
}

void TFoliantaSchema::AddListIndexes(TADOConnection &connection, const QStringList &names,
                                     const std::atomic_bool &breakOff)
{
    QStringList statements;
    for (const QString &name : names) {
        const ListIndex *index = FindListIndex(name);
        if (!index)
            throw AppError(QStringLiteral("No list index is called %1.").arg(name));
        statements.append(CreateIndexSql(*index));
    }
    // SQLite asks, every thousand steps of the work, whether to go on.
    sqlite3 *handle = connection.IsServer() ? nullptr : SqliteHandle(connection.Database());
    const auto stop = [](void *flag) { return static_cast<const std::atomic_bool *>(flag)->load() ? 1 : 0; };
    if (handle)
        sqlite3_progress_handler(handle, 1000, stop, const_cast<std::atomic_bool *>(&breakOff));
    const auto removeHandler = qScopeGuard([handle] {
        if (handle)
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    });
    connection.BeginTrans();
    try {
        QSqlQuery query(connection.Database());
        for (const QString &sql : std::as_const(statements))
            Exec(query, sql);
    } catch (...) {
        connection.RollbackTrans();
        throw;
    }
    connection.CommitTrans();
}
