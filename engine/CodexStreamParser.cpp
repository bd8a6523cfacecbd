#include "CodexStreamParser.h"

#include "Diagnostics.h"
#include "TranscriptLines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using TranscriptLines::isLineBreak;

// How many bytes at the end of `bytes` are the start of a UTF-8 sequence that is not complete
// yet (0 to 3).
qsizetype incompleteSequenceLength(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= qMin<qsizetype>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;  // continuation byte: look further back for the lead byte
        const qsizetype needed = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

QStringView withoutTransportTag(QStringView line)
{
    static const QString outputTag = QStringLiteral("[codex:out] ");
    static const QString runnerTag = QStringLiteral("[codex] ");
    if (line.startsWith(outputTag))
        return line.sliced(outputTag.size());
    if (line.startsWith(runnerTag))
        return line.sliced(runnerTag.size());
    return line;
}

} // namespace

CodexStreamParser::CodexStreamParser(const QString &runId)
    : m_runId(runId)
{
    Diagnostics::print(QStringLiteral("🎯 CodexStreamParser: Created for run ") + runId);
}

QString CodexStreamParser::commandEventKey(const CodexEvent &event)
{
    const QString none = QStringLiteral("none");
    return event.id.value_or(none) + QLatin1Char(':') + CodexEventTypes::rawValue(event.type)
        + QLatin1Char(':') + event.commandId.value_or(none);
}

QList<CodexEvent> CodexStreamParser::parse(const QString &text)
{
    QList<CodexEvent> events;
    parse(text, [&events](CodexEvent &&event) { events.append(std::move(event)); });
    return events;
}

void CodexStreamParser::parse(const QString &text, const std::function<void(CodexEvent &&)> &onEvent)
{
    const QStringView view(text);
    if (Diagnostics::isEnabled()) {
        qsizetype lineCount = 0;
        for (qsizetype at = TranscriptLines::indexOfLineBreak(view); at >= 0; at = TranscriptLines::indexOfLineBreak(view, at + 1))
            ++lineCount;
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Processing %1 lines").arg(lineCount));
    }

    qsizetype eventCount = 0;
    qsizetype lineNumber = 0;
    qsizetype lineStart = 0;
    for (;;) {
        // Text before `unreadFrom` is read already (see `readAheadInValue`).
        const qsizetype unreadFrom = m_isSkippingLine ? lineStart : readAheadInValue(view, lineStart);
        const qsizetype lineEnd = TranscriptLines::indexOfLineBreak(view, unreadFrom);
        if (lineEnd < 0) {
            if (!m_isSkippingLine)
                feed(view.sliced(unreadFrom));
            break;
        }
        const QStringView unread = view.sliced(unreadFrom, lineEnd - unreadFrom);
        lineStart = lineEnd + 1;
        if (m_isSkippingLine) {
            m_isSkippingLine = false;
        } else if (m_pendingLine.isEmpty() && unread.size() <= longestWholeLine) {
            // The common case: a whole line of ordinary size, read once where it stands.
            if (handleLine(unread, lineNumber++, onEvent, LineSource::whole))
                ++eventCount;
        } else {
            feed(unread);
            finishLine(lineNumber++, onEvent, eventCount);
        }
    }

    if (Diagnostics::isEnabled())
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Returning %1 events").arg(eventCount));
}

void CodexStreamParser::discardUnfinishedLine()
{
    m_pendingLine = QString();
    m_isSkippingLine = false;
    m_line = LineState();
    m_aggregated = AggregatedOutput();
    m_divertedRun.resize(0);
}

void CodexStreamParser::skip(QStringView text)
{
    if (text.isEmpty())
        return;
    discardUnfinishedLine();
    m_isSkippingLine = !isLineBreak(text.back());
}

