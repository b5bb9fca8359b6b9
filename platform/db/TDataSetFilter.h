#pragma once

#include "platform/db/TField.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

// A dataset's row filter, written like an SQL condition: comparisons
// "FIELD op value" (op one of = <> < > <= >=, value a number or a text in
// single or double quotes) joined by AND and OR, with parentheses.
// A number compares numerically with the field's value; a text compares
// exactly (letter case included) with the field's text.
class TDataSetFilter
{
public:
    TDataSetFilter() = default; // lets every row through

    // fieldIndex maps a field name to its column (-1 when missing).
    // Throws AppError for malformed text or an unknown field.
    static TDataSetFilter Parse(const QString &text, const std::function<int(const QString &)> &fieldIndex);

    bool IsEmpty() const { return m_nodes.isEmpty(); }
    bool Matches(const QVector<QVariant> &values, const QVector<TFieldType> &types) const;

private:
    enum class Op { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };
    struct Node {
        enum class Kind { And, Or, Compare } kind = Kind::Compare;
        int left = -1;  // And/Or: node indexes
        int right = -1;
        int field = -1; // Compare
        Op op = Op::Equal;
        bool numeric = false;
        double number = 0;
        QString text;
    };
    class Parser;

    bool Eval(int node, const QVector<QVariant> &values, const QVector<TFieldType> &types) const;
    static bool Compare(Op op, int order);

    QVector<Node> m_nodes;
    int m_root = -1;
};
