#pragma once

#include "CodexEvent.h"

#include <QStringEncoder>
#include <QStringView>

#include <memory>
#include <optional>

// Decodes event lines exactly as `CodexEvent::fromRawLine` does, only faster: a well-formed line
// is read once, whole, by simdjson's on-demand parser; any line it cannot vouch for (a JSON
// error, a duplicated key that matters, a lone surrogate, a very long line) is handed to
// `fromRawLine`, which then decides, diagnostics included.
//
// Keeps its parser and buffers between lines; one decoder per reader, main thread only.
class CodexEventDecoder {
public:
    CodexEventDecoder();
    ~CodexEventDecoder();
    CodexEventDecoder(CodexEventDecoder &&) noexcept;
    CodexEventDecoder &operator=(CodexEventDecoder &&) noexcept;

    CodexEvent decode(QStringView line);

    // Lines longer than this (in UTF-16 units) go to `fromRawLine` directly, so the parser's
    // buffers stay small.
    static constexpr qsizetype longestFastLine = 64 * 1024;

private:
    struct Parser;
    std::optional<CodexEvent> decodeWellFormed(QStringView line);

    std::unique_ptr<Parser> m_parser;
    QByteArray m_utf8;   // the line as UTF-8, with the parser's padding after it
};
