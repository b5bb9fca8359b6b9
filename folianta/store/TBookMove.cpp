#include "folianta/store/TBookMove.h"

#include "folianta/store/GroupRows.h"
#include "folianta/store/TOrganiseWorker.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/error/LogCategories.h"

#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>

#include <algorithm>

namespace {

// A batch is sized to take about this long, so that the window paints
// several times in 100 ms whatever a row costs on this disk and load: the
// first is small, and each next one is scaled by how long the last took.
constexpr qint64 kBatchNs = 30'000'000;
constexpr int kFirstBatch = 50;

int NextBatch(int batch, qint64 elapsedNs)
{
    const qint64 scaled = qint64(batch) * kBatchNs / std::max<qint64>(elapsedNs, 1);
    return int(std::clamp<qint64>(scaled, 1, std::min(2 * batch, TBookMove::BatchSize)));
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

    // The writes and the commit run on a worker, on a connection of its
    // own; the window thread answers each batch's step.
    TOrganiseWorker worker(dm, progress);
    worker.Run([&](TADOConnection &connection) {
        connection.BeginTrans();
        auto rollback = qScopeGuard([&connection] { connection.RollbackTrans(); });
        // Read inside the transaction: no writer of the program can delete
        // the category between this look and the moves.
        if (!GroupShown(ReadGroupRows(connection), target)) {
            result.outcome = Outcome::MissingTarget;
            return;
        }
        int done = 0;
        int batch = kFirstBatch;
        QElapsedTimer timer;
        for (const QString &source : std::as_const(sources)) {
            const QList<Book> &list = bySource[source];
            for (qsizetype first = 0; first < list.size();) {
                if (!worker.Step(done, total, QStringLiteral("正在移动文章..."))) {
                    result = {Outcome::Cancelled, 0, 0};
                    return;
                }
                QStringList ids;
                QList<qint64> rowIds;
                bool rowIdsKnown = true;
                const qsizetype end = std::min(first + batch, list.size());
                for (qsizetype i = first; i < end; ++i) {
                    ids.append(list[i].id);
                    rowIds.append(list[i].rowId);
                    rowIdsKnown = rowIdsKnown && list[i].rowId >= 0;
                }
                timer.start();
                result.moved +=
                    dm.MoveBookRows(connection, ids, rowIdsKnown ? rowIds : QList<qint64>(), source, target);
                batch = NextBatch(batch, timer.nsecsElapsed());
                done += int(ids.size());
                first = end;
            }
        }
        worker.Step(total, total, QStringLiteral("正在保存..."));
        connection.CommitTrans();
        rollback.dismiss();
        result.outcome = Outcome::Moved;
    });
    if (result.outcome != Outcome::Moved)
        return result;
    result.missing = total - result.moved;
    qCInfo(lcDb(), "moved %d articles to category %s (%d left alone)", result.moved, qUtf8Printable(target),
           result.missing);
    return result;
}
