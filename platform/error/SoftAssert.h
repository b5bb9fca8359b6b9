#pragma once

#include <QLoggingCategory>

// Checks an assumption the code relies on without crashing the program
// when it is broken: the failed condition is logged under the area's
// category (lcDb, lcUi, ...) with its file and line, then action runs
// (usually a return, so the caller goes on as it can).
//
//     SOFT_ASSERT(lcUi, node, return);
//     SOFT_ASSERT(lcDb, op >= 0 && op <= 2, return false);
//
// With FOLIANTA_STRICT_ASSERT set (the test run sets it) a broken
// assumption aborts instead, so that no test passes over one.
#define SOFT_ASSERT(category, cond, action)                                                                            \
    if (Q_LIKELY(cond)) {                                                                                              \
    } else {                                                                                                           \
        SoftAssertFailed(category(), #cond, __FILE__, __LINE__);                                                       \
        action;                                                                                                        \
    }                                                                                                                  \
    do {                                                                                                               \
    } while (false)

// Logs a failed SOFT_ASSERT; aborts when FOLIANTA_STRICT_ASSERT is set to
// anything but "0".
void SoftAssertFailed(const QLoggingCategory &category, const char *condition, const char *file, int line);
