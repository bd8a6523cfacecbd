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
// `maxInlineNesting` deep (deeper ones show their text unstyled), tables wider than
// `maxTableColumns` are cut before parsing (a note under the table says so), and long
// paragraphs, code blocks and tables come in pieces of bounded size.
namespace MarkdownParser {

struct Style {
    bool brightMode = true;
};

inline constexpr int maxShownDepth = 8;
inline constexpr int maxInlineNesting = 16;
inline constexpr int maxTableColumns = 64;
inline constexpr int maxParagraphPieceChars = 3'000;
inline constexpr int maxCodePieceLines = 200;
inline constexpr int maxCodePieceChars = 8'000;
inline constexpr int maxTablePieceCells = 64;

QList<MarkdownBlock> parse(const QString &markdown, const Style &style = {});

// The Markdown with every table row wider than `maxTableColumns` cut to that many columns.
// `cutTableLines` gets the line of each cut table's delimiter row, in order, counted from 1 as
// Markdown counts lines (a lone carriage return ends one too).
QByteArray boundWideTables(const QByteArray &utf8, QList<int> *cutTableLines = nullptr);

} // namespace MarkdownParser
