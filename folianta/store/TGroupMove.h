#pragma once

#include "folianta/main/TGroupMoveRule.h"

#include <QString>

class TdmFolianta;

// Puts a category below another category, or at the top: only its
// GROUP_PARENT changes, in one write transaction, and only when
// TGroupMoveRule allows it on the category rows as they are inside that
// transaction (another program may have changed them since the tree was
// built).
class TGroupMove
{
public:
    // parent: an id, or "-1" for the top. Allowed means moved; any other
    // verdict left the database as it was. Throws AppError when the
    // database refuses (nothing moved then).
    static TGroupMoveRule::Result Run(TdmFolianta &dm, const QString &id, const QString &parent);
};
