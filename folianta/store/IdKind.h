#pragma once

// Whose next id NextId gives.
enum class IdKind {
    Group = 0,
    Book = 1,
};
