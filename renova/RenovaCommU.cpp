/*
 * Helpers of the updater that need no window. They split list text into lines, take pieces out of
 * package addresses by fixed positions, read the server and version lists through TIniText, parse
 * a release date, and keep the installed-version record in the registry. RecordUpdate writes a
 * value through RecordValue, and CheckRecordedRelease reads it back through RecordedDays, so both
 * sides agree on the same count of days. A parsed release date is used both for that record and
 * for the claim a package's signature must carry.
 */
#include "renova/RenovaCommU.h"

#include "platform/error/AppError.h"
#include "platform/registry/TRegistry.h"
#include "renova/TIniText.h"

#include <QRegularExpression>
#include <QtEndian>

#include <bit>

namespace {

const QString kRecordKey = QStringLiteral("\\SOFTWARE\\墨川工作室\\updage");
// Day 0 of the record. daysSinceOrigin counts whole days from here, so the origin itself gives 0
// and earlier dates give negative counts.
const QDate kDateOrigin(1899, 12, 30);

bool hasVisibleCharacter(const QString &text)
{
    for (const QChar c : text) {
        // Space (32) and every control character below it, tab included, count as blank, so a line
        // of only spaces or tabs is blank.
        if (c.unicode() > 32)
            return true;
    }
    return false;
}

// The rest of an address: after the first "@", else from the seventh character.
QString urlRest(const QString &url)
{
    const qsizetype at = url.indexOf(u'@');
    return at >= 0 ? url.mid(at + 1) : url.mid(6);
}

// From the seventh character up to the first "@"; empty without "@".
QString urlCredentials(const QString &url)
{
    const qsizetype at = url.indexOf(u'@');
    return at > 6 ? url.mid(6, at - 6) : QString();
}

QString restBeforePort(const QString &url)
{
    const QString rest = urlRest(url);
    // Cuts at the first ":" of the rest, so "h:2121/d/f" gives "h". Without ":" the whole rest is
    // kept.
    return rest.left(rest.indexOf(u':') < 0 ? rest.size() : rest.indexOf(u':'));
}

// A date of three numbers in the order and with the separator of format, a
// date format of the locale such as "M/d/yy" or "dd.MM.yyyy".
QDate numericDate(const QString &text, const QString &format)
{
    // A month written as a name cannot be one of three numbers, so such formats fall through to
    // the locale's own parser.
    if (format.contains(QStringLiteral("MMM")))
        return QDate();
    QChar separator;
    // The separator is the format's first non-letter character, for example "/" in "M/d/yy" and
    // "." in "dd.MM.yyyy".
    for (const QChar c : format) {
        if (!c.isLetter()) {
            separator = c;
            break;
        }
    }
    const qsizetype y = format.indexOf(u'y');
    const qsizetype m = format.indexOf(u'M');
    const qsizetype d = format.indexOf(u'd');
    if (separator.isNull() || y < 0 || m < 0 || d < 0)
        return QDate();
    const QStringList parts = text.split(separator);
    if (parts.size() != 3)
        return QDate();
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,4}$"));
    for (const QString &part : parts) {
        // Each part must be one to four digits, so signs, spaces and empty parts fail here rather
        // than in toInt.
        if (!number.match(part).hasMatch())
            return QDate();
    }
    // Rank the fields by where the format has them.
    const auto rank = [&](qsizetype position) { return int(position > y) + int(position > m) + int(position > d); };
    // rank counts how many fields the format puts before a given one, which is that field's index
    // in parts. For "M/d/yy", y=4, m=0 and d=2, giving the year index 2, the month 0 and the day
    // 1.
    int year = parts[rank(y)].toInt();
    // A one- or two-digit year is put into pivot's century, then moved up a hundred years if it
    // falls below pivot. The result therefore lies in the hundred years starting fifty years
    // before the current one.
    if (parts[rank(y)].size() <= 2) {
        const int pivot = QDate::currentDate().year() - 50;
        year += pivot / 100 * 100;
        if (year < pivot)
            year += 100;
    }
    // An impossible month or day gives an invalid QDate, which ParseReleaseDate takes as a reason
    // to try its next way.
    return QDate(year, parts[rank(m)].toInt(), parts[rank(d)].toInt());
}

double daysSinceOrigin(const QDate &date)
{
    return static_cast<double>(kDateOrigin.daysTo(date));
}

} // namespace

// CR, LF and NUL are left out of the line, but only CR ends it. "a\r\nb" gives "a" and "b", while
// "a\nb" gives the single line "ab".
void SplitLines(const QString &text, QStringList &lines)
{
    QString line;
    const auto endLine = [&] {
        if (hasVisibleCharacter(line))
            lines.append(line);
        line.clear();
    };
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code != 13 && code != 10 && code != 0)
            line.append(c);
        if (code == 13)
            endLine();
    }
    // Ends the last line, which needs no closing CR.
    endLine();
}

QString AddUrlSlash(const QString &text)
{
    if (text.isEmpty() || text.endsWith(u'/'))
        return text;
    return text + u'/';
}

bool IsHttpUrl(const QString &url)
{
    // Only an "FTP" prefix selects FTP. Any other text, empty or shorter ones included, counts as
    // HTTP.
    return url.left(3).toUpper() != QLatin1String("FTP");
}

QString UrlLastSegment(const QString &url)
{
    // Without "/", lastIndexOf gives -1 and the whole text is returned.
    return url.mid(url.lastIndexOf(u'/') + 1);
}

QString UrlUserName(const QString &url)
{
    const QString stretch = urlCredentials(url);
    const qsizetype colon = stretch.indexOf(u':');
    // Without ":" the whole stretch is the user name, and UrlPassword is empty.
    return colon < 0 ? stretch : stretch.left(colon);
}

