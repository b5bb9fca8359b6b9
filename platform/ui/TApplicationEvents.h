#pragma once

#include <QString>

#include <exception>
#include <functional>

// The program-wide handler for errors that no command catches. Whatever
// escapes a command or an event handler ends there and reaches OnException;
// the program goes on. Every error that ends there is logged (lcUi) first.
class TApplicationEvents
{
public:
    using Handler = std::function<void(std::exception_ptr)>;

    static void SetOnException(Handler handler);
    // Logs the error, then hands it to the handler; without one it is
    // dropped.
    static void HandleException(std::exception_ptr error);
    // Runs work and hands whatever it throws to HandleException.
    static void Guard(const std::function<void()> &work);
};
