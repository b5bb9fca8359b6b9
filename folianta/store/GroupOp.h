#pragma once

// What SaveGroup does with a category.
enum class GroupOp {
    Insert = 0,
    Rename = 1,
    Delete = 2,
};
