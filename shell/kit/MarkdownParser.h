#pragma once

#include "MarkdownBlock.h"

#include <QList>
#include <QString>

// Turns the Markdown of a chat answer into blocks, with the GitHub table, task-list and
// strikethrough extensions. Answers are outside input: raw HTML is never rendered (it is shown
// as text), every text run is escaped before it goes into rich text, images are never loaded
// (their description is shown instead) and only http, https and mailto links become links.
namespace MarkdownParser {

struct Style {
    bool brightMode = true;
};

QList<MarkdownBlock> parse(const QString &markdown, const Style &style = {});

} // namespace MarkdownParser
