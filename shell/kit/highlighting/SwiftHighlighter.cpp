/*
 * Scans Swift code once from left to right and lists its coloured parts as tokens with a kind, a
 * start and a length. The loop in run() calls step(), which looks at the characters at m_pos and
 * hands over to one scanner; that scanner moves m_pos past what it read and adds a token if the
 * text has a kind. Spaces, operators and plain variable names get none, so gaps between tokens are
 * normal. Every path through step() must advance m_pos, or the loop would not end.
 */
#include "SwiftHighlighter.h"

#include <QSet>

namespace {

const QSet<QString> &swiftKeywords()
{
    // Words such as `get`, `set` and `open` are in the set too, so they count as keywords wherever
    // they don't follow a dot, even as variable names.
    static const QSet<QString> keywords = {
        "associatedtype", "class", "deinit", "enum", "extension", "fileprivate", "func", "import",
        "init", "inout", "internal", "let", "open", "operator", "private", "protocol", "public",
        "rethrows", "static", "struct", "subscript", "typealias", "var", "break", "case",
        "continue", "default", "defer", "do", "else", "fallthrough", "for", "guard", "if", "in",
        "repeat", "return", "switch", "where", "while", "as", "catch", "false", "is", "nil",
        "super", "self", "Self", "throw", "throws", "true", "try", "await", "async", "some",
        "any", "actor", "mutating", "nonmutating", "override", "final", "lazy", "weak",
        "unowned", "convenience", "required", "dynamic", "optional", "indirect", "get", "set",
        "willSet", "didSet", "nonisolated", "consuming", "borrowing",
    };
    return keywords;
}

bool isIdentifierStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentifierPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

class Tokenizer {
public:
    explicit Tokenizer(const QString &code) : m_code(code) {}

    QList<SwiftToken> run()
    {
        while (m_pos < m_code.size())
            step();
        return m_tokens;
    }

private:
    // Past the end this gives a null character, which is neither letter nor digit, so look-ahead
    // and the word loops need no bounds check of their own.
    QChar at(qsizetype index) const { return index < m_code.size() ? m_code.at(index) : QChar(); }
    bool startsWith(const char *text) const { return QStringView(m_code).mid(m_pos).startsWith(QLatin1String(text)); }

    void add(SwiftTokenKind kind, qsizetype start, qsizetype end)
    {
        if (end > start)
            m_tokens.append(SwiftToken{kind, start, end - start});
    }

    void step()
    {
        const QChar c = at(m_pos);
        if (startsWith("//"))
            return lineComment();
        if (startsWith("/*"))
            return blockComment();
        // Three quotes must be tested before one, or the opening would be read as an empty string
        // followed by the start of another.
        if (startsWith("\"\"\""))
            return multiLineString();
        if (c == u'"')
            return string();
        // A `#` or `@` with no word after it matches nothing here and is skipped as a single
        // character.
        if (c == u'#' && isIdentifierStart(at(m_pos + 1)))
            return word(SwiftTokenKind::Preprocessing, m_pos + 1);
        if (c == u'@' && isIdentifierStart(at(m_pos + 1)))
            return word(SwiftTokenKind::Keyword, m_pos + 1);
        if (c.isDigit() && !isIdentifierPart(previous()))
            return number();
        if (isIdentifierStart(c))
            return identifier();
        if (c == u'`')
            return quotedIdentifier();
        ++m_pos;
    }

    QChar previous() const { return m_pos > 0 ? m_code.at(m_pos - 1) : QChar(); }

    void lineComment()
    {
        const qsizetype start = m_pos;
        qsizetype end = m_code.indexOf(u'\n', m_pos);
        m_pos = end < 0 ? m_code.size() : end;
        add(SwiftTokenKind::Comment, start, m_pos);
    }

    // Swift block comments nest.
    void blockComment()
    {
        const qsizetype start = m_pos;
        int depth = 0;
        while (m_pos < m_code.size()) {
            if (startsWith("/*")) {
                ++depth;
                m_pos += 2;
            } else if (startsWith("*/")) {
                m_pos += 2;
                if (--depth == 0)
                    break;
            } else {
                ++m_pos;
            }
        }
        add(SwiftTokenKind::Comment, start, m_pos);
    }

    void multiLineString()
    {
        const qsizetype start = m_pos;
        // The search starts behind the opening quotes so that they can't match as the closing
        // ones. Without a close, the rest of the code is one string.
        const qsizetype close = m_code.indexOf(QLatin1String("\"\"\""), m_pos + 3);
        m_pos = close < 0 ? m_code.size() : close + 3;
        add(SwiftTokenKind::String, start, m_pos);
    }

