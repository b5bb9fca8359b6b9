#include "platform/ui/TApplicationEvents.h"

namespace {
TApplicationEvents::Handler &handler()
{
    static TApplicationEvents::Handler current;
    return current;
}
}

void TApplicationEvents::SetOnException(Handler newHandler)
{
    handler() = std::move(newHandler);
}

void TApplicationEvents::HandleException(std::exception_ptr error)
{
    if (handler()) {
        try {
            handler()(error);
        } catch (...) {
            // A failing handler must not take the program down.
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