namespace {

bool isStructural(char16_t c)
{
    return c == u'"' || c == u'{' || c == u'}' || c == u'[' || c == u']' || c == u',' || c == u':';
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

constexpr qsizetype longestKeyOfInterest = 32;

// The end of the run of plain string characters from `from`: the first quote or backslash;
// `size` when there is none. Lines cut between reads run to kilobytes, so eight characters are
// compared at a time.
qsizetype endOfStringRun(const QChar *text, qsizetype from, qsizetype size)
{
    const auto *data = reinterpret_cast<const char16_t *>(text);
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16(u'"');
    const __m128i backslash = _mm_set1_epi16(u'\\');
    for (; i + 8 <= size; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chars, quote), _mm_cmpeq_epi16(chars, backslash)));
        if (mask != 0)
            return i + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; i < size; ++i) {
        const char16_t c = data[i];
        if (c == u'"' || c == u'\\')
            return i;
    }
    return size;
}

// The character a two-character escape stands for, or 0 for `\u` and escapes JSON does not
// allow (those take the careful path).
constexpr char16_t simpleEscapeValue(char16_t c)
{
    switch (c) {
    case u'"': return u'"';
    case u'\\': return u'\\';
    case u'/': return u'/';
    case u'b': return u'\b';
    case u'f': return u'\f';
    case u'n': return u'\n';
    case u'r': return u'\r';
    case u't': return u'\t';
    default: return 0;
    }
}

// Reads a string value from `from` over plain characters and two-character escapes, writing
// their decoded text to `out` when it is given (room for `size - from` characters). Stops at
// the first quote, raw control character, `\u` or other escape, or a backslash that ends the
// piece: the position returned, with the number of characters written in `written`. Output
// values run to megabytes with an escaped line feed every few dozen characters, so this loop
// reads and copies eight characters at a time and steps over such escapes in place.
qsizetype readPlainString(const char16_t *data, qsizetype from, qsizetype size, char16_t *out, qsizetype &written)
{
    qsizetype i = from;
    qsizetype w = 0;
    for (;;) {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi16(u'"');
        const __m128i backslash = _mm_set1_epi16(u'\\');
        const __m128i lastControl = _mm_set1_epi16(0x1F);
        const __m128i zero = _mm_setzero_si128();
        for (; i + 8 <= size; i += 8) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            if (out)  // `out` has room for the whole block: w + 8 <= i - from + 8 <= size - from
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + w), chars);
            const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chars, quote), _mm_cmpeq_epi16(chars, backslash)),
                                              _mm_cmpeq_epi16(_mm_subs_epu16(chars, lastControl), zero));
            const int mask = _mm_movemask_epi8(ends);
            if (mask != 0) {
                const qsizetype run = __builtin_ctz(unsigned(mask)) / 2;
                i += run;
                w += run;
                break;
            }
            w += 8;
        }
#endif
        for (; i < size; ++i) {
            const char16_t c = data[i];
            if (c == u'"' || c == u'\\' || c < 0x20)
                break;
            if (out)
                out[w] = c;
            ++w;
        }
        if (i + 1 >= size || data[i] != u'\\')
            break;
        const char16_t decoded = simpleEscapeValue(data[i + 1]);
        if (decoded == 0)
            break;
        if (out)
            out[w] = decoded;
        ++w;
        i += 2;
    }
    written = w;
    return i;
}

} // namespace