    // A one-line string literal with backslash escapes; an unterminated one ends at the line end.
    void string()
    {
        const qsizetype start = m_pos++;
        while (m_pos < m_code.size()) {
            const QChar c = m_code.at(m_pos);
            if (c == u'\\') {
                // Skipping the escaped character as well keeps `\"` from closing the string. A
                // backslash at the very end moves m_pos one past the code, which the qMin after
                // the loop takes back.
                m_pos += 2;
                continue;
            }
            if (c == u'\n')
                break;
            // The closing quote is stepped over before it is tested and so belongs to the token; a
            // line break is tested first and stays outside.
            ++m_pos;
            if (c == u'"')
                break;
        }
        m_pos = qMin(m_pos, m_code.size());
        add(SwiftTokenKind::String, start, m_pos);
    }

    // A marker character followed by a word, coloured as one token.
    void word(SwiftTokenKind kind, qsizetype wordStart)
    {
        const qsizetype start = m_pos;
        m_pos = wordStart;
        while (isIdentifierPart(at(m_pos)))
            ++m_pos;
        add(kind, start, m_pos);
    }

    void number()
    {
        const qsizetype start = m_pos;
        if (startsWith("0x") || startsWith("0b") || startsWith("0o"))
            m_pos += 2;
        while (m_pos < m_code.size()) {
            const QChar c = m_code.at(m_pos);
            // A dot counts only with a digit behind it, so `0...5` gives the numbers 0 and 5,
            // while `1.5` stays one token.
            const bool fraction = c == u'.' && at(m_pos + 1).isDigit();
            // The exponent is recognised together with its sign, because the sign alone would end
            // the number: in `1.5e-3` the step of two takes `e-` and the loop goes on with 3.
            const bool exponent = (c == u'e' || c == u'E') && (at(m_pos + 1).isDigit()
                                  || ((at(m_pos + 1) == u'-' || at(m_pos + 1) == u'+') && at(m_pos + 2).isDigit()));
            if (exponent)
                m_pos += 2;
            else if (c.isLetterOrNumber() || c == u'_' || fraction)
                ++m_pos;
            else
                break;
        }
        add(SwiftTokenKind::Number, start, m_pos);
    }

    void quotedIdentifier()
    {
        const qsizetype close = m_code.indexOf(u'`', m_pos + 1);
        const qsizetype newline = m_code.indexOf(u'\n', m_pos + 1);
        // A backtick without a partner on the same line is passed over alone, so it can't swallow
        // the lines below. A complete pair is skipped without a token, which keeps a quoted
        // `class` from being coloured as a keyword.
        if (close < 0 || (newline >= 0 && newline < close)) {
            ++m_pos;
            return;
        }
        m_pos = close + 1;
    }

    // The first character after the identifier ending at `end` that is not a space.
    QChar nextNonSpace(qsizetype end) const
    {
        // Only spaces are skipped, so a brace on the next line does not make a member a call.
        while (end < m_code.size() && m_code.at(end) == u' ')
            ++end;
        return at(end);
    }

    void identifier()
    {
        const qsizetype start = m_pos;
        while (isIdentifierPart(at(m_pos)))
            ++m_pos;
        const QString name = m_code.mid(start, m_pos - start);
        const QChar before = start > 0 ? m_code.at(start - 1) : QChar();
        const bool afterDot = before == u'.';
        const bool followedByCall = at(m_pos) == u'(';

        // The dot is checked before the keywords, so `.default` is a member here and not a
        // keyword.
        if (afterDot) {
            // `items.map { ... }` calls with a trailing closure.
            if (followedByCall || nextNonSpace(m_pos) == u'{')
                return add(SwiftTokenKind::Call, start, m_pos);
            // `value.member` reads a property; a lone `.member` names an implicit member.
            const QChar owner = start > 1 ? m_code.at(start - 2) : QChar();
            // The character before the dot decides: in `list[0].count` it is `]`, so `count` is a
            // property, while in `= .red` it is a space, so `red` is an implicit member.
            const bool hasOwner = isIdentifierPart(owner) || owner == u')' || owner == u']'
                                  || owner == u'?' || owner == u'!' || owner == u'"';
            return add(hasOwner ? SwiftTokenKind::Property : SwiftTokenKind::DotAccess, start, m_pos);
        }
        if (swiftKeywords().contains(name))
            return add(SwiftTokenKind::Keyword, start, m_pos);
        // Upper case is tested before the parenthesis, so `Text(` is a type and `print(` a call. A
        // lower-case name that is neither keyword nor call gets no token.
        if (name.at(0).isUpper())
            return add(SwiftTokenKind::Type, start, m_pos);
        if (followedByCall)
            return add(SwiftTokenKind::Call, start, m_pos);
    }

    // A reference, not a copy: the code must outlive the tokenizer, as it does in tokenize(),
    // where the tokenizer is a temporary.
    const QString &m_code;
    qsizetype m_pos = 0;
    QList<SwiftToken> m_tokens;
};

} // namespace

QList<SwiftToken> SwiftHighlighter::tokenize(const QString &code)
{
    return Tokenizer(code).run();
}
