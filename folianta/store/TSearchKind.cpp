#include "folianta/store/TSearchKind.h"

int TSearchKind::FromChoice(bool byTitle, int scope)
{
    const int inCategory = scope == 1 ? 0 : 1;
    return (byTitle ? 0 : 4) + inCategory;
}

QString TSearchKind::Column(int kind)
{
    switch (kind) {
    case 0:
    case 1:
        return QStringLiteral("BOOK_NAME");
    case 4:
    case 5:
        return QStringLiteral("BOOK_AUTOR");
    default:
        return QString();
    }
}

bool TSearchKind::InCategory(int kind)
{
    return kind == 0 || kind == 4;
}
