#pragma once

#include <QByteArray>
#include <QString>

// Text files and lists from Chinese Windows systems: bytes that begin with a
// UTF-8 or UTF-16 (LE/BE) byte-order mark are decoded by it, the mark dropped;
// otherwise valid UTF-8 is taken as UTF-8; otherwise the bytes are GB18030,
// the superset of GBK and GB2312, whose own mark (U+FEFF, "84 31 95 33") is
// dropped from the start as well.
QString DecodeAnsiText(const QByteArray &bytes);
// The same; valid tells whether every byte belonged to a valid sequence of
// the encoding taken (nothing had to be replaced by U+FFFD).
QString DecodeAnsiText(const QByteArray &bytes, bool *valid);
