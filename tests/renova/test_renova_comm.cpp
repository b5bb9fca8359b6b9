#include "platform/error/AppError.h"
#include "platform/registry/TRegistry.h"
#include "renova/RenovaCommU.h"

#include <QtTest>

namespace {

QString serverText(const TServerEntry &s)
{
    return s.Name + u'|' + s.Url + u'|' + s.Dir;
}

QString versionText(const TVersionEntry &v)
{
    return v.Name + u'|' + v.Url + u'|' + v.UpDate + u'|' + v.Host;
}

// Lines joined with CR LF, as the lists are published.
QString crlf(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

const QString kRecordKey = QStringLiteral("\\SOFTWARE\\墨川工作室\\updage");

} // namespace

class TestRenovaComm : public QObject
{
    Q_OBJECT

private slots:
    void urlOperations_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("isHttp");
        QTest::addColumn<QString>("lastSegment");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("fileName");

        QTest::newRow("full form") << "ftp://user:pass@host/dir1/dir2/file.exe:121" << false << "file.exe:121"
                                   << "user"
                                   << "pass"
                                   << "121"
                                   << "dir1/dir2/"
                                   << "file.exe";
        QTest::newRow("no port") << "ftp://user:pass@host/dir1/dir2/file.exe" << false << "file.exe"
                                 << "user"
                                 << "pass"
                                 << "21"
                                 << "dir1/dir2/"
                                 << "file.exe";
        QTest::newRow("no @, port") << "FTP://host/dir1/file.exe:2121" << false << "file.exe:2121"
                                    << ""
                                    << ""
                                    << "2121"
                                    << "dir1/"
                                    << "file.exe";
        QTest::newRow("user only") << "ftp://anon@host/f.zip" << false << "f.zip"
                                   << "anon"
                                   << ""
                                   << "21"
                                   << ""
                                   << "f.zip";
        QTest::newRow("empty password") << "ftp://u:@host/f.zip" << false << "f.zip"
                                        << "u"
                                        << ""
                                        << "21"
                                        << ""
                                        << "f.zip";
        QTest::newRow("password with colon") << "ftp://u:a:b@host/f.zip" << false << "f.zip"
                                             << "u"
                                             << "a:b"
                                             << "21"
                                             << ""
                                             << "f.zip";
        QTest::newRow("host only") << "ftp://host" << false << "host"
                                   << ""
                                   << ""
                                   << "21"
                                   << ""
                                   << "host";
        QTest::newRow("nested one letter") << "fTp://u:p@h/a/b/c/d/x:121" << false << "x:121"
                                           << "u"
                                           << "p"
                                           << "121"
                                           << "a/b/c/d/"
                                           << "x";
        QTest::newRow("ftp without scheme") << "ftpserver/a/f" << false << "f"
                                            << ""
                                            << ""
                                            << "21"
                                            << "a/"
                                            << "f";
        QTest::newRow("http") << "http://www.host.com/soft/setup.exe" << true << "setup.exe"
                              << ""
                              << ""
                              << "21"
                              << "www.host.com/soft/"
                              << "setup.exe";
        QTest::newRow("http upper case") << "HTTP://h/p.exe" << true << "p.exe"
                                         << ""
                                         << ""
                                         << "21"
                                         << "h/"
                                         << "p.exe";
        QTest::newRow("no scheme") << "www.host.com/p.exe" << true << "p.exe"
                                   << ""
                                   << ""
                                   << "21"
                                   << ""
                                   << "p.exe";
        QTest::newRow("trailing slash") << "http://h/dir/" << true << ""
                                        << ""
                                        << ""
                                        << "21"
                                        << "h/dir/"
                                        << "";
        QTest::newRow("no slash") << "setup.exe" << true << "setup.exe"
                                  << ""
                                  << ""
                                  << "21"
                                  << ""
                                  << "exe";
        QTest::newRow("empty") << "" << true << ""
                               << ""
                               << ""
                               << "21"
                               << ""
                               << "";
        QTest::newRow("short") << "ft" << true << "ft"
                               << ""
                               << ""
                               << "21"
                               << ""
                               << "";
        QTest::newRow("@ before seventh") << "ab@c/d" << true << "d"
                                          << ""
                                          << ""
                                          << "21"
                                          << ""
                                          << "d";
    }

