#pragma once

#include <QPointer>
#include <QString>
#include <QStringView>
#include <QTextDocument>

// Keeps a text document showing a window onto a growing text, edited in place: new text is
// inserted at the end and text that leaves the window is removed from the start, so an update
// costs what it changes and the view keeps its selection and lays out only what changed.
//
// The document reads a text as a plain-text view reads it: "\r\n" is one line break, as are a
// lone "\r" and "\n". The window's text is given as it stands; this class maps its positions to
// the document's (a "\r" followed by "\n" takes no place of its own: the "\n" carries the break).
class TerminalOutputDocument {
public:
    void setDocument(QTextDocument *document);
    QTextDocument *document() const { return m_document; }

    // The window now holds `text`, unrelated to what it held.
    void reset(const QString &text);
    // `added` follows the window's text; `lastBefore` is the character the window ended with
    // (none when it was empty).
    void append(QStringView added, QChar lastBefore);
    // `dropped` left the start of the window; `firstKept` is the character now first in it
    // (none when the window is empty now).
    void dropFront(QStringView dropped, QChar firstKept);

private:
    QPointer<QTextDocument> m_document;
};
