#pragma once

#include <QString>

// One version offered by a server's version list, its values as read.
struct TVersionEntry {
    QString Name;   // shown in the version list; also its section and record name
    QString Host;   // the FTP server; for HTTP only used when Url names no host
    QString UpDate; // release date text
    QString Url;    // the package address, HTTP or FTP
};
