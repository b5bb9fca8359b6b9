// folianta-makedb [--sample] FILE
// folianta-makedb [--sample] 'Provider=PostgreSQL;...'
// Makes a new, empty article database (with --sample: a small sample
// collection): a new file (an existing file is left alone), or the two
// tables in the existing server database that the connection string names.
#include "folianta/store/TFoliantaSchema.h"
#include "platform/error/AppError.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool sample = args.removeAll(QStringLiteral("--sample")) > 0;
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: folianta-makedb [--sample] FILE|'Provider=PostgreSQL;...'\n");
        return 2;
    }
    try {
        TFoliantaSchema::Create(args.first(), sample);
    } catch (const AppError &e) {
        std::fprintf(stderr, "folianta-makedb: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