    void urlOperations()
    {
        QFETCH(QString, url);
        QTEST(IsHttpUrl(url), "isHttp");
        QTEST(UrlLastSegment(url), "lastSegment");
        QTEST(UrlUserName(url), "user");
        QTEST(UrlPassword(url), "password");
        QTEST(UrlPort(url), "port");
        QTEST(UrlDirectory(url), "directory");
        QTEST(UrlFileName(url), "fileName");
    }

    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("crlf") << QStringLiteral("a\r\nb\r\n") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("lone cr") << QStringLiteral("a\rb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("lf only is one line") << QStringLiteral("a\nb\n") << QStringList{QStringLiteral("ab")};
        QTest::newRow("nul dropped") << QString::fromUtf16(u"a\0b", 3) << QStringList{QStringLiteral("ab")};
        QTest::newRow("blank lines dropped")
            << QStringLiteral(" \t\r\n\r\n x \r\n") << QStringList{QStringLiteral(" x ")};
        QTest::newRow("last line without end")
            << QStringLiteral("a\r\nb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QStringList result{QStringLiteral("kept")};
        SplitLines(text, result);
        QCOMPARE(result, QStringList{QStringLiteral("kept")} + lines);
    }

    void serverList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("servers");
        const QStringList urlsAndDirs{QStringLiteral("[server_url]"), QStringLiteral("S1=www.a.com"),
                                      QStringLiteral("S2=www.b.com"), QStringLiteral("S3=www.c.com/up/"),
                                      QStringLiteral("[server_dir]"), QStringLiteral("S1=soft"),
                                      QStringLiteral("S2=dl"),        QStringLiteral("S3=files")};
        QTest::newRow("gap keeps order") << crlf(
            QStringList{QStringLiteral("[server_name]"), QStringLiteral("S3=丙"), QStringLiteral("S1=甲")}
            + urlsAndDirs)
                                         << QStringList{QStringLiteral("甲|www.a.com|soft"),
                                                        QStringLiteral("丙|www.c.com/up/|files")};
        QTest::newRow("blank name skipped")
            << crlf(QStringList{QStringLiteral("[server_name]"), QStringLiteral("S1=  \t"), QStringLiteral("S2=乙")}
                    + urlsAndDirs)
            << QStringList{QStringLiteral("乙|www.b.com|dl")};
        QTest::newRow("lower-case key, blanks kept")
            << crlf(QStringList{QStringLiteral("[SERVER_NAME]"), QStringLiteral("s1= 甲 "), QStringLiteral("S2 =乙"),
                                QStringLiteral("[server_url]"), QStringLiteral("S1=www.a.com "),
                                QStringLiteral("[server_dir]")})
            << QStringList{QStringLiteral(" 甲 |www.a.com |")};
        QTest::newRow("S21 ignored") << crlf({QStringLiteral("[server_name]"), QStringLiteral("S20=z"),
                                              QStringLiteral("S21=y"), QStringLiteral("S0=x"), QStringLiteral("S01=w")})
                                     << QStringList{QStringLiteral("z||")};
        QTest::newRow("first section and key win")
            << crlf({QStringLiteral("[server_name]"), QStringLiteral("S1=a"), QStringLiteral("S1=b"),
                     QStringLiteral("[server_name]"), QStringLiteral("S2=c")})
            << QStringList{QStringLiteral("a||")};
        QTest::newRow("comments and false headers")
            << crlf({QStringLiteral("S1=before"), QStringLiteral("[server_name]"), QStringLiteral(";S1=note"),
                     QStringLiteral(" [server_url]"), QStringLiteral("[server_dir] "), QStringLiteral("S1=x")})
            << QStringList{QStringLiteral("x||")};
        QTest::newRow("line without =") << crlf(
            {QStringLiteral("[server_name]"), QStringLiteral("S1"), QStringLiteral("S1=a")})
                                        << QStringList{QStringLiteral("a||")};
        QTest::newRow("lf only") << QStringList{QStringLiteral("[server_name]"), QStringLiteral("S1=a")}.join(u'\n')
                                 << QStringList{};
        QTest::newRow("error page") << "<html><body>404 Not Found</body></html>" << QStringList{};
    }

