// renova-fetch URL DATE PUBLIC-KEY-FILE
// Downloads a package over HTTP as the updater does and prints where it
// put it; prints why and ends with status 1 when it failed. The transfer
// tests run it as another user than their own.
#include "renova/TRenovaTransfer.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: renova-fetch URL DATE PUBLIC-KEY-FILE\n");
        return 2;
    }
    QFile key(QFile::decodeName(argv[3]));
    if (!key.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the key %s\n", argv[3]);
        return 2;
    }
    TRenovaTransfer transfer;
    transfer.SetPublicKey(QString::fromUtf8(key.readAll()));
    const std::optional<QString> package = transfer.DownloadHttp(
        QString::fromLocal8Bit(argv[1]), QString(), QDate::fromString(QString::fromLatin1(argv[2]), Qt::ISODate));
    if (!package) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(transfer.LastError()));
        return 1;
    }
    std::printf("%s\n", qUtf8Printable(*package));
    return 0;
}
