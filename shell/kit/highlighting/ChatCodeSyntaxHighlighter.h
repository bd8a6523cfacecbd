#pragma once

#include "HighlightedCode.h"

#include <QString>

// Colours the code of the fenced code blocks in chat answers: "swift" through the rule-based
// highlighter, every other language through highlight.js, and plain text where neither can.
class ChatCodeSyntaxHighlighter {
public:
    ChatCodeSyntaxHighlighter(bool brightMode, double fontSize) : m_brightMode(brightMode), m_fontSize(fontSize) {}

    bool brightMode() const { return m_brightMode; }
    double fontSize() const { return m_fontSize; }

    // The code of one block; an absent language is the empty text.
    HighlightedCode highlight(const QString &code, const QString &language) const
    {
        return highlightCode(code, language, m_brightMode, m_fontSize);
    }

    static HighlightedCode highlightCode(const QString &code, const QString &language, bool brightMode, double fontSize);
    static HighlightedCode plainCodeText(const QString &code, bool brightMode, double fontSize);
    // The colour of code shown without highlighting.
    static QColor plainCodeColor(bool brightMode);

    // True when highlighting the language runs highlight.js (neither "swift" nor a missing tag).
    static bool usesScriptEngine(const QString &language) { return !usesRuleBasedPath(language) && !language.isEmpty(); }

    // True when the language goes to the rule-based path (exactly "swift").
    static bool usesRuleBasedPath(const QString &language);

    // The name handed to highlight.js: any spelling of Objective-C becomes "objectivec".
    static QString generalLanguageName(const QString &language);

    // The name of the highlight.js theme for the appearance.
    static QString generalThemeName(bool brightMode);

    // Number of U+0020 characters before the first other character.
    static int leadingSpaceCount(const QString &text);

private:
    static HighlightedCode ruleBasedCode(const QString &code, bool brightMode, double fontSize);

    bool m_brightMode;
    double m_fontSize;
};
