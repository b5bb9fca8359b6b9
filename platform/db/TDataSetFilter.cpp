/*
 * Parses a filter text into a flat vector of nodes and evaluates it against one row. The Parser
 * appends each child before its parent, so And/Or nodes refer to earlier indexes and the index
 * returned last is the root, which Parse stores in m_root. Field names are turned into column
 * indexes once, at parse time, through fieldIndex. Matches therefore relies on values and types
 * using those same column indexes. A blank text leaves m_root at -1, and every row matches.
 */
#include "platform/db/TDataSetFilter.h"

#include "platform/db/TField.h"

#include "platform/error/AppError.h"

// Recursive descent over the filter text:
//   or      := and ("OR" and)*
//   and     := primary ("AND" primary)*
//   primary := "(" or ")" | field op value
class TDataSetFilter::Parser
{
public:
    Parser(const QString &text, const std::function<int(const QString &)> &fieldIndex, QVector<Node> &nodes)
        : m_text(text), m_fieldIndex(fieldIndex), m_nodes(nodes) {}

    // After the whole expression only blanks may remain. "a=1 b" throws "unexpected text".
    int ParseAll()
    {
        const int root = ParseOr();
        SkipBlanks();
        if (m_pos < m_text.size())
            throw Error(QStringLiteral("unexpected text"));
        return root;
    }

private:
    AppError Error(const QString &why) const
    {
        // m_pos is zero-based, so one is added to give the position counted from 1.
        return AppError(QStringLiteral("Invalid filter (%1 at position %2): %3").arg(why).arg(m_pos + 1).arg(m_text));
    }

    void SkipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    static bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

    // Takes the keyword when it comes next as a whole word.
    bool TakeKeyword(QLatin1String word)
    {
        SkipBlanks();
        const qsizetype end = m_pos + word.size();
        // The keyword matches in any letter case, but only as a whole word. "ORDER" is not OR,
        // while "or(" is. In "a=1 ORx=2" nothing is taken, and ParseAll then throws.
        if (end > m_text.size() || QStringView(m_text).mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        if (end < m_text.size() && IsNameChar(m_text[end]))
            return false;
        m_pos = end;
        return true;
    }

    int Add(Node node)
    {
        m_nodes.append(std::move(node));
        return static_cast<int>(m_nodes.size() - 1);
    }

    int Join(Node::Kind kind, int left, int right)
    {
        Node node;
        node.kind = kind;
        node.left = left;
        node.right = right;
        return Add(node);
    }

    int ParseOr()
    {
        int left = ParseAnd();
        // The loop builds left-associative nodes: "a=1 OR b=2 OR c=3" becomes Or(Or(a,b),c). AND
        // binds tighter because each operand here is a whole ParseAnd.
        while (TakeKeyword(QLatin1String("OR")))
            left = Join(Node::Kind::Or, left, ParseAnd());
        return left;
    }

    int ParseAnd()
    {
        int left = ParsePrimary();
        while (TakeKeyword(QLatin1String("AND")))
            left = Join(Node::Kind::And, left, ParsePrimary());
        return left;
    }

    int ParsePrimary()
    {
        SkipBlanks();
        // A parenthesised group returns its inner root and adds no node of its own.
        if (m_pos < m_text.size() && m_text[m_pos] == u'(') {
            ++m_pos;
            const int inner = ParseOr();
            SkipBlanks();
            if (m_pos >= m_text.size() || m_text[m_pos] != u')')
                throw Error(QStringLiteral("missing \")\""));
            ++m_pos;
            return inner;
        }
        Node node;
        node.field = ParseField();
        node.op = ParseOp();
        ParseValue(node);
        return Add(node);
    }

    int ParseField()
    {
        SkipBlanks();
        QString name;
        if (m_pos < m_text.size() && m_text[m_pos] == u'[') {
            // A bracketed name may hold any character except "]", blanks included; there is no
            // escape for "]". "[]" gives an empty name, which throws.
            const qsizetype close = m_text.indexOf(u']', m_pos + 1);
            if (close < 0)
                throw Error(QStringLiteral("missing \"]\""));
            name = m_text.mid(m_pos + 1, close - m_pos - 1);
            m_pos = close + 1;
        } else {
            // A bare name is letters, digits and "_". It is empty when an operator comes first, as
            // in "=1", which throws.
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && IsNameChar(m_text[m_pos]))
                ++m_pos;
            name = m_text.mid(start, m_pos - start);
        }
        if (name.isEmpty())
            throw Error(QStringLiteral("field name expected"));
        const int field = m_fieldIndex(name);
        if (field < 0)
            throw Error(QStringLiteral("unknown field \"%1\"").arg(name));
        return field;
    }

