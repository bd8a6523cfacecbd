#pragma once

#include "ChatMessage.h"

#include <QByteArray>
#include <QList>

// The text of a chat exported as a Markdown file.
namespace MarkdownExport {

// For every message in order (markers and every role included): "**[" role "]:** " content,
// the entries joined by one blank line, no heading and no trailing line break; UTF-8.
QByteArray markdownExportData(const QList<ChatMessage> &messages);

} // namespace MarkdownExport
