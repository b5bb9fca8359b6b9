#pragma once

#include "platform/error/AppError.h"

#include <QString>
#include <exception>

// The message of a caught error, for a log line or a detail shown to the
// user: an AppError's own text, a standard exception's what(), or a note
// that the error is of an unknown type.
QString DescribeError(std::exception_ptr error);
// The kind of a caught error: an AppError's own, Failure for any other.
TErrorKind ErrorKindOf(std::exception_ptr error);