// Copies a piece of the current line (no line break in it) to the pending line, following the
// JSON structure just far enough to know which member's string value is being read.
void CodexStreamParser::feed(QStringView piece)
{
    LineState &line = m_line;
    qsizetype i = 0;
    const qsizetype n = piece.size();
    while (i < n) {
        if (line.isInString) {
            if (line.divert != LineState::Divert::none) {
                i = feedDivertedString(piece, i);
                continue;
            }
            if (line.afterBackslash) {
                m_pendingLine.append(piece[i]);
                line.isPlainKey = false;
                line.afterBackslash = false;
                ++i;
                continue;
            }
            const qsizetype j = endOfStringRun(piece.data(), i, n);
            m_pendingLine.append(piece.sliced(i, j - i));
            if (line.isKey && line.key.size() <= longestKeyOfInterest)
                line.key.append(piece.sliced(i, qMin(j - i, longestKeyOfInterest + 1)));
            i = j;
            if (i == n)
                break;
            m_pendingLine.append(piece[i]);
            ++i;
            if (piece[i - 1] == u'\\') {
                line.afterBackslash = true;
                continue;
            }
            line.isInString = false;
            const qsizetype depth = line.containerIsObject.size();
            if (line.isKey && depth <= 2)
                line.memberKeys[depth] = line.isPlainKey ? line.key : QString();
            continue;
        }

        qsizetype j = i;
        while (j < n && !isStructural(piece[j].unicode()))
            ++j;
        m_pendingLine.append(piece.sliced(i, j - i));
        i = j;
        if (i == n)
            break;
        const char16_t c = piece[i].unicode();
        m_pendingLine.append(piece[i]);
        ++i;
        switch (c) {
        case u'{':
        case u'[':
            line.containerIsObject.append(c == u'{');
            line.expectsKey = c == u'{';
            if (line.containerIsObject.size() <= 2)
                line.memberKeys[line.containerIsObject.size()].clear();
            break;
        case u'}':
        case u']':
            if (!line.containerIsObject.isEmpty())
                line.containerIsObject.removeLast();
            line.expectsKey = false;
            break;
        case u',':
            line.expectsKey = !line.containerIsObject.isEmpty() && line.containerIsObject.last();
            break;
        case u':':
            line.expectsKey = false;
            break;
        case u'"': {
            line.isInString = true;
            line.isKey = line.expectsKey;
            line.isPlainKey = true;
            line.key.clear();
            const auto &containers = line.containerIsObject;
            if (!line.isKey && containers.size() == 2 && containers[0] && containers[1]
                && line.memberKeys[1] == QLatin1StringView("msg")) {
                const QString &member = line.memberKeys[2];
                if (member == QLatin1StringView("aggregated_output"))
                    startDivert(LineState::Divert::aggregated);
                else if (member == QLatin1StringView("stdout") || member == QLatin1StringView("stderr")
                         || member == QLatin1StringView("formatted_output"))
                    startDivert(LineState::Divert::drop);
            }
            break;
        }
        }
    }
}

void CodexStreamParser::startDivert(LineState::Divert divert)
{
    m_line.divert = divert;
    m_line.controlCharacter.clear();
    m_line.badEscape.clear();
    m_line.unicodeDigits = -1;
    if (divert == LineState::Divert::aggregated)
        startAggregatedOutput();
}

void CodexStreamParser::startAggregatedOutput()
{
    m_aggregated = AggregatedOutput();
    m_divertedRun.resize(0);
    m_aggregated.isPresent = true;
    if (m_streamedOutputs) {
        for (StreamedOutput &output : m_streamedOutputs())
            m_aggregated.candidates.append(Candidate{std::move(output.commandId), std::move(output.chunks)});
    }
}

// Reads a dropped or compared string value: its escapes are decoded, and the first raw control
// character and the first bad escape are copied into the pending line's empty value, so that
// the JSON decoder judges the line as it would have judged the whole value.
qsizetype CodexStreamParser::feedDivertedString(QStringView piece, qsizetype at)
{
    LineState &line = m_line;
    const qsizetype n = piece.size();
    qsizetype i = at;
    while (i < n) {
        const char16_t c = piece[i].unicode();
        if (line.unicodeDigits >= 0) {
            ++i;
            const int digit = hexValue(c);
            if (digit < 0) {
                if (line.badEscape.isEmpty())
                    line.badEscape = QStringLiteral("\\u") + line.unicodeRaw + QChar(c);
                line.unicodeDigits = -1;
                continue;
            }
            line.unicodeRaw.append(QChar(c));
            line.unicodeValue = char16_t(line.unicodeValue * 16 + digit);
            if (++line.unicodeDigits == 4) {
                line.unicodeDigits = -1;
                const QChar decoded(line.unicodeValue);
                divertedText(QStringView(&decoded, 1));
            }
            continue;
        }
        if (line.afterBackslash) {
            ++i;
            line.afterBackslash = false;
            divertedEscape(c);
            continue;
        }
        const qsizetype j = readPlainRun(piece, i);
        if (j > i) {
            i = j;
            continue;
        }
        ++i;
        if (c == u'\\') {
            if (i < n)  // the usual case: the escaped character is in the same piece
                divertedEscape(piece[i++].unicode());
            else
                line.afterBackslash = true;
        } else if (c == u'"') {
            flushDivertedText();
            m_pendingLine.append(line.controlCharacter);
            m_pendingLine.append(line.badEscape);
            m_pendingLine.append(u'"');
            line.isInString = false;
            line.divert = LineState::Divert::none;
            return i;
        } else {
            // A raw control character: the JSON decoder decides.
            if (line.controlCharacter.isEmpty())
                line.controlCharacter = QString(QChar(c));
            divertedText(QStringView(piece.data() + i - 1, 1));
        }
    }
    return i;
}

