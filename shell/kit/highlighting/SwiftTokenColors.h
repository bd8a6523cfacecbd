#pragma once

#include <QColor>

// The token kinds of the Swift highlighter, in their fixed order, and their colours in the light
// and dark appearance.
enum class SwiftTokenKind {
    Plain = -1,  // text that is no token
    Keyword,
    String,
    Type,
    Call,
    Number,
    Comment,
    Property,
    DotAccess,
    Preprocessing,
};

inline constexpr int swiftTokenKindCount = 9;

namespace SwiftTokenColors {

// The colour of a token kind (Plain included) for the light (`brightMode`) or dark appearance.
QColor color(SwiftTokenKind kind, bool brightMode);

} // namespace SwiftTokenColors
