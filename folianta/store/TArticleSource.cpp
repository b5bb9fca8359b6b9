/*
 * Reads the articles of a list of categories for an export. Count sums one COUNT query per
 * category. ForEach counts first to get the progress total, then runs one forward-only query per
 * category and hands each row to the callback as a TBookRecord, stepping the progress as it goes.
 * Both use Run, which prepares the query, binds the category and executes it inside the
 * connection's read call.
 */
#include "folianta/store/TArticleSource.h"

#include "folianta/store/TOrganiseProgress.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TField.h"
#include "platform/error/AppError.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// A server's driver fetches the whole answer in exec, so only exec talks to
// the server; a file's rows are stepped through afterwards.
QSqlQuery Run(TdmFolianta &dm, const QString &sql, const QString &group)
{
    TADOConnection &connection = *dm.Connection();
    QSqlQuery query;
    connection.Run(TCallKind::Read, [&] {
        query = QSqlQuery(connection.Database());
        // Forward-only, so the query need not keep rows already passed and memory stays near one
        // row at a time.
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw DatabaseError(QStringLiteral("Cannot read the articles"), query.lastError(), connection.IsServer());
        // The category is bound to the single placeholder that every SQL text given to Run has,
        // never spliced into it.
        query.addBindValue(dm.CategoryValue(group));
        if (!query.exec())
            throw DatabaseError(QStringLiteral("Cannot read the articles"), query.lastError(), connection.IsServer());
    });
    return query;
}

} // namespace

qint64 TArticleSource::Count(TdmFolianta &dm, const QList<Folder> &folders)
{
    qint64 count = 0;
    for (const Folder &folder : folders) {
        QSqlQuery query = Run(dm, QStringLiteral("SELECT COUNT(*) FROM TMYBOOK WHERE BOOK_GROUP=?"), folder.group);
        if (query.next())
            count += query.value(0).toLongLong();
    }
    return count;
}

bool TArticleSource::ForEach(TdmFolianta &dm, const QList<Folder> &folders, TOrganiseProgress &progress,
                             const std::function<void(int folder, const TBookRecord &book)> &take)
{
    const qint64 total = Count(dm, folders);
    qint64 done = 0;
    for (int index = 0; index < folders.size(); ++index) {
        QSqlQuery query = Run(dm,
                              QStringLiteral("SELECT BOOK_ID, BOOK_NAME, BOOK_AUTOR, BOOK_DATE, BOOK_MEMO FROM TMYBOOK"
                                             " WHERE BOOK_GROUP=? ORDER BY BOOK_DATE DESC, BOOK_ORDER"),
                              folders[index].group);
        const QString what = QStringLiteral("正在导出 %1").arg(folders[index].name);
        // Progress is stepped once before each category's rows, so a cancel is seen even when a
        // category is empty, and again after each row.
        if (!progress.Step(done, total, what))
            return false;
        while (query.next()) {
            const TBookRecord book{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                   TField::TextOf(TFieldType::ftDate, query.value(3)), query.value(4).toString()};
            take(index, book);
            if (!progress.Step(++done, total, what))
                return false;
        }
        // next() returns false both at the end and on a failed fetch, and lastError tells the two
        // apart, so a broken read is not taken for a short category.
        if (query.lastError().isValid())
            throw AppError(QStringLiteral("Cannot read the articles: %1").arg(query.lastError().text()));
    }
    return true;
}
