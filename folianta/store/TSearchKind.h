#pragma once

#include <QString>

// The search kinds that the search command passes to SearchBooks: which
// column is matched and whether the hits come from one category only.
enum class TSearchKind {
    TitleInCategory = 0,
    Title = 1,
    AuthorInCategory = 4,
    Author = 5,
};

// The kind of the search dialog's choices; scope 0 is all categories, 1 the
// selected one.
TSearchKind SearchKindOf(bool byTitle, int scope);
// The column a kind matches.
QString SearchColumn(TSearchKind kind);
bool SearchesInCategory(TSearchKind kind);