// Reads the plain part of a dropped or compared value from `at` (see `readPlainString`); the
// position where it stops. A compared value's text is decoded straight into the run waiting
// for comparison.
qsizetype CodexStreamParser::readPlainRun(QStringView piece, qsizetype at)
{
    const auto *data = reinterpret_cast<const char16_t *>(piece.data());
    qsizetype written = 0;
    if (m_line.divert != LineState::Divert::aggregated)
        return readPlainString(data, at, piece.size(), nullptr, written);
    const qsizetype before = m_divertedRun.size();
    m_divertedRun.resize(before + piece.size() - at);
    const qsizetype end = readPlainString(data, at, piece.size(), reinterpret_cast<char16_t *>(m_divertedRun.data()) + before, written);
    m_divertedRun.resize(before + written);
    if (m_divertedRun.size() >= 4096)
        flushDivertedText();
    return end;
}

// Inside a dropped or compared value of an open line, its plain text from `from` on holds no line
// break (`readPlainString` stops at control characters): it is read at once, so that a long
// command end is not also searched for line breaks. Where the reading stopped.
qsizetype CodexStreamParser::readAheadInValue(QStringView text, qsizetype from)
{
    const LineState &line = m_line;
    if (!line.isInString || line.divert == LineState::Divert::none || line.afterBackslash || line.unicodeDigits >= 0)
        return from;
    return readPlainRun(text, from);
}

// The character after a backslash in a dropped or compared value.
void CodexStreamParser::divertedEscape(char16_t c)
{
    LineState &line = m_line;
    if (c == u'u') {
        line.unicodeDigits = 0;
        line.unicodeValue = 0;
        line.unicodeRaw.clear();
        return;
    }
    char16_t decoded = simpleEscapeValue(c);
    if (!decoded) {
        // Like the JSON decoder: another ASCII character stands for itself; anything else
        // after a backslash is left for the decoder to reject.
        if (c >= 0x80) {
            if (line.badEscape.isEmpty())
                line.badEscape = QStringLiteral("\\") + QChar(c);
            return;
        }
        decoded = c;
    }
    const QChar decodedChar(decoded);
    divertedText(QStringView(&decodedChar, 1));
}

// Decoded text of a diverted value: dropped, or gathered for the comparison with the streamed
// outputs (in runs, so an escape every few characters costs no comparison of its own).
void CodexStreamParser::divertedText(QStringView run)
{
    if (m_line.divert != LineState::Divert::aggregated || run.isEmpty())
        return;
    if (run.size() >= 256) {
        flushDivertedText();
        compareAggregatedText(run);
        return;
    }
    m_divertedRun.append(run);
    if (m_divertedRun.size() >= 4096)
        flushDivertedText();
}

void CodexStreamParser::flushDivertedText()
{
    if (m_divertedRun.isEmpty())
        return;
    compareAggregatedText(m_divertedRun);
    m_divertedRun.resize(0);
}

