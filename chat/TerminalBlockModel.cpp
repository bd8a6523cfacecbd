/*
 * Joins output chunks into one text and tracks where the shown tail starts, with running counts of
 * what lies before it. New output takes one path: the chunks are appended, the tail's start is
 * advanced, the pages are told and outputChanged is emitted last, so listeners find text, tail and
 * pages in step. A list that doesn't continue the known one, or a new limit, starts the tail over.
 */
#include "TerminalBlockModel.h"

#include <QLocale>

namespace {

// How far past the cut the tail may start so that it begins with a whole line.
constexpr qsizetype lineStartSearch = 2048;

// The UTF-8 size of a text, counted without converting it.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    // A surrogate pair is 4 bytes in UTF-8: the high half counts all 4 and the low half none.
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800)
            bytes += 2;
        else if (c.isHighSurrogate())
            bytes += 4;
        else if (!c.isLowSurrogate())
            bytes += 3;
    }
    return bytes;
}

// Pages of about a thirty-second of the tail: the output area holds one or two of them.
qsizetype pageSizeFor(int maxShown)
{
    // The default limit of 32768 gives 1024, a limit of 16000 gives 500, and limits under 8192
    // stay at 256.
    return qBound(qsizetype(256), qsizetype(maxShown / 32), qsizetype(1024));
}

} // namespace

TerminalBlockModel::TerminalBlockModel(QObject *parent)
    : QObject(parent)
    , m_pages(new TerminalOutputPages(m_fullOutput, this))
{
    m_pages->setPageSize(pageSizeFor(m_maxShown));
}

void TerminalBlockModel::setSession(const ToolSession &session)
{
    setCommand(session.command);
    setChunks(session.output);
    // Comes after the chunks, because setComplete hands the pages the tail's start, which must
    // already cover the last output.
    setComplete(session.isComplete);
}

void TerminalBlockModel::setCommand(const QString &command)
{
    if (command == m_command)
        return;
    m_command = command;
    emit commandChanged();
}

void TerminalBlockModel::setComplete(bool isComplete)
{
    if (isComplete == m_isComplete)
        return;
    m_isComplete = isComplete;
    m_pages->setWhole(isComplete, m_shownStart);
    emit isCompleteChanged();
}

void TerminalBlockModel::setMaxShownCharacters(int characters)
{
    characters = qMax(1, characters);
    if (characters == m_maxShown)
        return;
    m_maxShown = characters;
    // A higher limit moves the tail's start back, which advanceShownTail alone never does.
    recomputeShownTail();
    m_pages->setPageSize(pageSizeFor(m_maxShown));
    m_pages->reset(m_shownStart);
    emit outputChanged();
}

void TerminalBlockModel::setChunks(const QStringList &chunks)
{
    // Only the first and the last known chunk are compared, so the check doesn't grow with the
    // list; it relies on the chunks between them staying as they were. After [a, b], the list [a,
    // b, c] appends c, while [x, b, c] rebuilds everything.
    const bool extendsKnownList = m_chunkCount > 0 && chunks.size() >= m_chunkCount
                                  && chunks.first() == m_firstChunk && chunks.at(m_chunkCount - 1) == m_lastChunk;
    m_chunks = chunks;
    if (extendsKnownList && chunks.size() == m_chunkCount)
        return;
    if (!extendsKnownList) {
        if (m_chunkCount == 0 && chunks.isEmpty())
            return;
        clearOutput();
        for (const QString &chunk : chunks)
            appendWithoutNotifying(chunk);
        advanceShownTail();
        m_pages->reset(m_shownStart);
        emit outputChanged();
        return;
    }
    for (qsizetype i = m_chunkCount; i < chunks.size(); ++i)
        appendWithoutNotifying(chunks.at(i));
    advanceShownTail();
    m_pages->update(m_shownStart);
    emit outputChanged();
}

void TerminalBlockModel::appendChunk(const QString &chunk)
{
    m_chunks.append(chunk);
    appendWithoutNotifying(chunk);
    advanceShownTail();
    m_pages->update(m_shownStart);
    emit outputChanged();
}

