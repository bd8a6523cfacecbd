/*
 * Applies format ranges to a text document through a syntax highlighter that asks for the ranges
 * of one text block at a time. A new document gets a highlighter of its own, and new formats make
 * the current highlighter run again, so the two can be set in either order. The ranges must be
 * sorted and free of overlaps, because the first one for a block is found by binary search.
 */
#include "CodeTextFormats.h"

#include <QSyntaxHighlighter>
#include <QTextDocument>

#include <algorithm>

class CodeTextFormats::Highlighter : public QSyntaxHighlighter {
public:
    Highlighter(QTextDocument *document, const CodeTextFormats *owner) : QSyntaxHighlighter(document), m_owner(owner) {}

protected:
    void highlightBlock(const QString &text) override
    {
        // The block position is an offset in the whole document, as the range starts are, while
        // setFormat() counts from the start of the block; rangesWithin() converts between them.
        for (const CodeText::FormatRange &range : rangesWithin(m_owner->m_formats, currentBlock().position(), int(text.size()))) {
            QTextCharFormat format;
            format.setForeground(range.color);
            if (range.bold)
                format.setFontWeight(QFont::Bold);
            if (range.italic)
                format.setFontItalic(true);
            setFormat(range.start, range.length, format);
        }
    }

private:
    const CodeTextFormats *m_owner;
};

CodeTextFormats::CodeTextFormats(QObject *parent) : QObject(parent) {}

CodeTextFormats::~CodeTextFormats() = default;

void CodeTextFormats::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    delete m_highlighter;
    m_highlighter = nullptr;
    m_document = document;
    if (document && document->textDocument())
        m_highlighter = new Highlighter(document->textDocument(), this);
    emit documentChanged();
}

void CodeTextFormats::setFormats(const QVariant &formats)
{
    // A variant that holds no Formats gives an empty value here, which clears the colours.
    CodeText::Formats next = formats.value<CodeText::Formats>();
    if (next == m_formats)
        return;
    m_formats = std::move(next);
    if (m_highlighter)
        m_highlighter->rehighlight();
    emit formatsChanged();
}

QList<CodeText::FormatRange> CodeTextFormats::rangesWithin(const CodeText::Formats &formats, int position, int length)
{
    QList<CodeText::FormatRange> within;
    const QList<CodeText::FormatRange> &ranges = formats.ranges;
    // Ranges are sorted by start and do not overlap, so their ends are sorted too.
    auto range = std::partition_point(ranges.begin(), ranges.end(), [position](const CodeText::FormatRange &r) {
        return r.start + r.length <= position;
    });
    for (; range != ranges.end() && range->start < position + length; ++range) {
        // For position 10 and length 5, a range from 8 with length 4 is clipped to start 10 and
        // length 2, then becomes start 0 in the block.
        CodeText::FormatRange clipped = *range;
        clipped.start = qMax(range->start, position);
        clipped.length = qMin(range->start + range->length, position + length) - clipped.start;
        clipped.start -= position;
        if (clipped.length > 0)
            within.append(clipped);
    }
    return within;
}
