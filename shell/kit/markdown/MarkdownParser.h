#pragma once

#include "MarkdownBlock.h"

#include <QList>
#include <QString>

// Turns the Markdown of a chat answer into blocks, with the GitHub table, task-list and
// strikethrough extensions. Answers are outside input: raw HTML is never rendered (it is shown
// as text), every text run is escaped before it goes into rich text, images are never loaded
// (their description is shown instead) and only http, https and mailto links become links.
//
// Any input parses in bounded time and stack: the tree is walked without recursion, nesting
// deeper than the shown depth is drawn flat at that depth, inline styles nest at most
// `maxInlineNesting` deep (deeper ones show their text unstyled), tables are bounded before
// parsing (see MarkdownTableBounds: wider than `maxTableColumns` they are cut, past their cells
// bounds the rest is plain text, a note says so either way), and long paragraphs, code blocks and
// tables come in pieces of bounded size.
namespace MarkdownParser {

struct Style {
    bool brightMode = true;
};

inline constexpr int maxShownDepth = 8;
inline constexpr int maxInlineNesting = 16;
inline constexpr int maxTableColumns = 64;
inline constexpr int maxParagraphPieceChars = 3'000;
inline constexpr int maxParagraphPieceLines = 200;  // of text shown as it is
inline constexpr int maxCodePieceLines = 200;
inline constexpr int maxCodePieceChars = 8'000;
inline constexpr int maxTablePieceCells = 64;

QList<MarkdownBlock> parse(const QString &markdown, const Style &style = {});

// What parsing the Markdown costs at most, about, in characters' worth: its characters, the
// block quotes and list items it could open (each costs about `quoteWork` or `listItemWork`
// characters) and the table cells it could make (`cellWork` each). Counting stops at `enough`,
// which is returned then; the answer is what that much work costs.
inline constexpr qint64 quoteWork = 4;
inline constexpr qint64 listItemWork = 16;
inline constexpr qint64 cellWork = 4;
qint64 estimatedWork(QStringView markdown, qint64 enough);

} // namespace MarkdownParser
