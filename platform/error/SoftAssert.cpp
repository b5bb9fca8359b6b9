/*
 * An unset or empty variable, or "0", lets the program go on after the log line.
 */
#include "platform/error/SoftAssert.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>

void SoftAssertFailed(const QLoggingCategory &category, const char *condition, const char *file, int line)
{
    qCCritical(category, "Assumption broken: \"%s\" in %s:%d", condition, file, line);
    const QByteArray strict = qgetenv("FOLIANTA_STRICT_ASSERT");
    if (!strict.isEmpty() && strict != "0")
        std::abort();
}
