// Breaks one SOFT_ASSERT. Its action returns 3, so the exit code tells
// whether the program carried on after the log line.
#include "platform/error/LogCategories.h"
#include "platform/error/SoftAssert.h"

namespace {

int Probe(const int *value)
{
    SOFT_ASSERT(lcUi, value != nullptr, return 3);
    return *value;
}

} // namespace

int main()
{
    return Probe(nullptr);
}
