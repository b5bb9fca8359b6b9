#include "platform/error/DescribeError.h"

#include "platform/error/AppError.h"

// Each function rethrows the stored exception and lets the catch clauses choose by type, AppError
// first since it also derives from std::exception.
QString DescribeError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("an error of unknown type");
    }
}

TErrorKind ErrorKindOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.kind();
    } catch (...) {
        return TErrorKind::Failure;
    }
}