void TerminalBlockModel::clearOutput()
{
    // m_chunks is left alone, since setChunks has already stored the new list there.
    m_fullOutput.clear();
    m_chunkCount = 0;
    m_firstChunk.clear();
    m_lastChunk.clear();
    m_shownStart = 0;
    m_lineStarts.clear();
    m_omittedLines = 0;
    m_omittedUtf8Bytes = 0;
}

void TerminalBlockModel::appendWithoutNotifying(const QString &chunk)
{
    if (m_chunkCount == 0)
        m_firstChunk = chunk;
    m_lastChunk = chunk;
    ++m_chunkCount;
    const qsizetype from = m_fullOutput.size();
    m_fullOutput += chunk;
    // Only the new chunk is scanned, which keeps the line starts in ascending order. A chunk
    // ending in a newline adds a start equal to the text's size, where no line exists yet.
    for (qsizetype at = m_fullOutput.indexOf(u'\n', from); at >= 0; at = m_fullOutput.indexOf(u'\n', at + 1))
        m_lineStarts.push_back(at + 1);
}

// The tail from scratch, after the limit changed.
void TerminalBlockModel::recomputeShownTail()
{
    m_shownStart = 0;
    m_omittedLines = 0;
    m_omittedUtf8Bytes = 0;
    m_lineStarts.clear();
    for (qsizetype at = m_fullOutput.indexOf(u'\n'); at >= 0; at = m_fullOutput.indexOf(u'\n', at + 1))
        m_lineStarts.push_back(at + 1);
    advanceShownTail();
}

// Moves the tail's start to the cut that keeps at most m_maxShown characters, or on to the next
// line start when one is near. The cut only moves on as output grows, so the lines passed over
// are counted once.
void TerminalBlockModel::advanceShownTail()
{
    const qsizetype size = m_fullOutput.size();
    if (size <= m_maxShown)
        return;
    const qsizetype cut = size - m_maxShown;
    // Line starts before the cut can go for good, since later cuts lie further on.
    while (!m_lineStarts.empty() && m_lineStarts.front() < cut)
        m_lineStarts.pop_front();
    qsizetype start = cut;
    if (!m_lineStarts.empty()) {
        const qsizetype nextLine = m_lineStarts.front();
        // With 40000 characters and a limit of 32768 the cut is 7232. A line starting at 7300 is
        // near, so the tail starts there; one at 10000 is too far and the tail starts mid-line at
        // the cut. A line start at the very end is refused, as it would leave the tail empty.
        if (nextLine == cut || (nextLine < size && nextLine - 1 - cut < lineStartSearch))
            start = nextLine;
    }
    // Never split a surrogate pair.
    if (start < size && m_fullOutput.at(start).isLowSurrogate())
        ++start;
    // After a jump to a line start the cut may still lie behind it, and then nothing new has been
    // passed over.
    if (start <= m_shownStart)
        return;
    const QStringView passed = QStringView(m_fullOutput).sliced(m_shownStart, start - m_shownStart);
    // A line counts once its newline is passed: "ab\ncd" adds one line and 5 bytes.
    m_omittedLines += passed.count(u'\n');
    m_omittedUtf8Bytes += utf8Length(passed);
    m_shownStart = start;
}

QString TerminalBlockModel::omittedNote() const
{
    if (omittedCharacters() == 0)
        return {};
    // The traditional format counts in steps of 1024 bytes, so 1536 bytes read as 1.5 kB in an
    // English locale.
    const QString size = QLocale::system().formattedDataSize(m_omittedUtf8Bytes, 1, QLocale::DataSizeTraditionalFormat);
    // The cut is still inside the first line, so there is no whole line to count and only the size
    // is given.
    if (m_omittedLines == 0)
        return tr("%1 of earlier output not shown").arg(size);
    if (m_omittedLines == 1)
        return tr("1 earlier line (%1) not shown").arg(size);
    return tr("%1 earlier lines (%2) not shown").arg(QLocale::system().toString(m_omittedLines), size);
}
