/*
 * Lets an id through only as an optional minus sign and one to eighteen digits, so it always fits
 * a signed 64-bit integer.
 */
#include "folianta/store/IdText.h"

#include "platform/error/AppError.h"

#include <QRegularExpression>

QString CheckedIdText(const QString &id)
{
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,18}$"));
    if (!decimal.match(id).hasMatch())
        throw AppError(QStringLiteral("不是有效的编号: %1").arg(id));
    return id;
}
