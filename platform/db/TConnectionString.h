#pragma once

#include <QList>
#include <QPair>
#include <QString>

// A connection string in the OLE DB form: Key=Value pairs split by ";",
// values optionally quoted with " or ' (a doubled quote inside stands for
// itself), keys compared without regard to letter case.
class TConnectionString
{
public:
    TConnectionString() = default;

    // Throws AppError for text that is not such a string.
    static TConnectionString Parse(const QString &text);

    bool Contains(const QString &key) const;
    QString Value(const QString &key) const;                 // empty when missing
    void SetValue(const QString &key, const QString &value); // keeps the key's place
    void Remove(const QString &key);
    const QList<QPair<QString, QString>> &Pairs() const { return m_pairs; }

    // The text form; values that need it are quoted.
    QString ToString() const;

private:
    QList<QPair<QString, QString>> m_pairs;
};
