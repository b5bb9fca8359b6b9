#pragma once

#include "renova/TServerEntry.h"
#include "renova/TVersionEntry.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// Text, list and address helpers of the updater, and its installed-version
// record. Nothing here needs a window.

// Appends the lines of text to lines. Only CR ends a line; CR, LF and NUL
// are dropped; a line without any character above code 32 is dropped whole.
void SplitLines(const QString &text, QStringList &lines);
// text with "/" appended unless it already ends in "/"; empty stays empty.
QString AddUrlSlash(const QString &text);

// Package addresses. The "rest" is the text after the first "@", or from
// the seventh character on when there is none.
bool IsHttpUrl(const QString &url);         // false when it starts with "ftp" in any case
QString UrlLastSegment(const QString &url); // after the last "/"
QString UrlUserName(const QString &url);    // from the seventh character to "@", before ":"
QString UrlPassword(const QString &url);    // the same stretch, after its ":"
QString UrlPort(const QString &url);        // the rest after its first ":", else "21"
QString UrlDirectory(const QString &url);   // the folders after the host, each with its "/"
QString UrlFileName(const QString &url);    // the rest before ":", after its last "/"

// The server list (iserver.ini): keys S1 to S20 of the sections
// server_name, server_url and server_dir; a blank name skips the key.
QList<TServerEntry> ParseServerList(const QString &text);
// The version list (update.ini): keys S1 to S100 of section ver name the
// versions; each one's url, up_date and host are in its own section.
QList<TVersionEntry> ParseVersionList(const QString &text);
// The address of a server's update.ini: "http://" + AddUrlSlash(Url) +
// AddUrlSlash(Dir) + "update.ini".
QString UpdateListUrlFor(const TServerEntry &server);

// The release date of a version list: the locale's short date format (day,
// month and year in its order, with its separator; two-digit years in the
// fifty years either side of now), or "yyyy-M-d" or "yyyy/M/d" as lists
// written on Chinese systems have them. Throws AppError when it is none.
QDate ParseReleaseDate(const QString &text, const QLocale &locale = QLocale());

// The installed-version record: HKEY_LOCAL_MACHINE "\SOFTWARE\墨川工作室\updage",
// one 8-byte binary value per version name, the release date as a
// little-endian double counting days from 30 December 1899.
//
// What the record says of a release about to be downloaded. The window asks
// whether to force the update when it is SameOrNewer.
enum class TRecordedRelease {
    NotRecorded, // no value for the version, or the record cannot be opened
    Older,       // an earlier release of the version was fetched
    SameOrNewer, // this release or a later one was already fetched
};
// The record's value for releaseDate, and the days a stored value holds
// (none unless it has 8 bytes).
QByteArray RecordValue(const QDate &releaseDate);
std::optional<double> RecordedDays(const QByteArray &stored);
// Throws AppError for a stored value that is not an 8-byte binary value.
TRecordedRelease CheckRecordedRelease(const TVersionEntry &version, const QDate &releaseDate);
// Writes releaseDate as the version's record. Throws AppError when the
// record cannot be written.
void RecordUpdate(const TVersionEntry &version, const QDate &releaseDate);

// The trusted comment a package's signature must carry, so that a package
// signed for one file name or release cannot be passed off as another:
// "file:NAME date:YYYY-MM-DD". tools/renova-sign writes it.
QString PackageClaim(const QString &fileName, const QDate &releaseDate);
