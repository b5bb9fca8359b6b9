#include "folianta/store/TFoliantaSchema.h"

#include "platform/db/TADOConnection.h"
#include "platform/db/TConnectionString.h"
#include "platform/error/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

namespace {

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
        QStringLiteral("CREATE INDEX TMYBOOK_GROUP ON TMYBOOK (BOOK_GROUP, BOOK_DATE)"),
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
    {0, u"读书笔记", -1}, {1, u"散文", 0},       {2, u"诗词", 0},     {3, u"技术文档", -1},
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
        Exec(query, QStringLiteral("INSERT INTO TMYGROUP (GROUP_ID, GROUP_NAME, GROUP_ORDER, GROUP_PARENT) VALUES (?, ?, ?, ?)"),
             {group.id, QString::fromUtf16(group.name), group.id, group.parent});
    }
    for (const SampleBook &book : kSampleBooks) {
        Exec(query,
             QStringLiteral("INSERT INTO TMYBOOK (BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_MEMO, BOOK_ORDER, BOOK_GROUP)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {book.id, QString::fromUtf16(book.name), QString::fromUtf16(book.author), QString::fromLatin1(book.date),
              QString::fromUtf16(book.memo), book.id, book.group});
    }
}

bool NamesConnection(const QString &target)
{
    return target.trimmed().startsWith(QLatin1String("Provider="), Qt::CaseInsensitive);
}

// The server's searches fold letters with this ICU collation's case
// mapping, whatever the database's own collation is.
void CheckFoldingCollation(QSqlQuery &query)
{
    Exec(query, QStringLiteral("SELECT 1 FROM pg_collation WHERE collname = ?"), {TADOConnection::ServerFoldingCollation});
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
        columns << QStringLiteral("(%1) gin_trgm_ops").arg(TADOConnection::ServerCaseFolding(QString::fromLatin1(column)));
    return {QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"),
            QStringLiteral("CREATE INDEX TMYBOOK_FULLTEXT ON TMYBOOK USING gin (%1)").arg(columns.join(QStringLiteral(", ")))};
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
