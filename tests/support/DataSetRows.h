#pragma once

#include "platform/db/TADODataSet.h"

#include <QStringList>

// Every row a dataset holds, a line each: its rowid, then each field as
// NAME=text, the deferred ones included. Two reads of one list compare
// equal only when they hold the same rows, in the same order, with the
// same values.
inline QStringList DataSetRows(const TADODataSet &ds)
{
    QStringList rows;
    for (int row = 0; row < ds.RecordCount(); ++row) {
        QStringList values{QString::number(ds.RowIdAt(row))};
        for (int field = 0; field < ds.FieldCount(); ++field)
            values << ds.FieldNameAt(field) + u'=' + ds.TextAt(row, field);
        rows << values.join(u'|');
    }
    return rows;
}
