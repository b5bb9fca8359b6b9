// A second program on the settings store, for the store's tests: writes
// <count> values through TRegistry, every other one to a key of its own and
// the rest to a key shared with other writers. Exit status 0 when every
// write succeeded; 1 with the first error on standard error.
//
//   registry-writer <store file> <name> <count>
#include "platform/error/AppError.h"
#include "platform/registry/TRegistry.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: registry-writer STORE NAME COUNT\n", stderr);
        return 2;
    }
    const QString &name = args[2];
    const int count = args[3].toInt();
    try {
        for (int i = 0; i < count; ++i) {
            const bool shared = i % 2 == 1;
            TRegistry reg(args[1]);
            reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
            const QString key = QStringLiteral("\\SOFTWARE\\Writers\\") + (shared ? QStringLiteral("Shared") : name);
            if (!reg.OpenKey(key, true))
                throw AppError(QStringLiteral("cannot open %1 for write %2").arg(key).arg(i));
            if (shared)
                reg.WriteInteger(QStringLiteral("%1-%2").arg(name).arg(i), i);
            else
                reg.WriteString(QStringLiteral("v%1").arg(i), QStringLiteral("%1 %2").arg(name).arg(i));
            // Both writers also change one value of the shared key.
            if (shared)
                reg.WriteString(QStringLiteral("Last"), QStringLiteral("%1 %2").arg(name).arg(i));
            reg.CloseKey();
        }
    } catch (const AppError &error) {
        std::fprintf(stderr, "registry-writer: %s\n", qUtf8Printable(error.message()));
        return 1;
    }
    return 0;
}
