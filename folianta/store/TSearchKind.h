#pragma once

#include <QString>

// The search kinds that the search command passes to SearchBooks: which
// column is matched and whether the hits come from one category only.
//   0 title, in the category    1 title, in all categories
//   4 author, in the category   5 author, in all categories
struct TSearchKind {
    // The kind of the search dialog's choices; scope 0 is all categories,
    // 1 the selected one.
    static int FromChoice(bool byTitle, int scope);
    // The column a kind matches; empty for a code that is no kind.
    static QString Column(int kind);
    static bool InCategory(int kind);
};