QString UrlPassword(const QString &url)
{
    const QString stretch = urlCredentials(url);
    const qsizetype colon = stretch.indexOf(u':');
    return colon < 0 ? QString() : stretch.mid(colon + 1);
}

QString UrlPort(const QString &url)
{
    const QString rest = urlRest(url);
    const qsizetype colon = rest.indexOf(u':');
    // The port text is everything after the first ":" of the rest; ftpPackage is the one that
    // turns it into a number.
    return colon < 0 ? QStringLiteral("21") : rest.mid(colon + 1);
}

QString UrlDirectory(const QString &url)
{
    const QString path = restBeforePort(url);
    const qsizetype hostEnd = path.indexOf(u'/');
    if (hostEnd < 0)
        return QString();
    const QString folders = path.mid(hostEnd + 1);
    return folders.left(folders.lastIndexOf(u'/') + 1);
}

QString UrlFileName(const QString &url)
{
    const QString path = restBeforePort(url);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QList<TServerEntry> ParseServerList(const QString &text)
{
    const TIniText ini(text);
    QList<TServerEntry> servers;
    // Keys are tried in order, so the list keeps the numbering's order, and a missing number only
    // leaves a gap.
    for (int n = 1; n <= 20; ++n) {
        const QString key = QStringLiteral("S%1").arg(n);
        TServerEntry server;
        server.Name = ini.ReadString(QStringLiteral("server_name"), key);
        if (!hasVisibleCharacter(server.Name))
            continue;
        server.Url = ini.ReadString(QStringLiteral("server_url"), key);
        server.Dir = ini.ReadString(QStringLiteral("server_dir"), key);
        servers.append(server);
    }
    return servers;
}

QList<TVersionEntry> ParseVersionList(const QString &text)
{
    const TIniText ini(text);
    QList<TVersionEntry> versions;
    for (int n = 1; n <= 100; ++n) {
        TVersionEntry version;
        version.Name = ini.ReadString(QStringLiteral("ver"), QStringLiteral("S%1").arg(n));
        if (!hasVisibleCharacter(version.Name))
            continue;
        // A version's own section is named by the version's name, matched without regard to case
        // like every section.
        version.Url = ini.ReadString(version.Name, QStringLiteral("url"));
        version.UpDate = ini.ReadString(version.Name, QStringLiteral("up_date"));
        version.Host = ini.ReadString(version.Name, QStringLiteral("host"));
        versions.append(version);
    }
    return versions;
}

QString UpdateListUrlFor(const TServerEntry &server)
{
    // An empty Dir stays empty under AddUrlSlash, so only Url's slash then stands before
    // update.ini.
    return QStringLiteral("http://") + AddUrlSlash(server.Url) + AddUrlSlash(server.Dir) + QStringLiteral("update.ini");
}

QDate ParseReleaseDate(const QString &text, const QLocale &locale)
{
    const QString trimmed = text.trimmed();
    // The ways are tried in order and the first valid date wins: the numeric reading of the short
    // format, then QLocale's parser, then the two year-first formats.
    QDate date = numericDate(trimmed, locale.dateFormat(QLocale::ShortFormat));
    if (!date.isValid())
        date = locale.toDate(trimmed, QLocale::ShortFormat);
    for (const QString &format : {QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d")}) {
        if (!date.isValid())
            date = QDate::fromString(trimmed, format);
    }
    if (!date.isValid())
        throw AppError(QStringLiteral("\"%1\" is not a date.").arg(text));
    return date;
}

QByteArray RecordValue(const QDate &releaseDate)
{
    QByteArray value(8, '\0');
    // The day count goes in as the bit pattern of a double, little-endian whatever the host's byte
    // order; RecordedDays reverses exactly this.
    qToLittleEndian(std::bit_cast<quint64>(daysSinceOrigin(releaseDate)), value.data());
    return value;
}

std::optional<double> RecordedDays(const QByteArray &stored)
{
    // Any other length is not taken as a record at all.
    if (stored.size() != 8)
        return std::nullopt;
    return std::bit_cast<double>(qFromLittleEndian<quint64>(stored.constData()));
}

TRecordedRelease CheckRecordedRelease(const TVersionEntry &version, const QDate &releaseDate)
{
    TRegistry registry;
    registry.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    // A record that cannot be opened, or that has no value for this version name, means the
    // version counts as never fetched.
    if (!registry.OpenKey(kRecordKey, true) || !registry.ValueExists(version.Name))
        return TRecordedRelease::NotRecorded;
    if (registry.GetDataType(version.Name) != TRegDataType::rdBinary)
        throw AppError(QStringLiteral("The update record of \"%1\" is not a date.").arg(version.Name));
    const std::optional<double> storedDays = RecordedDays(registry.ReadBinaryData(version.Name));
    if (!storedDays)
        throw AppError(QStringLiteral("The update record of \"%1\" is not a date.").arg(version.Name));
    // An equal day count gives SameOrNewer, so fetching the same release again is reported as
    // already fetched.
    return *storedDays < daysSinceOrigin(releaseDate) ? TRecordedRelease::Older : TRecordedRelease::SameOrNewer;
}

void RecordUpdate(const TVersionEntry &version, const QDate &releaseDate)
{
    TRegistry registry;
    registry.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(kRecordKey, true))
        throw AppError(QStringLiteral("The update record cannot be written."));
    registry.WriteBinaryData(version.Name, RecordValue(releaseDate));
}

QString PackageClaim(const QString &fileName, const QDate &releaseDate)
{
    return QStringLiteral("file:%1 date:%2").arg(fileName, releaseDate.toString(Qt::ISODate));
}