    Op ParseOp()
    {
        SkipBlanks();
        const QStringView rest = QStringView(m_text).mid(m_pos);
        // The two-character operators must come first: otherwise "<=" would be taken as "<"
        // followed by a value starting with "=".
        static const struct { const char16_t *text; Op op; } ops[] = {
            {u"<>", Op::NotEqual}, {u"<=", Op::LessEqual}, {u">=", Op::GreaterEqual},
            {u"=", Op::Equal},     {u"<", Op::Less},       {u">", Op::Greater},
        };
        for (const auto &candidate : ops) {
            const QStringView text(candidate.text);
            if (rest.startsWith(text)) {
                m_pos += text.size();
                return candidate.op;
            }
        }
        throw Error(QStringLiteral("comparison expected"));
    }

    void ParseValue(Node &node)
    {
        SkipBlanks();
        if (m_pos >= m_text.size())
            throw Error(QStringLiteral("value expected"));
        const QChar first = m_text[m_pos];
        if (first == u'\'' || first == u'"') {
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size())
                    throw Error(QStringLiteral("unterminated text"));
                if (m_text[m_pos] == first) {
                    // A doubled quote of the opening kind stands for itself. '' gives an empty
                    // text value.
                    if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == first) {
                        node.text += first;
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    return;
                }
                node.text += m_text[m_pos++];
            }
        }
        const qsizetype start = m_pos;
        if (first == u'-' || first == u'+')
            ++m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == u'.'))
            ++m_pos;
        // A name character right after the number is rejected. This rejects unquoted words like
        // abc and exponents like 1e5, since "e" is a name character.
        if (m_pos < m_text.size() && IsNameChar(m_text[m_pos]))
            throw Error(QStringLiteral("number expected"));
        bool ok = false;
        node.number = m_text.mid(start, m_pos - start).toDouble(&ok);
        if (!ok)
            throw Error(QStringLiteral("number expected"));
        node.numeric = true;
    }

    const QString &m_text;
    const std::function<int(const QString &)> &m_fieldIndex;
    QVector<Node> &m_nodes;
    qsizetype m_pos = 0;
};

TDataSetFilter TDataSetFilter::Parse(const QString &text, const std::function<int(const QString &)> &fieldIndex)
{
    TDataSetFilter filter;
    // A blank text gives the default filter, with m_root at -1.
    if (text.trimmed().isEmpty())
        return filter;
    Parser parser(text, fieldIndex, filter.m_nodes);
    filter.m_root = parser.ParseAll();
    return filter;
}

bool TDataSetFilter::Matches(const QVector<QVariant> &values, const QVector<TFieldType> &types) const
{
    return m_root < 0 || Eval(m_root, values, types);
}

bool TDataSetFilter::Compare(Op op, int order)
{
    switch (op) {
    case Op::Equal: return order == 0;
    case Op::NotEqual: return order != 0;
    case Op::Less: return order < 0;
    case Op::Greater: return order > 0;
    case Op::LessEqual: return order <= 0;
    case Op::GreaterEqual: return order >= 0;
    }
    // Reached only for an Op value outside the enumerators.
    return false;
}

bool TDataSetFilter::Eval(int index, const QVector<QVariant> &values, const QVector<TFieldType> &types) const
{
    const Node &node = m_nodes[index];
    switch (node.kind) {
    case Node::Kind::And:
        // && and || skip the right side once the left side decides the result.
        return Eval(node.left, values, types) && Eval(node.right, values, types);
    case Node::Kind::Or:
        return Eval(node.left, values, types) || Eval(node.right, values, types);
    case Node::Kind::Compare:
        break;
    }
    // Plain turns TUtf8Text into QString, so both branches below see ordinary values.
    const QVariant value = TField::Plain(values[node.field]);
    // A null fails every comparison, even "<>".
    if (value.isNull())
        return false; // as in SQL, a null matches no comparison
    if (node.numeric) {
        bool ok = false;
        const double number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                                     : value.toDouble(&ok);
        if (!ok)
            return false;
        return Compare(node.op, number < node.number ? -1 : (number > node.number ? 1 : 0));
    }
    // TextOf gives a date column its normalised text, so dates compare as "yyyy-MM-dd".
    // QString::compare orders by code unit and with case, so "B" sorts before "a". A number column
    // against a quoted text compares decimal texts: 10 against '9' gives "10" < "9".
    const int order = TField::TextOf(types[node.field], value).compare(node.text);
    return Compare(node.op, order);
}
