#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One of the Python test servers of tests/renova/servers, run with the
// system's python3 on 127.0.0.1 and a free port it picks itself. It is
// stopped when the object goes (and stops itself when its standard input
// closes, should the test die first).
class TestServer
{
public:
    TestServer(const QString &script, const QStringList &arguments);
    ~TestServer();

    // 0 when the server did not come up.
    quint16 Port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by path.
    QString HttpUrl(const QString &path) const;

private:
    QProcess m_process;
    quint16 m_port = 0;
};
