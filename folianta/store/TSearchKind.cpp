/*
 * Turns the search dialog's choices into a TSearchKind, and a kind into the column it matches and
 * whether it keeps to one category.
 */
#include "folianta/store/TSearchKind.h"

TSearchKind SearchKindOf(bool byTitle, int scope)
{
    // Any scope other than 1, not only 0, searches all categories.
    if (scope == 1)
        return byTitle ? TSearchKind::TitleInCategory : TSearchKind::AuthorInCategory;
    return byTitle ? TSearchKind::Title : TSearchKind::Author;
}

QString SearchColumn(TSearchKind kind)
{
    switch (kind) {
    case TSearchKind::TitleInCategory:
    case TSearchKind::Title:
        return QStringLiteral("BOOK_NAME");
    case TSearchKind::AuthorInCategory:
    case TSearchKind::Author:
        return QStringLiteral("BOOK_AUTOR");
    }
    return QString();
}

bool SearchesInCategory(TSearchKind kind)
{
    return kind == TSearchKind::TitleInCategory || kind == TSearchKind::AuthorInCategory;
}
