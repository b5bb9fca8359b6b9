// Both lists of the updater: the server list (iserver.ini) and the version
// list (update.ini). Every entry has a name with a visible character, no
// field holds a line break, and the lists written back in the same form
// parse to the same entries.
#include "FuzzCheck.h"
#include "renova/RenovaCommU.h"

namespace {

// Any code unit above the space counts as visible: " \t" gives false and " a" gives true.
bool HasVisibleCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 32)
            return true;
    }
    return false;
}

bool IsOneLine(const QString &text)
{
    // A NUL also counts as a break, as well as CR and LF.
    return !text.contains(u'\r') && !text.contains(u'\n') && !text.contains(QChar(0));
}

QString Line(const QString &key, const QString &value)
{
    // Each line ends with a bare '\r', the line form the written lists are read back in.
    return key + u'=' + value + u'\r';
}

// Writes three sections in order (names, urls, dirs), each keyed S1, S2, … by position. For two
// servers this gives S1 and S2 under each header, so parsing pairs the same fields again.
QString WriteServerList(const QList<TServerEntry> &servers)
{
    QString names = QStringLiteral("[server_name]\r");
    QString urls = QStringLiteral("[server_url]\r");
    QString dirs = QStringLiteral("[server_dir]\r");
    for (qsizetype i = 0; i < servers.size(); ++i) {
        const QString key = QStringLiteral("S%1").arg(i + 1);
        names += Line(key, servers[i].Name);
        urls += Line(key, servers[i].Url);
        dirs += Line(key, servers[i].Dir);
    }
    return names + urls + dirs;
}

// Writes one [ver] section that lists the names by position, followed by one section per version,
// titled with its name and holding url, up_date and host.
QString WriteVersionList(const QList<TVersionEntry> &versions)
{
    QString list = QStringLiteral("[ver]\r");
    QString sections;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const TVersionEntry &version = versions[i];
        list += Line(QStringLiteral("S%1").arg(i + 1), version.Name);
        sections += u'[' + version.Name + QStringLiteral("]\r") + Line(QStringLiteral("url"), version.Url)
                    + Line(QStringLiteral("up_date"), version.UpDate) + Line(QStringLiteral("host"), version.Host);
    }
    return list + sections;
}

// Compares field by field and in order, so the same entries in another order count as different.
bool SameServers(const QList<TServerEntry> &a, const QList<TServerEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].Name != b[i].Name || a[i].Url != b[i].Url || a[i].Dir != b[i].Dir)
            return false;
    }
    return true;
}

bool SameVersions(const QList<TVersionEntry> &a, const QList<TVersionEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].Name != b[i].Name || a[i].Url != b[i].Url || a[i].UpDate != b[i].UpDate || a[i].Host != b[i].Host)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(Bytes(data, size));

    const QList<TServerEntry> servers = ParseServerList(text);
    // The parser is expected to cap the list at twenty servers, whatever the input holds.
    FUZZ_CHECK(servers.size() <= 20);
    for (const TServerEntry &server : servers) {
        FUZZ_CHECK(HasVisibleCharacter(server.Name));
        FUZZ_CHECK(IsOneLine(server.Name) && IsOneLine(server.Url) && IsOneLine(server.Dir));
        // Whatever the entry holds, the update-list address built from it must be an http address
        // ending in update.ini.
        FUZZ_CHECK(UpdateListUrlFor(server).startsWith(QStringLiteral("http://")));
        FUZZ_CHECK(UpdateListUrlFor(server).endsWith(QStringLiteral("update.ini")));
    }
    // Written back as text and parsed again, the list must give the same entries in the same
    // order.
    FUZZ_CHECK(SameServers(ParseServerList(WriteServerList(servers)), servers));

    const QList<TVersionEntry> versions = ParseVersionList(text);
    // The parser is expected to cap the list at one hundred versions.
    FUZZ_CHECK(versions.size() <= 100);
    bool sectionsOwnNames = true;
    for (const TVersionEntry &version : versions) {
        FUZZ_CHECK(HasVisibleCharacter(version.Name));
        FUZZ_CHECK(IsOneLine(version.Name) && IsOneLine(version.Url) && IsOneLine(version.UpDate)
                   && IsOneLine(version.Host));
        // A version named like the list's own section reads its fields there.
        if (version.Name.compare(QStringLiteral("ver"), Qt::CaseInsensitive) == 0)
            sectionsOwnNames = false;
    }
    // Any case of "ver" counts, so a name such as "VER" also skips the round trip.
    if (sectionsOwnNames)
        FUZZ_CHECK(SameVersions(ParseVersionList(WriteVersionList(versions)), versions));
    return 0;
}
