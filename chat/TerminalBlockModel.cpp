#include "TerminalBlockModel.h"

#include <QLocale>

namespace {

// How far past the cut the tail may start so that it begins with a whole line.
constexpr qsizetype lineStartSearch = 2048;

// The UTF-8 size of a text, counted without converting it.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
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

} // namespace

TerminalBlockModel::TerminalBlockModel(QObject *parent) : QObject(parent) {}

void TerminalBlockModel::setSession(const ToolSession &session)
{
    setCommand(session.command);
    setChunks(session.output);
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
    emit isCompleteChanged();
}

void TerminalBlockModel::setMaxShownCharacters(int characters)
{
    characters = qMax(1, characters);
    if (characters == m_maxShown)
        return;
    m_maxShown = characters;
    updateShownTail();
    emit outputChanged();
}

void TerminalBlockModel::setChunks(const QStringList &chunks)
{
    const bool extendsKnownList = m_chunkCount > 0 && chunks.size() >= m_chunkCount
                                  && chunks.first() == m_firstChunk && chunks.at(m_chunkCount - 1) == m_lastChunk;
    m_chunks = chunks;
    if (extendsKnownList && chunks.size() == m_chunkCount)
        return;
    if (!extendsKnownList) {
        if (m_chunkCount == 0 && chunks.isEmpty())
            return;
        clearOutput();
    }
    for (qsizetype i = m_chunkCount; i < chunks.size(); ++i)
        appendWithoutNotifying(chunks.at(i));
    updateShownTail();
    emit outputChanged();
}

void TerminalBlockModel::appendChunk(const QString &chunk)
{
    m_chunks.append(chunk);
    appendWithoutNotifying(chunk);
    updateShownTail();
    emit outputChanged();
}

void TerminalBlockModel::clearOutput()
{
    m_fullOutput.clear();
    m_lineBreaks = 0;
    m_utf8Bytes = 0;
    m_chunkCount = 0;
    m_firstChunk.clear();
    m_lastChunk.clear();
}

void TerminalBlockModel::appendWithoutNotifying(const QString &chunk)
{
    if (m_chunkCount == 0)
        m_firstChunk = chunk;
    m_lastChunk = chunk;
    ++m_chunkCount;
    m_fullOutput += chunk;
    m_lineBreaks += chunk.count(u'\n');
    m_utf8Bytes += utf8Length(chunk);
}

void TerminalBlockModel::updateShownTail()
{
    if (m_fullOutput.size() <= m_maxShown) {
        m_shownOutput = m_fullOutput;
        m_omittedLines = 0;
        m_omittedUtf8Bytes = 0;
        return;
    }
    qsizetype start = m_fullOutput.size() - m_maxShown;
    if (start > 0 && m_fullOutput.at(start - 1) != u'\n') {
        const qsizetype nextLine = m_fullOutput.indexOf(u'\n', start);
        if (nextLine >= 0 && nextLine + 1 < m_fullOutput.size() && nextLine - start < lineStartSearch)
            start = nextLine + 1;
    }
    // Never split a surrogate pair.
    if (start < m_fullOutput.size() && m_fullOutput.at(start).isLowSurrogate())
        ++start;
    m_shownOutput = m_fullOutput.mid(start);
    m_omittedLines = m_lineBreaks - m_shownOutput.count(u'\n');
    m_omittedUtf8Bytes = m_utf8Bytes - utf8Length(m_shownOutput);
}

QString TerminalBlockModel::omittedNote() const
{
    if (omittedCharacters() == 0)
        return {};
    const QString size = QLocale::system().formattedDataSize(m_omittedUtf8Bytes, 1, QLocale::DataSizeTraditionalFormat);
    if (m_omittedLines == 0)
        return tr("%1 of earlier output not shown").arg(size);
    if (m_omittedLines == 1)
        return tr("1 earlier line (%1) not shown").arg(size);
    return tr("%1 earlier lines (%2) not shown").arg(QLocale::system().toString(m_omittedLines), size);
}
