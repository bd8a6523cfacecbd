#include "TerminalOutputDocument.h"

#include <QTextCursor>

void TerminalOutputDocument::setDocument(QTextDocument *document)
{
    m_document = document;
    if (m_document) {
        // The output only grows and scrolls away: keeping undo steps would keep all of it twice.
        m_document->setUndoRedoEnabled(false);
    }
}

void TerminalOutputDocument::reset(const QString &text)
{
    if (m_document)
        m_document->setPlainText(text);
}

void TerminalOutputDocument::append(QStringView added, QChar lastBefore)
{
    if (!m_document || added.isEmpty())
        return;
    // A "\r\n" cut between two updates: the "\r" already made the line break.
    if (lastBefore == u'\r' && added.front() == u'\n')
        added = added.sliced(1);
    if (added.isEmpty())
        return;
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(added.toString());
}

void TerminalOutputDocument::dropFront(QStringView dropped, QChar firstKept)
{
    if (!m_document || dropped.isEmpty())
        return;
    qsizetype length = dropped.size();
    for (qsizetype i = 0; i + 1 < dropped.size(); ++i) {
        if (dropped[i] == u'\r' && dropped[i + 1] == u'\n')
            --length;
    }
    if (dropped.back() == u'\r' && firstKept == u'\n')
        --length;  // the kept "\n" carries the pair's break
    length = qMin(length, qsizetype(m_document->characterCount() - 1));
    if (length <= 0)
        return;
    QTextCursor cursor(m_document);
    cursor.setPosition(0);
    cursor.setPosition(int(length), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}
