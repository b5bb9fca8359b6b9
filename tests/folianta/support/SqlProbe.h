#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// SQL on a database file through a connection of its own, the way another
// program would see the file. A statement that fails ends the test run.

// Runs one statement with its bound values; the rows it gives, as text.
QList<QStringList> QueryFile(const QString &file, const QString &sql, const QVariantList &binds = {});
// Runs the statements in order.
void ExecFile(const QString &file, const QStringList &statements);
