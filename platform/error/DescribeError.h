#pragma once

#include <QString>
#include <exception>

// The message of a caught error, for a log line or a detail shown to the
// user: an AppError's own text, a standard exception's what(), or a note
// that the error is of an unknown type.
QString DescribeError(std::exception_ptr error);
