#pragma once

#include "folianta/main/TGroupTree.h"

#include <QList>

class TADODataSet;
class TdmFolianta;

// The category rows as the tree reads them: every loaded row of a dataset
// over TMYGROUP, in its order, ids and names as text.
QList<TGroupRow> GroupRowsOf(const TADODataSet &groups);

// The category rows as the database holds them now, in the order of the
// category data (TdmFolianta::GroupListSql), read on the data module's
// connection (inside its transaction, when one is open). Throws AppError.
QList<TGroupRow> ReadGroupRows(TdmFolianta &dm);
