#include "platform/ui/TApplicationEvents.h"

#include "platform/error/DescribeError.h"
#include "platform/error/LogCategories.h"

namespace {

TApplicationEvents::Handler &handler()
{
    static TApplicationEvents::Handler current;
    return current;
}

} // namespace

void TApplicationEvents::SetOnException(Handler newHandler)
{
    handler() = std::move(newHandler);
}

void TApplicationEvents::HandleException(std::exception_ptr error)
{
    // The user is not told, but the journal is: otherwise a command that
    // silently did nothing would leave no trace of why.
    qCWarning(lcUi).noquote() << "Error dropped:" << DescribeError(error);
    if (handler()) {
        try {
            handler()(error);
        } catch (...) {
            // A failing handler must not take the program down.
            qCWarning(lcUi).noquote() << "The error handler failed:" << DescribeError(std::current_exception());
        }
    }
}

void TApplicationEvents::Guard(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        HandleException(std::current_exception());
    }
}
