#include "folianta/store/TBookMove.h"

#include "folianta/store/GroupRows.h"
#include "folianta/store/TOrganiseProgress.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/error/LogCategories.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>

namespace {

bool Shown(const QList<TGroupRow> &rows, const QString &id)
{
    TGroupTree tree;
    tree.Build(rows);
    for (int i = 0; i < tree.Count(); ++i)
        if (tree.GetNodeFromIndex(i)->id() == id)
            return true;
    return false;
}

} // namespace

TBookMove::Result TBookMove::Run(TdmFolianta &dm, const QList<Book> &books, const QString &target,
                                 TOrganiseProgress &progress)
{
    // The articles by the category they come from, in the list's order.
    QList<QString> sources;
    QHash<QString, QList<Book>> bySource;
    for (const Book &book : books) {
        if (book.group == target)
            continue;
        if (!bySource.contains(book.group))
            sources.append(book.group);
        bySource[book.group].append(book);
    }
    Result result;
    int total = 0;
    for (const QString &source : std::as_const(sources))
        total += int(bySource[source].size());
    if (total == 0)
        return result;

    TADOConnection &connection = *dm.Connection();
    connection.BeginTrans();
    auto rollback = qScopeGuard([&connection] { connection.RollbackTrans(); });
    // Read inside the transaction: no writer of the program can delete the
    // category between this look and the moves.
    if (!Shown(ReadGroupRows(dm), target)) {
        result.outcome = Outcome::MissingTarget;
        return result;
    }
    int done = 0;
    for (const QString &source : std::as_const(sources)) {
        const QList<Book> &list = bySource[source];
        for (qsizetype first = 0; first < list.size(); first += BatchSize) {
            if (!progress.Step(done, total, QStringLiteral("正在移动文章..."))) {
                result = {Outcome::Cancelled, 0, 0};
                return result;
            }
            QStringList ids;
            QList<qint64> rowIds;
            bool rowIdsKnown = true;
            for (qsizetype i = first; i < std::min(first + BatchSize, list.size()); ++i) {
                ids.append(list[i].id);
                rowIds.append(list[i].rowId);
                rowIdsKnown = rowIdsKnown && list[i].rowId >= 0;
            }
            result.moved += dm.MoveBookRows(ids, rowIdsKnown ? rowIds : QList<qint64>(), source, target);
            done += int(ids.size());
        }
    }
    progress.Step(total, total, QStringLiteral("正在保存..."));
    connection.CommitTrans();
    rollback.dismiss();
    result.outcome = Outcome::Moved;
    result.missing = total - result.moved;
    qCInfo(lcDb(), "moved %d articles to category %s (%d left alone)", result.moved, qUtf8Printable(target),
           result.missing);
    return result;
}
