/*
 * Turns a filter or sort string into SQL text, for a filter together with a list of bound values.
 * The Lexer cuts a filter into tokens on demand and the recursive-descent Parser reads them with
 * one token of lookahead, each level building an SqlFragment from the fragments of the level
 * below. The text and the binds grow in the same order, so the n-th placeholder meets the n-th
 * value. A failed step returns false up the whole chain, and its message is handed to the caller.
 * A sort string is simply split at commas and checked field by field.
 */
#include "accounts/query.h"

#include <QStringList>

namespace tessalor::accounts {

QString quoted(const QString &column) { return QLatin1Char('"') + column + QLatin1Char('"'); }

namespace {

enum class Tok { end, name, string, number, lparen, rparen, andOp, orOp, op };

struct Token {
    Tok type = Tok::end;
    QString text; // name, op, string contents or number text
};

// Keeps a reference to the string, which must outlive the lexer. The position only moves forward,
// so a filter is read once.
class Lexer {
public:
    explicit Lexer(const QString &s) : m_s(s) {}

    // False with a message on a character that cannot start a token.
    bool next(Token &out, QString &error)
    {
        while (m_pos < m_s.size() && m_s[m_pos].isSpace())
            ++m_pos;
        // Clears what the previous token left. At the end of input this stays Tok::end and the
        // call still succeeds, so the parser, not the lexer, decides whether the end came too
        // early.
        out = Token{};
        if (m_pos >= m_s.size())
            return true;
        const QChar c = m_s[m_pos];
        // A null character at the end of input fails the two-character tests below without reading
        // past the string.
        const QChar d = m_pos + 1 < m_s.size() ? m_s[m_pos + 1] : QChar();
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            out.type = c == QLatin1Char('(') ? Tok::lparen : Tok::rparen;
            ++m_pos;
            return true;
        }
        if (c == QLatin1Char('&') && d == QLatin1Char('&')) {
            out.type = Tok::andOp;
            m_pos += 2;
            return true;
        }
        if (c == QLatin1Char('|') && d == QLatin1Char('|')) {
            out.type = Tok::orOp;
            m_pos += 2;
            return true;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            return string(c, out, error);
        // A minus belongs to a number only when a digit follows: kills>-5 gives a name, the op >
        // and the number -5. A lone minus falls through to the error.
        if (c.isDigit() || (c == QLatin1Char('-') && d.isDigit()))
            return number(out);
        if (c.isLetter() || c == QLatin1Char('_'))
            return name(out);
        // Longer operators come first. With > ahead of >=, the text >=5 would split into > and =,
        // and the = would be refused where a value is due.
        static const QStringList ops = {QStringLiteral(">="), QStringLiteral("<="),
                                        QStringLiteral("!="), QStringLiteral("!~"),
                                        QStringLiteral("="),  QStringLiteral(">"),
                                        QStringLiteral("<"),  QStringLiteral("~")};
        for (const QString &op : ops) {
            if (QStringView(m_s).mid(m_pos).startsWith(op)) {
                out.type = Tok::op;
                out.text = op;
                m_pos += op.size();
                return true;
            }
        }
        error = QStringLiteral("The filter has a character it does not understand.");
        return false;
    }

private:
    // Reads up to the same kind of quote that opened the text, so the other kind is an ordinary
    // character inside it. A backslash as the very last character is kept, and the text then
    // counts as not closed.
    bool string(QChar quote, Token &out, QString &error)
    {
        ++m_pos;
        QString value;
        while (m_pos < m_s.size()) {
            const QChar c = m_s[m_pos++];
            if (c == quote) {
                out.type = Tok::string;
                out.text = value;
                return true;
            }
            if (c == QLatin1Char('\\') && m_pos < m_s.size())
                value.append(m_s[m_pos++]); // \" \' \\ and any other escaped character as itself
            else
                value.append(c);
        }
        error = QStringLiteral("The filter has a text that is not closed.");
        return false;
    }

