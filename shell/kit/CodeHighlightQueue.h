#pragma once

#include <QFuture>
#include <QString>

// Highlights code on a few background threads, each with its own JavaScript engine loaded once,
// so that long answers with many code blocks neither block the window nor wait for one another.
namespace CodeHighlightQueue {

// The rich text of the highlighted code (see ChatCodeSyntaxHighlighter), computed off the
// calling thread. Cancelling the future before its turn comes skips the work.
QFuture<QString> highlightToHtml(const QString &code, const QString &language, bool brightMode, double fontSize);

// Waits until every queued highlight is done (benchmarks and tests).
void waitForIdle();

// How many highlights have been computed so far (benchmarks and tests).
qsizetype highlightsRun();

} // namespace CodeHighlightQueue
