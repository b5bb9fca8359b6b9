#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <source_location>
#include <stdexcept>

// The child of root named objectName, of type T, found as a user's tools
// find it: by name, at any depth. A missing name, or a name on an object of
// another type, fails the test at the caller's line with the path that was
// tried, then throws: the failure is on record with its place, and the run
// stops there instead of going on with a null pointer.
//
//     auto *ok = Find<QPushButton>(dialog, "btnOk");
template <typename T>
T *Find(const QObject *root, const char *objectName, std::source_location where = std::source_location::current())
{
    const QString name = QString::fromLatin1(objectName);
    if (root) {
        if (auto *found = root->findChild<T *>(name))
            return found;
    }
    QStringList path;
    for (const QObject *o = root; o; o = o->parent())
        path.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName());
    const QByteArray message = QStringLiteral("no %1 named \"%2\" below %3")
                                   .arg(QString::fromLatin1(T::staticMetaObject.className()), name,
                                        path.isEmpty() ? QStringLiteral("(null)") : path.join(u'/'))
                                   .toUtf8();
    QTest::qFail(message.constData(), where.file_name(), int(where.line()));
    throw std::runtime_error(message.toStdString());
}