    // next() has checked the first character, so it is taken unseen, be it a digit or a minus.
    // Dots are not counted here: 1.2.3 becomes one token, which takeValue() refuses.
    bool number(Token &out)
    {
        const qsizetype start = m_pos;
        ++m_pos;
        while (m_pos < m_s.size() && (m_s[m_pos].isDigit() || m_s[m_pos] == QLatin1Char('.')))
            ++m_pos;
        out.type = Tok::number;
        out.text = m_s.mid(start, m_pos - start);
        return true;
    }

    bool name(Token &out)
    {
        const qsizetype start = m_pos;
        while (m_pos < m_s.size() &&
               (m_s[m_pos].isLetterOrNumber() || m_s[m_pos] == QLatin1Char('_') ||
                m_s[m_pos] == QLatin1Char('.')))
            ++m_pos;
        out.type = Tok::name;
        out.text = m_s.mid(start, m_pos - start);
        return true;
    }

    const QString &m_s;
    qsizetype m_pos = 0;
};

struct Value {
    enum Kind { text, number, boolean } kind = text;
    QVariant value;
};

// Each parse method starts with m_tok on the first token of its part and, on success, leaves it on
// the first token after it. A parser serves one filter, since the lexer position and m_terms are
// not reset.
class Parser {
public:
    Parser(const QString &filter, const Collection &c, SqlDialect dialect, const QString &caller)
        : m_lexer(filter), m_collection(c), m_dialect(dialect), m_caller(caller)
    {
    }

    std::optional<SqlFragment> parse(QString &error)
    {
        if (!advance())
            return fail(error);
        SqlFragment out;
        if (!parseOr(out, 0))
            return fail(error);
        // Without this check, a=1 b=2 would compile as a=1 alone and the rest would be dropped
        // unnoticed. A stray closing bracket ends here too.
        if (m_tok.type != Tok::end) {
            m_error = QStringLiteral("The filter has something extra at its end.");
            return fail(error);
        }
        return out;
    }

private:
    std::optional<SqlFragment> fail(QString &error)
    {
        error = m_error.isEmpty() ? QStringLiteral("The filter could not be read.") : m_error;
        return std::nullopt;
    }

    bool advance() { return m_lexer.next(m_tok, m_error); }

    // Takes its operands from parseAnd(), which makes && bind tighter: a || b && c becomes (a OR
    // (b AND c)).
    bool parseOr(SqlFragment &out, int depth)
    {
        if (!parseAnd(out, depth))
            return false;
        while (m_tok.type == Tok::orOp) {
            if (!advance())
                return false;
            SqlFragment rhs;
            if (!parseAnd(rhs, depth))
                return false;
            out.sql = QLatin1Char('(') + out.sql + QStringLiteral(" OR ") + rhs.sql +
                      QLatin1Char(')');
            out.binds += rhs.binds;
        }
        return true;
    }

    // Chains nest to the left, so a && b && c becomes ((a AND b) AND c). The brackets keep this
    // grouping when the result is placed inside a larger condition.
    bool parseAnd(SqlFragment &out, int depth)
    {
        if (!parsePrimary(out, depth))
            return false;
        while (m_tok.type == Tok::andOp) {
            if (!advance())
                return false;
            SqlFragment rhs;
            if (!parsePrimary(rhs, depth))
                return false;
            out.sql = QLatin1Char('(') + out.sql + QStringLiteral(" AND ") + rhs.sql +
                      QLatin1Char(')');
            out.binds += rhs.binds;
        }
        return true;
    }

    bool parsePrimary(SqlFragment &out, int depth)
    {
        if (m_tok.type == Tok::lparen) {
            // depth starts at 0, so the sixteenth nested bracket still passes and the seventeenth
            // is refused. This bounds the recursion through parseOr().
            if (depth + 1 > kMaxFilterDepth) {
                m_error = QStringLiteral("The filter nests too deeply.");
                return false;
            }
            if (!advance() || !parseOr(out, depth + 1))
                return false;
            if (m_tok.type != Tok::rparen) {
                m_error = QStringLiteral("The filter has a bracket that is not closed.");
                return false;
            }
            return advance();
        }
        return parseComparison(out);
    }

