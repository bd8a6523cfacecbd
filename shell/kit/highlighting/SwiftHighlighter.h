#pragma once

#include "SwiftTokenColors.h"

#include <QList>
#include <QString>

// A rule-based highlighter for Swift source. It splits the code into tokens of nine kinds;
// the text between tokens is plain.
struct SwiftToken {
    SwiftTokenKind kind;
    qsizetype start;
    qsizetype length;

    friend bool operator==(const SwiftToken &, const SwiftToken &) = default;
};

namespace SwiftHighlighter {

// The tokens of the code in order; they never overlap.
QList<SwiftToken> tokenize(const QString &code);

} // namespace SwiftHighlighter