    void serverList()
    {
        QFETCH(QString, text);
        QStringList result;
        for (const TServerEntry &s : ParseServerList(text))
            result << serverText(s);
        QTEST(result, "servers");
    }

    void versionList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("versions");
        QTest::newRow("two versions")
            << crlf({QStringLiteral("[ver]"), QStringLiteral("S1=墨川文章管理 2.0"), QStringLiteral("S2=Lite"),
                     QStringLiteral("   "), QStringLiteral("[墨川文章管理 2.0]"),
                     QStringLiteral("url=ftp://u:p@h/a/p.exe:121"), QStringLiteral("up_date=2004-5-17"),
                     QStringLiteral("host=ftp.host.com"), QStringLiteral("[lite]"), QStringLiteral("URL=/lite.exe"),
                     QStringLiteral("up_date=2004/5/18 "), QStringLiteral("host=www.host.com")})
            << QStringList{QStringLiteral("墨川文章管理 2.0|ftp://u:p@h/a/p.exe:121|2004-5-17|ftp.host.com"),
                           QStringLiteral("Lite|/lite.exe|2004/5/18 |www.host.com")};
        QTest::newRow("blank line before ver header")
            << crlf({QStringLiteral("[other]"), QStringLiteral("   "), QStringLiteral("[ver]"), QStringLiteral("S1=A"),
                     QStringLiteral("[A]"), QStringLiteral("url=u")})
            << QStringList{QStringLiteral("A|u||")};
        QTest::newRow("missing section") << crlf({QStringLiteral("[ver]"), QStringLiteral("S1=A")})
                                         << QStringList{QStringLiteral("A|||")};
        QTest::newRow("same name twice shares a section")
            << crlf({QStringLiteral("[ver]"), QStringLiteral("S1=A"), QStringLiteral("S2=a"), QStringLiteral("[A]"),
                     QStringLiteral("url=u")})
            << QStringList{QStringLiteral("A|u||"), QStringLiteral("a|u||")};
        QTest::newRow("S101 ignored") << crlf(
            {QStringLiteral("[ver]"), QStringLiteral("S100=A"), QStringLiteral("S101=B")})
                                      << QStringList{QStringLiteral("A|||")};
        QTest::newRow("no entries") << crlf({QStringLiteral("[server_name]"), QStringLiteral("S1=a")}) << QStringList{};
    }

    void versionList()
    {
        QFETCH(QString, text);
        QStringList result;
        for (const TVersionEntry &v : ParseVersionList(text))
            result << versionText(v);
        QTEST(result, "versions");
    }

    void updateListUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << "www.h.com"
                               << "soft"
                               << "http://www.h.com/soft/update.ini";
        QTest::newRow("slashes not doubled") << "www.h.com/up/"
                                             << "soft/"
                                             << "http://www.h.com/up/soft/update.ini";
        QTest::newRow("scheme doubled") << "http://h"
                                        << "d"
                                        << "http://http://h/d/update.ini";
        QTest::newRow("empty dir") << "www.h.com"
                                   << ""
                                   << "http://www.h.com/update.ini";
    }

    void updateListUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, dir);
        QTEST(UpdateListUrlFor(TServerEntry{QStringLiteral("n"), url, dir}), "address");
    }

    void releaseDate_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("us") << "en_US"
                            << "5/17/2004" << QDate(2004, 5, 17);
        QTest::newRow("us two-digit year") << "en_US"
                                           << "5/17/04" << QDate(2004, 5, 17);
        QTest::newRow("german") << "de_DE"
                                << "17.05.2004" << QDate(2004, 5, 17);
        QTest::newRow("chinese") << "zh_CN"
                                 << "2004/5/17" << QDate(2004, 5, 17);
        QTest::newRow("dash form anywhere") << "en_US"
                                            << "2004-5-17" << QDate(2004, 5, 17);
        QTest::newRow("slash form anywhere") << "de_DE"
                                             << "2004/05/17" << QDate(2004, 5, 17);
        QTest::newRow("trailing blank") << "C"
                                        << "2004-5-17 " << QDate(2004, 5, 17);
        QTest::newRow("no month 13") << "en_US"
                                     << "2004-13-1" << QDate();
        QTest::newRow("day first is not us") << "en_US"
                                             << "17/5/2004" << QDate();
        QTest::newRow("text") << "zh_CN"
                              << "最新" << QDate();
        QTest::newRow("empty") << "en_US"
                               << "" << QDate();
    }

    void releaseDate()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QDate, date);
        if (date.isValid())
            QCOMPARE(ParseReleaseDate(text, QLocale(locale)), date);
        else
            QVERIFY_THROWS_EXCEPTION(AppError, ParseReleaseDate(text, QLocale(locale)));
    }

    void record_data()
    {
        QTest::addColumn<int>("storedOffset"); // days from the offered date; 999: no record
        QTest::addColumn<TRecordedRelease>("recorded");
        QTest::newRow("no record") << 999 << TRecordedRelease::NotRecorded;
        QTest::newRow("a day earlier") << -1 << TRecordedRelease::Older;
        QTest::newRow("equal") << 0 << TRecordedRelease::SameOrNewer;
        QTest::newRow("later") << 30 << TRecordedRelease::SameOrNewer;
    }

    void record()
    {
        QFETCH(int, storedOffset);
        QFETCH(TRecordedRelease, recorded);
        const TVersionEntry version{
            QStringLiteral("墨川文章管理 %1").arg(QLatin1String(QTest::currentDataTag())), {}, {}, {}};
        const QDate offered(2024, 5, 17);
        if (storedOffset != 999)
            RecordUpdate(version, offered.addDays(storedOffset));
        QCOMPARE(CheckRecordedRelease(version, offered), recorded);
    }

    void recordValue()
    {
        // A forced update of an older release sets the record back to it.
        const TVersionEntry version{QStringLiteral("Lite"), {}, {}, {}};
        RecordUpdate(version, QDate(2030, 1, 1));
        RecordUpdate(version, QDate(2024, 5, 17));
        TRegistry registry;
        registry.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
        QVERIFY(registry.OpenKey(kRecordKey, false));
        QCOMPARE(registry.GetDataType(QStringLiteral("lite")), TRegDataType::rdBinary);
        // 45429 days after 30 December 1899, as a little-endian double.
        QCOMPARE(registry.ReadBinaryData(QStringLiteral("Lite")), QByteArray::fromHex("00000000a02ee640"));
    }

    void unreadableRecord_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text value") << "text";
        QTest::newRow("seven bytes") << "short";
    }

    void unreadableRecord()
    {
        QFETCH(QString, kind);
        const TVersionEntry version{QStringLiteral("bad ") + kind, {}, {}, {}};
        TRegistry registry;
        registry.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
        QVERIFY(registry.OpenKey(kRecordKey, true));
        if (kind == QLatin1String("text"))
            registry.WriteString(version.Name, QStringLiteral("2004-5-17"));
        else
            registry.WriteBinaryData(version.Name, QByteArray(7, '\0'));
        QVERIFY_THROWS_EXCEPTION(AppError, CheckRecordedRelease(version, QDate(2024, 5, 17)));
    }
};

QTEST_MAIN(TestRenovaComm)
#include "test_renova_comm.moc"
