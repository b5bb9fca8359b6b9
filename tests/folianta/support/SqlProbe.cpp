/*
 * Runs SQL on a file through a SQLite connection named "probe", opened and removed for each
 * statement.
 */
#include "SqlProbe.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

QList<QStringList> QueryFile(const QString &file, const QString &sql, const QVariantList &binds)
{
    QList<QStringList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(file));
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &value : binds)
            q.addBindValue(value);
        if (!q.exec())
            qFatal("probe failed: %s", qPrintable(sql));
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            rows << row;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return rows;
}

void ExecFile(const QString &file, const QStringList &statements)
{
    // Each statement gets a fresh connection, so no transaction spans two statements.
    for (const QString &sql : statements)
        QueryFile(file, sql);
}
