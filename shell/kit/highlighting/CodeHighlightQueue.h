#pragma once

#include "CodeText.h"

#include <QFuture>
#include <QString>

#include <optional>

// Colours code on a few background threads, each with its own JavaScript engine loaded once, so
// that long answers with many code blocks neither block the window nor wait for one another.
// Results are kept in one cache for the whole app, by code, language and appearance, so a block
// that is drawn again (a row scrolled back into view, an answer shown again) is never coloured
// twice. Each job is one piece of a code block (see MarkdownParser), so no job is long.
namespace CodeHighlightQueue {

// The colours of one piece of code as format ranges over CodeText::shownText(code), computed
// off the calling thread and kept in the cache. Cancelling the future before its turn comes
// skips the work.
QFuture<CodeText::Formats> formats(const QString &code, const QString &language, bool brightMode);

// The cached colours of the piece, when it was coloured before.
std::optional<CodeText::Formats> cachedFormats(const QString &code, const QString &language, bool brightMode);

// Waits until every queued job is done (benchmarks and tests).
void waitForIdle();

// How many pieces have been coloured so far, the longest time one took and the most characters
// one was given (benchmarks, tests); resetJobMeasures() starts the last two again.
qsizetype highlightsRun();
double longestJobMilliseconds();
qsizetype largestJobCharacters();
void resetJobMeasures();

// Forgets every cached result (tests).
void clearCache();

} // namespace CodeHighlightQueue
