#include "SecretBlanker.h"

#include <QList>
#include <QMutex>

#include <algorithm>

namespace {

constexpr char16_t escapeCharacter = 0x1B;
// The C1 controls that open a control sequence (CSI) or a control string (DCS, SOS, OSC, PM, APC),
// and the one that ends a string (ST).
constexpr char32_t controlSequenceIntroducer = 0x9B;
constexpr char32_t stringTerminator = 0x9C;

bool opensControlString(char32_t code)
{
    return code == 0x90 || code == 0x98 || code == 0x9D || code == 0x9E || code == 0x9F;
}

bool isInvisible(char32_t code)
{
    if (code < 0x20 || (code >= 0x7F && code < 0xA0))
        return true;
    switch (QChar::category(code)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// One character as matching sees it, at [begin, end) of the text: a JSON escape stands for the
// character it writes. `complete` is false for an escape that the end of the text cuts.
struct Unit {
    char32_t code = 0;
    qsizetype begin = 0;
    qsizetype end = 0;
    bool complete = true;
};

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

Unit unitAt(QStringView text, qsizetype at)
{
    const char16_t c = text[at].unicode();
    if (c != u'\\')
        return {c, at, at + 1, true};
    if (at + 1 >= text.size())
        return {c, at, at + 1, false};
    switch (text[at + 1].unicode()) {
    case u'"':
    case u'\\':
    case u'/':
        return {text[at + 1].unicode(), at, at + 2, true};
    case u'b':
        return {0x08, at, at + 2, true};
    case u'f':
        return {0x0C, at, at + 2, true};
    case u'n':
        return {0x0A, at, at + 2, true};
    case u'r':
        return {0x0D, at, at + 2, true};
    case u't':
        return {0x09, at, at + 2, true};
    case u'u': {
        char32_t code = 0;
        for (qsizetype k = at + 2; k < at + 6; ++k) {
            if (k >= text.size())
                return {c, at, at + 1, false};
            const int digit = hexDigitValue(text[k]);
            if (digit < 0)
                return {c, at, at + 1, true};
            code = code * 16 + char32_t(digit);
        }
        return {code, at, at + 6, true};
    }
    default:
        return {c, at, at + 1, true};
    }
}

constexpr qsizetype openSequence = -1;

// Where a control string (an OSC title, say) that starts at `at` ends: after its BEL or string
// terminator. `unterminatedFrom` remembers that no terminator follows a place, so that a text
// full of openers is not searched to its end again for each one.
qsizetype controlStringEnd(QStringView text, qsizetype at, qsizetype &unterminatedFrom)
{
    const qsizetype start = at;
    if (at >= unterminatedFrom)
        return openSequence;
    while (at < text.size()) {
        const Unit unit = unitAt(text, at);
        if (!unit.complete)
            return openSequence;
        if (unit.code == 0x07 || unit.code == stringTerminator)
            return unit.end;
        if (unit.code == escapeCharacter && unit.end < text.size()) {
            const Unit next = unitAt(text, unit.end);
            if (next.complete && next.code == u'\\')
                return next.end;
        }
        at = unit.end;
    }
    unterminatedFrom = std::min(unterminatedFrom, start);
    return openSequence;
}

// Where a control sequence (colours, cursor moves) whose parameters start at `at` ends: after
// its final character. A character that cannot belong to it ends it early.
qsizetype controlSequenceEnd(QStringView text, qsizetype at)
{
    while (at < text.size()) {
        const Unit unit = unitAt(text, at);
        if (!unit.complete)
            return openSequence;
        if (unit.code >= 0x40 && unit.code <= 0x7E)
            return unit.end;
        if (unit.code < 0x20 || unit.code > 0x3F)
            return at;
        at = unit.end;
    }
    return openSequence;
}

// Where the escape sequence that `introducer` (ESC or a C1 control) opens ends; openSequence
// when the text ends first.
qsizetype escapeSequenceEnd(QStringView text, const Unit &introducer, qsizetype &unterminatedFrom)
{
    if (introducer.code == controlSequenceIntroducer)
        return controlSequenceEnd(text, introducer.end);
    if (opensControlString(introducer.code))
        return controlStringEnd(text, introducer.end, unterminatedFrom);
    if (introducer.code != escapeCharacter)
        return introducer.end; // another C1 control: one character
    qsizetype at = introducer.end;
    while (at < text.size()) {
        const Unit next = unitAt(text, at);
        if (!next.complete)
            return openSequence;
        switch (next.code) {
        case u'[':
            return controlSequenceEnd(text, next.end);
        case u']':
        case u'P':
        case u'X':
        case u'^':
        case u'_':
            return controlStringEnd(text, next.end, unterminatedFrom);
        default:
            break;
        }
        // ESC, intermediate characters, then one final character.
        if (next.code >= 0x20 && next.code <= 0x2F) {
            at = next.end;
            continue;
        }
        return next.code >= 0x30 && next.code <= 0x7E ? next.end : at;
    }
    return openSequence;
}

bool opensEscapeSequence(char32_t code)
{
    return code == escapeCharacter || (code >= 0x80 && code < 0xA0);
}

constexpr quint64 hashBase = 1000003u;
constexpr quint64 hashMixer = 0x9E3779B97F4A7C15ull;

quint64 windowHash(const char16_t *window, qsizetype length)
{
    quint64 hash = 0;
    for (qsizetype k = 0; k < length; ++k)
        hash = hash * hashBase + window[k];
    return hash * hashMixer;
}

QMutex rememberedLock;
QList<SecretBlanker> &rememberedBlankers()
{
    static QList<SecretBlanker> blankers;
    return blankers;
}

} // namespace

// The latest visible characters of the current line, where each begins, and the hash of the
// last `length` of them, kept as they come (windowHash of them, once there are that many).
class SecretBlanker::VisibleWindow {
public:
    explicit VisibleWindow(qsizetype length) : m_length(length)
    {
        for (qsizetype k = 1; k < length; ++k)
            m_leadingPower *= hashBase;
    }

    void clear()
    {
        m_count = 0;
        m_hash = 0;
    }

    void push(char16_t character, qsizetype begin)
    {
        if (m_count >= m_length)
            m_hash -= m_characters[m_next] * m_leadingPower;
        m_hash = m_hash * hashBase + character;
        m_characters[m_next] = character;
        m_begins[m_next] = begin;
        if (++m_next == m_length)
            m_next = 0;
        ++m_count;
    }

    bool isFull() const { return m_count >= m_length; }
    qsizetype count() const { return m_count; }
    quint64 hash() const { return m_hash * hashMixer; }

    // Where the oldest of the last `count` characters begins (count <= length, <= count()).
    qsizetype beginOfLast(qsizetype count) const { return m_begins[slotOfLast(count)]; }

    // The last `count` characters, oldest first.
    void copyLast(qsizetype count, char16_t *out) const
    {
        for (qsizetype k = 0, slot = slotOfLast(count); k < count; ++k) {
            out[k] = m_characters[slot];
            if (++slot == m_length)
                slot = 0;
        }
    }

private:
    qsizetype slotOfLast(qsizetype count) const { return (m_next - count + m_length) % m_length; }

    qsizetype m_length;
    quint64 m_leadingPower = 1;   // hashBase to the power length - 1
    std::array<char16_t, minimumRun> m_characters{};
    std::array<qsizetype, minimumRun> m_begins{};
    qsizetype m_next = 0;
    qsizetype m_count = 0;
    quint64 m_hash = 0;
};

SecretBlanker::SecretBlanker(const QString &secret) : m_secret(secret)
{
    m_windowLength = std::min(minimumRun, m_secret.size());
    if (m_windowLength == 0)
        return;
    const auto *key = reinterpret_cast<const char16_t *>(m_secret.utf16());
    for (qsizetype start = 0; start + m_windowLength <= m_secret.size(); ++start) {
        const quint64 hash = windowHash(key + start, m_windowLength);
        m_windowHashes.push_back(hash);
        m_hashFilter[hash >> 58] |= quint64(1) << ((hash >> 52) & 63);
    }
    std::sort(m_windowHashes.begin(), m_windowHashes.end());
}

QString SecretBlanker::replacement()
{
    return QStringLiteral("[API key removed]");
}

bool SecretBlanker::isPieceOfSecret(const VisibleWindow &window) const
{
    const quint64 hash = window.hash();
    if (!(m_hashFilter[hash >> 58] & (quint64(1) << ((hash >> 52) & 63))))
        return false;
    if (!std::binary_search(m_windowHashes.begin(), m_windowHashes.end(), hash))
        return false;
    std::array<char16_t, minimumRun> characters{};
    window.copyLast(m_windowLength, characters.data());
    const QStringView piece(characters.data(), m_windowLength);
    return m_windowLength < minimumRun ? piece == m_secret : QStringView(m_secret).contains(piece);
}

SecretBlanker::Scan SecretBlanker::scan(QStringView text, bool holdOpenEscapes, Escapes escapes) const
{
    Scan result;
    result.settledEnd = text.size();
    if (m_windowLength == 0)
        return result;
    VisibleWindow window(m_windowLength);
    const auto markRunEndingAt = [&](qsizetype end) {
        const Span span{window.beginOfLast(m_windowLength), end};
        if (!result.runs.empty() && span.begin < result.runs.back().end)
            result.runs.back().end = span.end;
        else
            result.runs.push_back(span);
    };
    qsizetype unterminatedFrom = text.size() + 1;
    qsizetype at = 0;
    const char16_t *characters = reinterpret_cast<const char16_t *>(text.utf16());
    while (at < text.size()) {
        const char16_t c = characters[at];
        if (c >= 0x20 && c < 0x7F && c != u'\\') {
            // Printable ASCII, most of any text: visible, and no escape.
            window.push(c, at);
            ++at;
            if (window.isFull() && isPieceOfSecret(window))
                markRunEndingAt(at);
            continue;
        }
        const Unit unit = unitAt(text, at);
        if (!unit.complete) {
            result.settledEnd = unit.begin;
            break;
        }
        if (opensEscapeSequence(unit.code)) {
            result.sawEscape = true;
            if (escapes == Escapes::Interpreted) {
                const qsizetype end = escapeSequenceEnd(text, unit, unterminatedFrom);
                if (end == openSequence && holdOpenEscapes && text.size() - unit.begin <= longestHeldEscape) {
                    result.settledEnd = unit.begin;
                    break;
                }
                at = end == openSequence ? unit.end : end;
                continue;
            }
        }
        at = unit.end;
        if (unit.code == u'\n') {
            window.clear();
            continue;
        }
        if (isInvisible(unit.code))
            continue;
        window.push(char16_t(unit.code), unit.begin); // a code unit, or a JSON escape of one
        if (window.isFull() && isPieceOfSecret(window))
            markRunEndingAt(unit.end);
    }
    if (!holdOpenEscapes)
        return result;
    // A later piece can only complete a run with the last characters of the current line, and
    // only with as many of them as are a piece of the key.
    std::array<char16_t, minimumRun> last{};
    for (qsizetype open = std::min(window.count(), m_windowLength - 1); open > 0; --open) {
        window.copyLast(open, last.data());
        if (QStringView(m_secret).contains(QStringView(last.data(), open))) {
            result.settledEnd = std::min(result.settledEnd, window.beginOfLast(open));
            break;
        }
    }
    for (auto run = result.runs.rbegin(); run != result.runs.rend() && run->end > result.settledEnd; ++run)
        result.settledEnd = std::min(result.settledEnd, run->begin);
    return result;
}

SecretBlanker::Scan SecretBlanker::scanBothWays(QStringView text, bool holdOpenEscapes) const
{
    Scan result = scan(text, holdOpenEscapes, Escapes::Interpreted);
    if (!result.sawEscape)
        return result; // read character by character, the text is the same
    const Scan plain = scan(text, holdOpenEscapes, Escapes::CharacterByCharacter);
    if (!plain.runs.empty()) {
        result.runs.insert(result.runs.end(), plain.runs.begin(), plain.runs.end());
        std::sort(result.runs.begin(), result.runs.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
        std::vector<Span> merged;
        for (const Span &run : result.runs) {
            if (!merged.empty() && run.begin < merged.back().end)
                merged.back().end = std::max(merged.back().end, run.end);
            else
                merged.push_back(run);
        }
        result.runs = std::move(merged);
    }
    result.settledEnd = std::min(result.settledEnd, plain.settledEnd);
    for (auto run = result.runs.rbegin(); run != result.runs.rend() && run->end > result.settledEnd; ++run)
        result.settledEnd = std::min(result.settledEnd, run->begin);
    return result;
}

QString SecretBlanker::withRunsReplaced(QStringView text, const std::vector<Span> &runs, qsizetype end)
{
    if (runs.empty() || runs.front().begin >= end)
        return text.first(end).toString();
    QString result;
    result.reserve(end);
    qsizetype from = 0;
    for (const Span &run : runs) {
        if (run.end > end)
            break;
        result += text.sliced(from, run.begin - from);
        result += replacement();
        from = run.end;
    }
    result += text.sliced(from, end - from);
    return result;
}

QString SecretBlanker::blanked(QStringView text) const
{
    const Scan found = scanBothWays(text, false);
    return withRunsReplaced(text, found.runs, text.size());
}

QString SecretBlanker::blankedStreamPart(QString &held, QStringView piece) const
{
    const QString text = held + piece.toString();
    if (m_windowLength == 0) {
        held.clear();
        return text;
    }
    const Scan found = scanBothWays(text, true);
    held = text.sliced(found.settledEnd);
    return withRunsReplaced(text, found.runs, found.settledEnd);
}

void SecretBlanker::remember(const QString &secret)
{
    if (secret.isEmpty())
        return;
    const QMutexLocker lock(&rememberedLock);
    QList<SecretBlanker> &blankers = rememberedBlankers();
    for (const SecretBlanker &blanker : blankers) {
        if (blanker.secret() == secret)
            return;
    }
    blankers.append(SecretBlanker(secret));
}

QString SecretBlanker::blankedWithRemembered(QStringView text)
{
    const QMutexLocker lock(&rememberedLock);
    QString result = text.toString();
    for (const SecretBlanker &blanker : rememberedBlankers())
        result = blanker.blanked(result);
    return result;
}

QList<SecretBlanker> SecretBlanker::remembered()
{
    const QMutexLocker lock(&rememberedLock);
    return rememberedBlankers();
}

void SecretBlanker::forgetRemembered()
{
    const QMutexLocker lock(&rememberedLock);
    rememberedBlankers().clear();
}
