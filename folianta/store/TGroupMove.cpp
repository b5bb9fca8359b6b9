/*
 * Moves a category inside one transaction. TGroupMoveRule judges the move against the category
 * rows as read in that transaction, then TdmFolianta::MoveGroupRow rewrites GROUP_PARENT.
 */
#include "folianta/store/TGroupMove.h"

#include "folianta/store/GroupRows.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/error/LogCategories.h"

#include <QScopeGuard>

TGroupMoveRule::Result TGroupMove::Run(TdmFolianta &dm, const QString &id, const QString &parent)
{
    TADOConnection &connection = *dm.Connection();
    connection.BeginTrans();
    // The guard rolls back on every exit except the committed one: a refused verdict, a vanished
    // row, or a throw from the read or the write.
    auto rollback = qScopeGuard([&connection] { connection.RollbackTrans(); });
    TGroupMoveRule::Result result = TGroupMoveRule::Check(ReadGroupRows(connection), id, parent);
    if (result.verdict != TGroupMoveRule::Verdict::Allowed)
        return result;
    // No row updated means the category went between the check and the write, so the verdict
    // becomes MissingSource and the guard undoes the transaction.
    if (!dm.MoveGroupRow(id, parent)) {
        result.verdict = TGroupMoveRule::Verdict::MissingSource;
        return result;
    }
    connection.CommitTrans();
    rollback.dismiss();
    qCInfo(lcDb(), "moved category %s below %s", qUtf8Printable(id), qUtf8Printable(parent));
    return result;
}