// The aggregated output, matched against the streamed outputs and kept from the point where it
// differs from all of them.
void CodexStreamParser::compareAggregatedText(QStringView run)
{
    AggregatedOutput &output = m_aggregated;
    if (output.isKept) {
        output.text.append(run);
        output.length += run.size();
        return;
    }
    const Candidate *lastAlive = nullptr;
    bool anyAlive = false;
    for (Candidate &candidate : output.candidates) {
        if (!candidate.isAlive)
            continue;
        lastAlive = &candidate;
        qsizetype position = 0;
        while (position < run.size()) {
            while (candidate.chunk < candidate.chunks.size()
                   && candidate.offset == candidate.chunks.at(candidate.chunk).size()) {
                ++candidate.chunk;
                candidate.offset = 0;
            }
            if (candidate.chunk == candidate.chunks.size()) {
                candidate.isAlive = false;
                break;
            }
            const QString &chunk = candidate.chunks.at(candidate.chunk);
            const qsizetype take = qMin(run.size() - position, chunk.size() - candidate.offset);
            if (run.sliced(position, take) != QStringView(chunk).sliced(candidate.offset, take)) {
                candidate.isAlive = false;
                break;
            }
            position += take;
            candidate.offset += take;
        }
        anyAlive = anyAlive || candidate.isAlive;
    }
    if (!anyAlive) {
        // Every candidate read the same `length` characters up to here.
        output.text = lastAlive ? prefixOf(*lastAlive, output.length) : QString();
        output.text.append(run);
        output.isKept = true;
        output.candidates.clear();
    }
    output.length += run.size();
}

QString CodexStreamParser::prefixOf(const Candidate &candidate, qsizetype length)
{
    QString text;
    text.reserve(length);
    for (const QString &chunk : candidate.chunks) {
        if (text.size() >= length)
            break;
        text.append(QStringView(chunk).first(qMin(chunk.size(), length - text.size())));
    }
    return text;
}

void CodexStreamParser::finishLine(qsizetype lineNumber, const std::function<void(CodexEvent &&)> &onEvent,
                                   qsizetype &count)
{
    flushDivertedText();
    if (handleLine(m_pendingLine, lineNumber, onEvent, LineSource::streamed))
        ++count;
    // A huge line's buffer is released; a small one is reused.
    if (m_pendingLine.capacity() > 64 * 1024)
        m_pendingLine = QString();
    else
        m_pendingLine.resize(0);
    m_line = LineState();
    m_aggregated = AggregatedOutput();
}

// The aggregated output read while the line arrived goes back into the event: left out when it
// equals what was streamed for that command, else as text.
void CodexStreamParser::resolveAggregatedOutput(CodexEvent &event)
{
    if (event.type != CodexEventType::execCommandEnd || !m_aggregated.isPresent || !event.commandOutput)
        return;
    AggregatedOutput &output = m_aggregated;
    if (output.isKept) {
        event.commandOutput = std::move(output.text);
        return;
    }
    const auto isWhole = [&output](const Candidate &candidate) {
        if (!candidate.isAlive)
            return false;
        qsizetype total = 0;
        for (const QString &chunk : candidate.chunks)
            total += chunk.size();
        return total == output.length;
    };
    const QString commandId = event.commandId.value_or(QString());
    for (const Candidate &candidate : output.candidates) {
        if (candidate.commandId == commandId) {
            if (isWhole(candidate) && output.length > 0) {
                event.commandOutput.reset();
                event.commandOutputIsStreamedOutput = true;
                return;
            }
            break;
        }
    }
    for (const Candidate &candidate : output.candidates) {
        if (candidate.isAlive) {
            event.commandOutput = prefixOf(candidate, output.length);
            return;
        }
    }
    event.commandOutput = QString();
}