    bool parseComparison(SqlFragment &out)
    {
        if (++m_terms > kMaxFilterTerms) {
            m_error = QStringLiteral("The filter has too many conditions.");
            return false;
        }
        if (m_tok.type != Tok::name) {
            m_error = QStringLiteral("The filter should name a field here.");
            return false;
        }
        const Field *field = m_collection.field(m_tok.text);
        if (!field) {
            m_error = QStringLiteral("The filter names a field that does not exist.");
            return false;
        }
        if (!advance())
            return false;
        if (m_tok.type != Tok::op) {
            m_error = QStringLiteral("The filter should compare the field here.");
            return false;
        }
        // Copied because advance() overwrites m_tok.
        const QString op = m_tok.text;
        if (!advance())
            return false;
        Value value;
        if (!takeValue(value))
            return false;
        if (!condition(*field, op, value, out))
            return false;
        // The owner test encloses the finished condition, so a negated one such as != or !~ does
        // not match other owners' records either. Its placeholder stands first in the text, hence
        // the prepend.
        if (field->ownerOnly) {
            out.sql = QStringLiteral("(%1 = ? AND %2)").arg(quoted(QStringLiteral("_owner")), out.sql);
            out.binds.prepend(m_caller);
        }
        return true;
    }

    // Knows nothing of the field; condition() compares the kinds. A bare name other than true or
    // false is refused, so a field cannot be compared with another field.
    bool takeValue(Value &value)
    {
        switch (m_tok.type) {
        case Tok::string:
            // A bound null text would be SQL NULL; "" must compare as the empty text.
            value = {Value::text, m_tok.text.isNull() ? QStringLiteral("") : m_tok.text};
            break;
        case Tok::number: {
            bool ok = false;
            // The dot picks double or 64-bit integer. An integer beyond the range, such as
            // 9223372036854775808, clears ok and is refused rather than wrapped.
            if (m_tok.text.contains(QLatin1Char('.'))) {
                const double d = m_tok.text.toDouble(&ok);
                value = {Value::number, d};
            } else {
                const qint64 n = m_tok.text.toLongLong(&ok);
                value = {Value::number, n};
            }
            if (!ok) {
                m_error = QStringLiteral("The filter has a number it cannot read.");
                return false;
            }
            break;
        }
        case Tok::name:
            if (m_tok.text == QLatin1String("true") || m_tok.text == QLatin1String("false")) {
                value = {Value::boolean, m_tok.text == QLatin1String("true")};
                break;
            }
            [[fallthrough]];
        default:
            m_error = QStringLiteral("The filter should give a value here.");
            return false;
        }
        return advance();
    }

    // Both functions give a position counted from 1, or 0 when nothing is found. Unlike LIKE, they
    // give % and _ in the value no special meaning.
    QString containsSql(const QString &haystack) const
    {
        return m_dialect == SqlDialect::sqlite
                   ? QStringLiteral("instr(%1, CAST(? AS TEXT)) > 0").arg(haystack)
                   : QStringLiteral("strpos(%1, CAST(? AS TEXT)) > 0").arg(haystack);
    }

