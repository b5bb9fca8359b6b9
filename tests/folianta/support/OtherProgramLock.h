#pragma once

#include "platform/db/TADOConnection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTimer>

// Another program that holds up the organising work's writes until
// Release: on a database file it reads in an open transaction, which holds
// back a commit; on a server it holds the write lock the program's writers
// take, which holds back the start of a write transaction. Either way the
// work can finish only once Release has run, that is once the thread that
// owns this object got back to its events.
class OtherProgramLock
{
public:
    OtherProgramLock(const QString &connectionString, bool server) : m_server(server)
    {
        m_connection.SetConnectionString(connectionString);
        m_connection.SetConnected(true);
        if (m_server) {
            m_connection.BeginTrans();
        } else {
            QSqlQuery read(m_connection.Database());
            if (!m_connection.Database().transaction() || !read.exec(QStringLiteral("SELECT COUNT(*) FROM TMYBOOK"))
                || !read.next())
                qFatal("cannot hold a read lock");
        }
    }
    OtherProgramLock(const OtherProgramLock &) = delete;
    OtherProgramLock &operator=(const OtherProgramLock &) = delete;

    void Release()
    {
        if (m_server)
            m_connection.RollbackTrans();
        else if (!m_connection.Database().commit())
            qFatal("cannot end the read lock");
        m_released = true;
    }
    bool Released() const { return m_released; }
    // Releases after ms, from the timer of the calling thread: only once
    // that thread gets back to its events.
    void ReleaseLater(int ms)
    {
        m_release.setSingleShot(true);
        QObject::connect(&m_release, &QTimer::timeout, [this] { Release(); });
        m_release.start(ms);
    }

private:
    QTimer m_release;
    TADOConnection m_connection;
    bool m_server;
    bool m_released = false;
};
