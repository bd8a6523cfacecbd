#pragma once

#include "CodeText.h"

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QSyntaxHighlighter;

// Colours the plain text of a code view's text document with format ranges (see CodeText),
// block by block as the document lays out, instead of rich text with a span per token.
//   TextEdit { id: code; textFormat: TextEdit.PlainText }
//   CodeTextFormats { document: code.textDocument; formats: row.codeFormats }
class CodeTextFormats : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QVariant formats READ formats WRITE setFormats NOTIFY formatsChanged)

public:
    explicit CodeTextFormats(QObject *parent = nullptr);
    ~CodeTextFormats() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QVariant formats() const { return QVariant::fromValue(m_formats); }
    void setFormats(const QVariant &formats);

    // The ranges that fall in the text from `position` for `length` characters, clipped to it
    // and made relative to `position`.
    static QList<CodeText::FormatRange> rangesWithin(const CodeText::Formats &formats, int position, int length);

signals:
    void documentChanged();
    void formatsChanged();

private:
    class Highlighter;

    QPointer<QQuickTextDocument> m_document;
    Highlighter *m_highlighter = nullptr;
    CodeText::Formats m_formats;
};