    bool condition(const Field &field, const QString &op, const Value &value, SqlFragment &out)
    {
        const QString column = quoted(field.name);
        const bool negated = op == QLatin1String("!~");
        const bool contains = op == QLatin1String("~") || negated;
        const QString sqlOp = op == QLatin1String("!=") ? QStringLiteral("<>") : op;
        auto mismatch = [this] {
            m_error = QStringLiteral("The filter compares a field with a value of another kind.");
            return false;
        };
        switch (field.kind) {
        case FieldKind::list: {
            if (!contains || value.kind != Value::text)
                return mismatch();
            const QString id = value.value.toString();
            // An element never holds the separator, so such a value is in no list.
            if (id.isEmpty() || id.contains(QLatin1Char('|'))) {
                out.sql = negated ? QStringLiteral("1 = 1") : QStringLiteral("1 = 0");
                return true;
            }
            // The separators around the id make it match a whole element: |a1| is found in |a1|b2|
            // but not in |a12|.
            out.sql = (negated ? QStringLiteral("NOT ") : QString()) + containsSql(column);
            out.binds = {QLatin1Char('|') + id + QLatin1Char('|')};
            return true;
        }
        case FieldKind::text:
            if (value.kind != Value::text)
                return mismatch();
            if (contains) {
                out.sql = (negated ? QStringLiteral("NOT ") : QString()) +
                          containsSql(QStringLiteral("lower(%1)").arg(column));
                out.binds = {value.value.toString().toLower()};
                return true;
            }
            out.sql = QStringLiteral("%1 %2 CAST(? AS TEXT)").arg(column, sqlOp);
            out.binds = {value.value};
            return true;
        case FieldKind::number:
            if (value.kind != Value::number || contains)
                return mismatch();
            out.sql = QStringLiteral("%1 %2 ?").arg(column, sqlOp);
            out.binds = {value.value};
            return true;
        case FieldKind::boolean:
            if (value.kind != Value::boolean ||
                (op != QLatin1String("=") && op != QLatin1String("!=")))
                return mismatch();
            out.sql = QStringLiteral("%1 %2 ?").arg(column, sqlOp);
            out.binds = {value.value.toBool() ? 1 : 0};
            return true;
        }
        return mismatch();
    }

    Lexer m_lexer;
    const Collection &m_collection;
    SqlDialect m_dialect;
    QString m_caller;
    Token m_tok;
    QString m_error;
    int m_terms = 0;
};

} // namespace

std::optional<SqlFragment> compileFilter(const QString &filter, const Collection &collection,
                                         SqlDialect dialect, const QString &caller,
                                         QueryError *error)
{
    if (filter.size() > kMaxFilterLength) {
        if (error)
            error->message = QStringLiteral("The filter is too long.");
        return std::nullopt;
    }
    if (filter.trimmed().isEmpty())
        return SqlFragment{QStringLiteral("1 = 1"), {}};
    QString message;
    // The parser refers to filter and collection only during this expression; the fragment it
    // returns owns its text and binds.
    auto out = Parser(filter, collection, dialect, caller).parse(message);
    if (!out && error)
        error->message = message;
    return out;
}

// For example, -wins,kills gives "wins" DESC, "kills" ASC, "id" ASC. One unsuitable field refuses
// the whole sort; nothing is skipped but empty parts between commas.
std::optional<QString> compileSort(const QString &sort, const Collection &collection,
                                   QueryError *error)
{
    auto fail = [error](const char *message) -> std::optional<QString> {
        if (error)
            error->message = QString::fromUtf8(message);
        return std::nullopt;
    };
    if (sort.size() > 256)
        return fail("The sort order is too long.");
    QStringList terms;
    const QStringList parts = sort.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() > 8)
        return fail("The sort order names too many fields.");
    for (QString part : parts) {
        part = part.trimmed();
        bool descending = false;
        if (part.startsWith(QLatin1Char('-')) || part.startsWith(QLatin1Char('+'))) {
            descending = part.startsWith(QLatin1Char('-'));
            part.remove(0, 1);
        }
        const Field *field = collection.field(part);
        // Sorting by a hidden value would give it away through the order of the rows, so such a
        // field is refused for its owner as well.
        if (!field || field->kind == FieldKind::list || field->ownerOnly)
            return fail("The sort order names a field that cannot be sorted by.");
        terms << quoted(field->name) + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    }
    // Added whatever was asked for, so an empty sort gives "id" ASC alone.
    terms << quoted(QStringLiteral("id")) + QStringLiteral(" ASC");
    return terms.join(QStringLiteral(", "));
}

} // namespace tessalor::accounts
