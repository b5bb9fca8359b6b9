#pragma once

#include "folianta/main/TGroupTree.h"

#include <QList>

class TADOConnection;
class TADODataSet;

// The category rows as the tree reads them: every loaded row of a dataset
// over TMYGROUP, in its order, with the texts TADODataSet::TextAt gives,
// read from the stored values without a string per value.
TGroupRows GroupRowsOf(const TADODataSet &groups);

// The category rows as the database holds them now, in the order of the
// category data (TdmFolianta::GroupListSql), read on connection (inside its
// transaction, when one is open). Throws AppError.
QList<TGroupRow> ReadGroupRows(TADOConnection &connection);

// Whether the tree built from rows shows the category id: it exists and
// every category above it leads back to a top-level one.
bool GroupShown(const QList<TGroupRow> &rows, const QString &id);
