/*
 * Starts a test server script with python3 and blocks until the script reports its port. A script
 * that never prints the line leaves the port at 0.
 */
#include "TestServer.h"

#include <QDeadlineTimer>
#include <QDir>

TestServer::TestServer(const QString &script, const QStringList &arguments)
{
    const QString path =
        QDir(qEnvironmentVariable("SOURCE_DIR")).filePath(QStringLiteral("tests/renova/servers/") + script);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{path} + arguments);
    QDeadlineTimer deadline(15000);
    // Waits for a whole line, for up to 15 seconds in total. It stops early if the process exits.
    while (!deadline.hasExpired() && !m_process.canReadLine() && m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    const QByteArray line = m_process.readLine().trimmed();
    // Expects "PORT 8123" and takes 8123. Any other first line leaves m_port at 0.
    if (line.startsWith("PORT "))
        m_port = quint16(line.mid(5).toUInt());
}

TestServer::~TestServer()
{
    // Closing stdin lets the server stop by itself. It is killed only if it has not exited within
    // 3 seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString TestServer::HttpUrl(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}