bool CodexStreamParser::handleLine(QStringView line, qsizetype lineNumber, const std::function<void(CodexEvent &&)> &onEvent,
                                   LineSource source)
{
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return false;
    const bool isPrinting = Diagnostics::isEnabled();
    if (isPrinting)
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Line %1: '").arg(lineNumber)
                       + Diagnostics::prefix(trimmed, 100) + QStringLiteral("...'"));

    const QStringView rest = withoutTransportTag(trimmed);
    if (!rest.startsWith(u'{') || !rest.endsWith(u'}')) {
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Skipping non-JSON line: ")
                           + Diagnostics::prefix(rest, 50) + QStringLiteral("..."));
        return false;
    }

    if (isPrinting)
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Attempting to parse: ")
                       + Diagnostics::prefix(rest, 100) + QStringLiteral("..."));
    CodexEvent event = m_decoder.decode(rest);
    if (event.type == CodexEventType::unknown) {
        Diagnostics::print(QStringLiteral("⚠️ CodexStreamParser: Invalid event: ")
                           + Diagnostics::prefix(rest, 100) + QStringLiteral("..."));
        return false;
    }
    if (isRepeatedCommandBoundary(event))
        return false;
    if (source == LineSource::whole && event.type == CodexEventType::execCommandEnd && event.commandOutput) {
        // A whole command end was decoded with its aggregated output: compare that text as the
        // streaming reader compares it while a long line arrives.
        startAggregatedOutput();
        compareAggregatedText(*event.commandOutput);
        resolveAggregatedOutput(event);
        m_aggregated = AggregatedOutput();
    } else {
        resolveAggregatedOutput(event);
    }
    joinCharactersCutBetweenChunks(event);

    if (isPrinting)
        Diagnostics::print(QStringLiteral("✅ CodexStreamParser: Parsed ") + CodexEventTypes::rawValue(event.type)
                       + QStringLiteral(" event (ID: ") + event.id.value_or(QStringLiteral("none"))
                       + QStringLiteral(")"));
    onEvent(std::move(event));
    return true;
}

// Begin and end events are dropped when their key repeats. Output deltas never are: the agent
// stamps every event of a request with the request's id, so all chunks of one command share
// one key.
bool CodexStreamParser::isRepeatedCommandBoundary(const CodexEvent &event)
{
    if (event.type != CodexEventType::execCommandBegin && event.type != CodexEventType::execCommandEnd)
        return false;
    const QString key = commandEventKey(event);
    if (m_processedEventKeys.contains(key)) {
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Skipping duplicate command event key: ") + key);
        return true;
    }
    m_processedEventKeys.insert(key);
    return false;
}

// Output whose bytes are UTF-8 once a character cut at a chunk's end is completed by the next
// chunk is shown as that text. Output that is not UTF-8 even so (binary) keeps the chunk's
// own text, as a single chunk would.
void CodexStreamParser::joinCharactersCutBetweenChunks(CodexEvent &event)
{
    if (event.type == CodexEventType::execCommandEnd) {
        const QString prefix = event.commandId.value_or(QString()) + QLatin1Char('\n');
        m_cutCharacters.removeIf([&prefix](const auto &entry) { return entry.key().startsWith(prefix); });
        return;
    }
    if (event.type != CodexEventType::execCommandOutputDelta || !event.commandOutputBytes)
        return;

    const QString key = event.commandId.value_or(QString()) + QLatin1Char('\n') + event.commandStream.value_or(QString());
    const auto held = m_cutCharacters.constFind(key);
    if (held == m_cutCharacters.cend() && !event.commandOutputBytes->isEmpty()
        && incompleteSequenceLength(*event.commandOutputBytes) == 0) {
        return;  // the usual case: a chunk that ends on a character boundary decodes alone
    }

    QByteArray bytes = held == m_cutCharacters.cend() ? *event.commandOutputBytes : *held + *event.commandOutputBytes;
    m_cutCharacters.remove(key);
    const qsizetype cut = incompleteSequenceLength(bytes);
    const QByteArray tail = bytes.last(cut);
    bytes.chop(cut);
    if (const std::optional<QString> text = CodexEvent::decodeOutputBytes(bytes)) {
        event.commandOutput = *text;
        if (!tail.isEmpty())
            m_cutCharacters.insert(key, tail);
    }
}
