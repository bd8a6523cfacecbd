/*
 * Picks one of three ways to colour a block and returns the same HighlightedCode type from each,
 * with its source recorded for the plain and rule-based ways. The script engine is asked last, and
 * when it is unavailable or gives no result the code is still shown, as plain text in one colour.
 */
#include "ChatCodeSyntaxHighlighter.h"

#include "HighlightJsEngine.h"
#include "SwiftHighlighter.h"

bool ChatCodeSyntaxHighlighter::usesRuleBasedPath(const QString &language)
{
    return language == QLatin1String("swift");
}

QString ChatCodeSyntaxHighlighter::generalLanguageName(const QString &language)
{
    const QString lower = language.toLower();
    // "Objective-C" and "objectivec" both match, but "objective-c++" does not end in c and is
    // passed on unchanged, as is the spelling of other names.
    if (lower.startsWith(QLatin1String("objectiv")) && lower.endsWith(u'c'))
        return QStringLiteral("objectivec");
    return language;
}

QString ChatCodeSyntaxHighlighter::generalThemeName(bool brightMode)
{
    return brightMode ? QStringLiteral("xcode") : QStringLiteral("atom-one-dark");
}

int ChatCodeSyntaxHighlighter::leadingSpaceCount(const QString &text)
{
    int count = 0;
    while (count < text.size() && text.at(count) == u' ')
        ++count;
    return count;
}

HighlightedCode ChatCodeSyntaxHighlighter::plainCodeText(const QString &code, bool brightMode, double fontSize)
{
    HighlightedCode plain;
    plain.source = HighlightedCode::Source::Plain;
    plain.fontSize = fontSize;
    plain.append(code, plainCodeColor(brightMode));
    return plain;
}

QColor ChatCodeSyntaxHighlighter::plainCodeColor(bool brightMode)
{
    return brightMode ? QColor(Qt::black) : QColor(Qt::white);
}

HighlightedCode ChatCodeSyntaxHighlighter::ruleBasedCode(const QString &code, bool brightMode, double fontSize)
{
    HighlightedCode result;
    result.source = HighlightedCode::Source::RuleBased;
    result.fontSize = fontSize;
    const QColor plain = SwiftTokenColors::color(SwiftTokenKind::Plain, brightMode);
    qsizetype pos = 0;
    // Tokens cover only parts of the code, so the gap before each one is added in the plain
    // colour. For "let x" with one token at 0 of length 3, the gap is empty, "let" gets its colour
    // and " x" follows as the rest. This relies on tokens being in order and not overlapping, or
    // text would be lost or repeated.
    for (const SwiftToken &token : SwiftHighlighter::tokenize(code)) {
        result.append(code.mid(pos, token.start - pos), plain);
        result.append(code.mid(token.start, token.length), SwiftTokenColors::color(token.kind, brightMode));
        pos = token.start + token.length;
    }
    result.append(code.mid(pos), plain);

    // Never show more leading indentation than the code has.
    const int surplus = leadingSpaceCount(result.plainText()) - leadingSpaceCount(code);
    // The surplus may span several runs: with 3 spaces too many and a first run of 2, that run is
    // emptied and dropped, then 1 is taken from the next. A surplus of zero or less removes
    // nothing.
    for (int removed = 0; removed < surplus && !result.runs.isEmpty();) {
        CodeRun &first = result.runs.first();
        const int take = qMin<int>(surplus - removed, first.text.size());
        first.text.remove(0, take);
        removed += take;
        if (first.text.isEmpty())
            result.runs.removeFirst();
    }
    return result;
}

HighlightedCode ChatCodeSyntaxHighlighter::highlightCode(const QString &code, const QString &language,
                                                         bool brightMode, double fontSize)
{
    // This test comes first, so "swift" never needs the script engine.
    if (usesRuleBasedPath(language))
        return ruleBasedCode(code, brightMode, fontSize);

    // highlight.js knows no language by the empty name: a block without a tag is plain text.
    if (!usesScriptEngine(language))
        return plainCodeText(code, brightMode, fontSize);
    HighlightJsEngine &engine = HighlightJsEngine::instance();
    if (!engine.isAvailable())
        return plainCodeText(code, brightMode, fontSize);
    std::optional<HighlightedCode> highlighted =
        engine.highlight(code, generalLanguageName(language), generalThemeName(brightMode));
    if (!highlighted)
        return plainCodeText(code, brightMode, fontSize);
    // The engine call is not given the font size, so it is set on the result here.
    highlighted->fontSize = fontSize;
    return *highlighted;
}
