/*
 * Makes a new SQLite article database file with the TMYGROUP and TMYBOOK tables and their indexes,
 * with or without sample rows. Create refuses an existing path and opens the file with create
 * rights. It then runs the schema, and the sample when asked, in one transaction through run,
 * which turns an SQLite error into an AppError. A failure after opening closes the handle and
 * removes the file.
 */
#include "tools/makedb/TDatabaseMaker.h"

#include "platform/error/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

// Text columns carry a declared size; the article dialog limits its title
// and author fields to it. Dates are ISO text, so they sort by date.
const char *const kSchema = R"sql(
CREATE TABLE TMYGROUP (
  GROUP_ID     INTEGER NOT NULL,
  GROUP_NAME   VARCHAR(50),
  GROUP_ORDER  INTEGER,
  GROUP_PARENT INTEGER
);
CREATE INDEX TMYGROUP_ORDER ON TMYGROUP (GROUP_ORDER);
CREATE TABLE TMYBOOK (
  BOOK_ID    INTEGER NOT NULL,
  BOOK_NAME  VARCHAR(100),
  BOOK_AUTOR VARCHAR(50),
  BOOK_DATE  DATE,
  BOOK_MEMO  TEXT,
  BOOK_ORDER INTEGER,
  BOOK_GROUP INTEGER
);
CREATE INDEX TMYBOOK_GROUP ON TMYBOOK (BOOK_GROUP, BOOK_DATE);
)sql";

// Three groups have parent -1; every other group parent, and each book's last value, is an
// existing GROUP_ID. char(13, 10) puts CR LF between the lines of a memo.
const char *const kSample = R"sql(
INSERT INTO TMYGROUP VALUES (0, '读书笔记', 0, -1);
INSERT INTO TMYGROUP VALUES (1, '散文', 1, 0);
INSERT INTO TMYGROUP VALUES (2, '诗词', 2, 0);
INSERT INTO TMYGROUP VALUES (3, '技术文档', 3, -1);
INSERT INTO TMYGROUP VALUES (4, '数据库', 4, 3);
INSERT INTO TMYGROUP VALUES (5, '备份与恢复', 5, 4);
INSERT INTO TMYGROUP VALUES (6, '生活随笔', 6, -1);
INSERT INTO TMYBOOK VALUES (0, '使用说明', '编辑部', '2026-01-05',
  '欢迎使用本程序。' || char(13, 10) || char(13, 10) ||
  '左边是分类列表，右上是当前分类下的文章列表，下面是文章内容。' || char(13, 10) ||
  '在分类列表上按右键可以新增、修改和删除分类。', 0, 0);
INSERT INTO TMYBOOK VALUES (1, '秋日小记', '林晓', '2025-10-18',
  '院子里的桂花开了，香气一直飘到街口。' || char(13, 10) ||
  '傍晚时分，邻居们坐在门前聊天，孩子们在巷子里追着跑。', 1, 1);
INSERT INTO TMYBOOK VALUES (2, '雨夜读书', '林晓', '2025-11-02',
  '窗外下着小雨，桌上一盏台灯，一杯热茶，一本旧书。', 2, 1);
INSERT INTO TMYBOOK VALUES (3, '春望随想', '周文', '2024-03-21',
  '读古人的诗，常常觉得他们离我们并不遥远。', 3, 2);
INSERT INTO TMYBOOK VALUES (4, '定期备份的三条经验', '王工', '2026-02-14',
  '一、备份要自动进行。' || char(13, 10) ||
  '二、备份要放在另一台机器上。' || char(13, 10) ||
  '三、定期演练恢复，确认备份真的可用。', 4, 5);
INSERT INTO TMYBOOK VALUES (5, '索引的用处', '王工', '2026-02-01',
  '给经常查询的列建立索引，可以让查询快很多。', 5, 4);
INSERT INTO TMYBOOK VALUES (6, '周末去爬山', '陈静', '2026-04-12',
  '早上六点出发，中午到了山顶，风景很好。', 6, 6);
)sql";

void run(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "SQL error");
        sqlite3_free(error);
        throw AppError(message);
    }
}

} // namespace

void TDatabaseMaker::Create(const QString &path, bool withSample)
{
    // The check comes before opening, since SQLITE_OPEN_CREATE would also open an existing file
    // and add tables to it.
    if (QFileInfo::exists(path))
        throw AppError(QStringLiteral("文件已存在: %1").arg(path));
    sqlite3 *db = nullptr;
    const QByteArray name = path.toUtf8();
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, so the message is read from
        // it before it is closed.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw AppError(message);
    }
    // Nothing is kept until COMMIT, so a failed statement leaves the new file without tables
    // before it is removed.
    try {
        run(db, "BEGIN");
        run(db, kSchema);
        if (withSample)
            run(db, kSample);
        run(db, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        QFile::remove(path);
        throw;
    }
    sqlite3_close(db);
}
