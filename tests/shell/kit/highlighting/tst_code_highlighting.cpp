/*
 * Checks how code is coloured for the chat. ChatCodeSyntaxHighlighter picks a route by language
 * tag: the rule-based Swift tokenizer, the general highlight.js engine, or plain text when neither
 * applies. Whatever the route, the runs joined together must give back the input exactly, and the
 * colours follow the bright or dark appearance. The remaining cases test the stages on their own:
 * tokens, the Swift colour table, markup decoding, theme rules and engine loading. The tokenizer
 * cases look tokens up by their text through kindOf().
 */
#include "ChatCodeSyntaxHighlighter.h"
#include "HighlightJsEngine.h"
#include "SwiftHighlighter.h"
#include "SwiftTokenColors.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

QString textOf(const QString &code, const SwiftToken &token) { return code.mid(token.start, token.length); }

// Returns the kind of the first token whose text equals the word exactly. Plain is also the answer
// when no token matches, so a Plain result doesn't prove that a token exists, while any other kind
// proves both the token's boundaries and its kind.
SwiftTokenKind kindOf(const QString &code, const QString &word)
{
    for (const SwiftToken &token : SwiftHighlighter::tokenize(code)) {
        if (textOf(code, token) == word)
            return token.kind;
    }
    return SwiftTokenKind::Plain;
}

// Counts colours across runs, ignoring alpha. One colour means that nothing stood out from the
// base text; colouring shows as two or more.
int distinctColors(const HighlightedCode &code)
{
    QSet<QRgb> colors;
    for (const CodeRun &run : code.runs)
        colors.insert(run.color.rgb());
    return int(colors.size());
}

} // namespace

class CodeHighlightingTest : public QObject {
    Q_OBJECT

private slots:
    void languageRouting_data();
    void languageRouting();
    void objectiveCNames_data();
    void objectiveCNames();
    void commonLanguages_data();
    void commonLanguages();
    void themesFollowTheAppearance();
    void plainTextColours();
    void swiftTokenKinds_data();
    void swiftTokenKinds();
    void swiftTokensNeverOverlapAndKeepTheCode();
    void swiftColourTable_data();
    void swiftColourTable();
    void leadingSpaceCount_data();
    void leadingSpaceCount();
    void markupIsDecodedAndEscapedAgain();
    void themeDescendantRules();
    void engineIsLoadedOnce();
};

void CodeHighlightingTest::languageRouting_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("source");
    QTest::newRow("swift") << "swift" << int(HighlightedCode::Source::RuleBased);
    // The match for the rule-based route is case-sensitive: only the lowercase tag reaches it.
    QTest::newRow("Swift goes to the general path") << "Swift" << int(HighlightedCode::Source::General);
    QTest::newRow("python") << "python" << int(HighlightedCode::Source::General);
    // A tag the engine doesn't know falls back to plain text instead of failing.
    QTest::newRow("unknown language") << "nosuchlanguage" << int(HighlightedCode::Source::Plain);
    QTest::newRow("missing tag") << "" << int(HighlightedCode::Source::Plain);
}

void CodeHighlightingTest::languageRouting()
{
    QFETCH(QString, language);
    QFETCH(int, source);
    // Ends with a newline on purpose: each route must keep it, as the text comparison below is
    // exact.
    const QString code = QStringLiteral("let x = 1 // one\nprint(x)\n");
    const HighlightedCode result = ChatCodeSyntaxHighlighter(true, 16).highlight(code, language);
    QCOMPARE(int(result.source), source);
    QCOMPARE(result.plainText(), code);
    QCOMPARE(result.fontSize, 16.0);
}

// Two spellings, objectivec and objective-c, are mapped to one name whatever their case.
// Everything else passes through untouched, including its capitals, as the Python row shows.
void CodeHighlightingTest::objectiveCNames_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("objectivec") << "objectivec" << "objectivec";
    QTest::newRow("ObjectiveC") << "ObjectiveC" << "objectivec";
    QTest::newRow("objective-c") << "objective-c" << "objectivec";
    QTest::newRow("OBJECTIVE-C") << "OBJECTIVE-C" << "objectivec";
    QTest::newRow("objective-c++ unchanged") << "objective-c++" << "objective-c++";
    QTest::newRow("objc unchanged") << "objc" << "objc";
    QTest::newRow("Python unchanged") << "Python" << "Python";
}

void CodeHighlightingTest::objectiveCNames()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);
    QCOMPARE(ChatCodeSyntaxHighlighter::generalLanguageName(language), expected);
}

// Each row gives a sample, the route it must take and whether more than one colour must come out.
// Several samples hold quotes, angle brackets, ampersands or backticks, which have to survive the
// trip through the engine's markup.
void CodeHighlightingTest::commonLanguages_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("coloured");
    const int general = int(HighlightedCode::Source::General);
    const int plain = int(HighlightedCode::Source::Plain);
    QTest::newRow("bash") << "bash" << "for f in *.txt; do echo \"$f\"; done # list\n" << general << true;
    QTest::newRow("sh") << "sh" << "if [ -f /etc/hosts ]; then cat /etc/hosts; fi\n" << general << true;
    QTest::newRow("zsh") << "zsh" << "export PATH=\"$HOME/bin:$PATH\"\n" << general << true;
    QTest::newRow("python") << "python" << "def scan(path):\n    \"\"\"Scan.\"\"\"\n    return [p for p in path if p > 3]  # ok\n" << general << true;
    QTest::newRow("json") << "json" << "{\"name\": \"x\", \"count\": 3, \"ok\": true}" << general << true;
    QTest::newRow("yaml") << "yaml" << "name: scan\nitems:\n  - one\n  - 2\n" << general << true;
    QTest::newRow("javascript") << "javascript" << "const x = await fetch(`/a/${id}`); // go\n" << general << true;
    QTest::newRow("c") << "c" << "#include <stdio.h>\nint main(void) { printf(\"hi\\n\"); return 0; }\n" << general << true;
    QTest::newRow("cpp") << "cpp" << "template <typename T> struct A { std::vector<T> v; };\n" << general << true;
    QTest::newRow("diff") << "diff" << "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-old\n+new\n" << general << true;
    // A language the engine knows, so the route is General, yet its result stays in one colour.
    // Route and colouring are therefore checked separately.
    QTest::newRow("plaintext") << "plaintext" << "just <words> & things\n" << general << false;
    QTest::newRow("swift") << "swift" << "struct A: View { var body: some View { Text(\"hi\") } }\n"
                           << int(HighlightedCode::Source::RuleBased) << true;
    QTest::newRow("missing tag") << "" << "ls -la /tmp\n" << plain << false;
}

void CodeHighlightingTest::commonLanguages()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    QFETCH(int, source);
    QFETCH(bool, coloured);
    // Both appearances use different themes, so a sample must be coloured under each, not just
    // one.
    for (bool bright : {true, false}) {
        const HighlightedCode result = ChatCodeSyntaxHighlighter(bright, 16).highlight(code, language);
        QCOMPARE(int(result.source), source);
        QCOMPARE(result.plainText(), code);
        QCOMPARE(distinctColors(result) > 1, coloured);
    }
}

void CodeHighlightingTest::themesFollowTheAppearance()
{
    QCOMPARE(ChatCodeSyntaxHighlighter::generalThemeName(true), QStringLiteral("xcode"));
    QCOMPARE(ChatCodeSyntaxHighlighter::generalThemeName(false), QStringLiteral("atom-one-dark"));
    // Starts with a keyword, so the first run is the keyword and its colour can be read without
    // searching.
    const QString code = QStringLiteral("def f():\n    return 1\n");
    const HighlightedCode light = ChatCodeSyntaxHighlighter(true, 16).highlight(code, "python");
    const HighlightedCode dark = ChatCodeSyntaxHighlighter(false, 16).highlight(code, "python");
    // "def" is a keyword: purple in each theme, different purples.
    QCOMPARE(light.runs.first().text, QStringLiteral("def"));
    QCOMPARE(light.runs.first().color, QColor("#aa0d91"));
    QCOMPARE(dark.runs.first().color, QColor("#c678dd"));
}

void CodeHighlightingTest::plainTextColours()
{
    const HighlightedCode light = ChatCodeSyntaxHighlighter::plainCodeText("a b", true, 16);
    const HighlightedCode dark = ChatCodeSyntaxHighlighter::plainCodeText("a b", false, 16);
    // Plain text stays in a single run, spaces included.
    QCOMPARE(light.runs.size(), 1);
    QCOMPARE(light.runs.first().color, QColor(Qt::black));
    QCOMPARE(dark.runs.first().color, QColor(Qt::white));
    // Goes through highlight() rather than plainCodeText(), to show that the fallback follows the
    // dark appearance too.
    QCOMPARE(ChatCodeSyntaxHighlighter(false, 16).highlight("x", "").runs.first().color, QColor(Qt::white));
}

// All rows share one Swift sample and differ in the word looked up. Since kindOf() stops at the
// first matching token, a word must have the wanted role where it first appears; keep that in mind
// when adding lines to the sample.
void CodeHighlightingTest::swiftTokenKinds_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("kind");
    const QString sample = QStringLiteral(
        "#if DEBUG\n"
        "@MainActor\n"
        "struct ScanView: View {\n"
        "    let count = 42 // files\n"
        "    var title = \"Scan \\(count)\"\n"
        "    /* nested /* comment */ still */\n"
        "    var body: some View {\n"
        "        Text(title).padding(.horizontal).foregroundColor(color.opacity)\n"
        "        items.map { $0 }\n"
        "        let r = compute(3.5e2)\n"
        "    }\n"
        "}\n"
        "#endif\n");
    QTest::newRow("keyword") << sample << "struct" << int(SwiftTokenKind::Keyword);
    // An attribute is one token including its @ and shares the keyword kind.
    QTest::newRow("attribute") << sample << "@MainActor" << int(SwiftTokenKind::Keyword);
    // The interpolation stays inside the string: one token from quote to quote, with count not
    // split off.
    QTest::newRow("string with interpolation") << sample << "\"Scan \\(count)\"" << int(SwiftTokenKind::String);
    QTest::newRow("type") << sample << "ScanView" << int(SwiftTokenKind::Type);
    // Text and compute are both followed by a parenthesis; the capitalized name counts as a type,
    // the other as a call.
    QTest::newRow("type call") << sample << "Text" << int(SwiftTokenKind::Type);
    QTest::newRow("call") << sample << "compute" << int(SwiftTokenKind::Call);
    QTest::newRow("method call") << sample << "padding" << int(SwiftTokenKind::Call);
    // There is no parenthesis after map; the opening brace of the closure is enough to make it a
    // call.
    QTest::newRow("trailing closure") << sample << "map" << int(SwiftTokenKind::Call);
    QTest::newRow("number") << sample << "42" << int(SwiftTokenKind::Number);
    // Fraction and exponent belong to a single token. Splitting at the dot or the e would leave no
    // token with this text.
    QTest::newRow("float") << sample << "3.5e2" << int(SwiftTokenKind::Number);
    QTest::newRow("line comment") << sample << "// files" << int(SwiftTokenKind::Comment);
    QTest::newRow("nested comment") << sample << "/* nested /* comment */ still */" << int(SwiftTokenKind::Comment);
    // The name follows an expression, as in color.opacity, which makes it a property. In the next
    // row .horizontal has nothing before its dot and becomes dot access. Neither token includes
    // the dot.
    QTest::newRow("property") << sample << "opacity" << int(SwiftTokenKind::Property);
    QTest::newRow("dot access") << sample << "horizontal" << int(SwiftTokenKind::DotAccess);
    QTest::newRow("preprocessing") << sample << "#if" << int(SwiftTokenKind::Preprocessing);
    // title is declared with var before it is passed to Text; the lookup sees the declaration.
    QTest::newRow("plain identifier") << sample << "title" << int(SwiftTokenKind::Plain);
}

void CodeHighlightingTest::swiftTokenKinds()
{
    QFETCH(QString, code);
    QFETCH(QString, word);
    QFETCH(int, kind);
    QCOMPARE(int(kindOf(code, word)), kind);
}

// Feeds the tokenizer broken input: a string without its closing quote and a comment that never
// ends, with a backticked name and a hex number between them. Tokens must still come in order,
// without overlap and within the code.
void CodeHighlightingTest::swiftTokensNeverOverlapAndKeepTheCode()
{
    const QString code = QStringLiteral("let s = \"unterminated\nlet t = `x` + 0x1F /* open");
    // One past the end of the previous token. Gaps between tokens are allowed, but a start below
    // this would mean an overlap or a step backwards. For example, the open string starts at 8
    // with length 13, so the next token may not start before 21.
    qsizetype end = 0;
    for (const SwiftToken &token : SwiftHighlighter::tokenize(code)) {
        QVERIFY(token.start >= end);
        QVERIFY(token.length > 0);
        end = token.start + token.length;
    }
    QVERIFY(end <= code.size());
    // Text in the gaps between tokens has to reach the runs as well, or it would vanish from the
    // displayed code.
    QCOMPARE(ChatCodeSyntaxHighlighter(true, 16).highlight(code, "swift").plainText(), code);
    QCOMPARE(int(kindOf(code, "\"unterminated")), int(SwiftTokenKind::String));  // stops at the line end
}

// Lists each kind in both appearances. Some colours are integers from 0 to 255, others fractions
// from 0 to 1, which the rgb helper turns into a QColor.
void CodeHighlightingTest::swiftColourTable_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("bright");
    QTest::addColumn<QColor>("expected");
    auto rgb = [](double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); };
    QTest::newRow("plain light") << int(SwiftTokenKind::Plain) << true << QColor(Qt::black);
    QTest::newRow("plain dark") << int(SwiftTokenKind::Plain) << false << QColor(166, 178, 192);
    QTest::newRow("keyword light") << int(SwiftTokenKind::Keyword) << true << QColor(155, 35, 147);
    QTest::newRow("keyword dark") << int(SwiftTokenKind::Keyword) << false << rgb(0.8258609, 0.5708743, 0.8922662);
    QTest::newRow("string light") << int(SwiftTokenKind::String) << true << rgb(0.1371160, 0.3430537, 0.3624064);
    QTest::newRow("string dark") << int(SwiftTokenKind::String) << false << rgb(0.6253595, 0.7963449, 0.5427477);
    QTest::newRow("type light") << int(SwiftTokenKind::Type) << true << rgb(0.2456904, 0.5002115, 0.5297455);
    QTest::newRow("type dark") << int(SwiftTokenKind::Type) << false << rgb(0.9221784, 0.7978315, 0.5575166);
    QTest::newRow("call light") << int(SwiftTokenKind::Call) << true << QColor(50, 109, 116);
    QTest::newRow("call dark") << int(SwiftTokenKind::Call) << false << rgb(0.4466813, 0.7421907, 0.9515135);
    QTest::newRow("number light") << int(SwiftTokenKind::Number) << true << rgb(0.4385872, 0.4995297, 0.5483991);
    QTest::newRow("number dark") << int(SwiftTokenKind::Number) << false << rgb(0.8620631, 0.6468817, 0.4395159);
    QTest::newRow("comment light") << int(SwiftTokenKind::Comment) << true << QColor(93, 108, 121);
    QTest::newRow("comment dark") << int(SwiftTokenKind::Comment) << false << rgb(0.4233167, 0.4612616, 0.5093259);
    QTest::newRow("property light") << int(SwiftTokenKind::Property) << true << QColor(50, 109, 116);
    QTest::newRow("property dark") << int(SwiftTokenKind::Property) << false << rgb(0.9063784, 0.5044228, 0.5263597);
    // In the light appearance dot access shares its colour with property and call. In the dark one
    // it still matches property, but call has its own.
    QTest::newRow("dot access light") << int(SwiftTokenKind::DotAccess) << true << QColor(50, 109, 116);
    QTest::newRow("dot access dark") << int(SwiftTokenKind::DotAccess) << false << rgb(0.9063784, 0.5044228, 0.5263597);
    QTest::newRow("preprocessing light") << int(SwiftTokenKind::Preprocessing) << true << QColor(100, 56, 32);
    QTest::newRow("preprocessing dark") << int(SwiftTokenKind::Preprocessing) << false << rgb(0.3776347, 0.8792117, 0.4709561);
}

void CodeHighlightingTest::swiftColourTable()
{
    QFETCH(int, kind);
    QFETCH(bool, bright);
    QFETCH(QColor, expected);
    const QColor actual = SwiftTokenColors::color(SwiftTokenKind(kind), bright);
    // QColor stores more than 8 bits per channel, so comparing the objects could fail on
    // differences too small to see. rgba() reduces both sides to 8 bits per channel first.
    QCOMPARE(actual.rgba(), expected.rgba());
    QCOMPARE(actual.alphaF(), 1.0f);
}

void CodeHighlightingTest::leadingSpaceCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("none") << "let" << 0;
    QTest::newRow("four") << "    let" << 4;
    QTest::newRow("only spaces") << "   " << 3;
    // Only space characters count, and counting ends at the first other character: one space, then
    // the tab stops it. The row above has no such character, so the count must also end with the
    // text.
    QTest::newRow("tab stops the count") << " \tx" << 1;
}

void CodeHighlightingTest::leadingSpaceCount()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(ChatCodeSyntaxHighlighter::leadingSpaceCount(text), count);
}

// Follows code through both conversions: entities in the engine's markup become real characters in
// the runs, and toHtml() escapes them again.
void CodeHighlightingTest::markupIsDecodedAndEscapedAgain()
{
    const HighlightJsTheme theme = HighlightJsEngine::instance().theme("xcode");
    const HighlightedCode code = HighlightJsEngine::runsFromMarkup(
        "<span class=\"hljs-string\">&quot;&lt;b&gt;&amp;&#x27;&quot;</span> x", theme);
    QCOMPARE(code.plainText(), QStringLiteral("\"<b>&'\" x"));
    // The first run is the span's content, coloured by the theme's rule for its hljs-string class.
    QCOMPARE(code.runs.first().color, QColor("#c41a16"));
    const QString html = code.toHtml();
    // The code contains a literal <b>. Left unescaped, it would be taken for a tag and turn text
    // bold instead of being shown.
    QVERIFY(!html.contains("<b>"));
    QVERIFY(html.contains("&lt;b&gt;"));
}

// Uses a small hand-written stylesheet, so the expected colours don't depend on a bundled theme.
void CodeHighlightingTest::themeDescendantRules()
{
    const HighlightJsTheme theme = HighlightJsTheme::fromCss(
        ".hljs{color:#111}.hljs-title{color:#222}.hljs-class .hljs-title{color:#333}.hljs-comment{font-style:italic;color:#444}");
    QCOMPARE(theme.baseColor(), QColor("#111"));
    QCOMPARE(theme.styleFor({"hljs-title"}).color, QColor("#222"));
    // Classes are listed from the outermost scope inward. The two-class rule matches a title
    // inside a class and wins over the rule for the title alone, giving #333 instead of #222.
    QCOMPARE(theme.styleFor({"hljs-class", "hljs-title"}).color, QColor("#333"));
    QVERIFY(theme.styleFor({"hljs-comment"}).italic);
    // A class without a rule takes the base colour, so new scopes from the engine stay readable.
    QCOMPARE(theme.styleFor({"hljs-unknown"}).color, QColor("#111"));
}

void CodeHighlightingTest::engineIsLoadedOnce()
{
    HighlightJsEngine &engine = HighlightJsEngine::instance();
    QVERIFY(engine.isAvailable());
    QVERIFY(&engine == &HighlightJsEngine::instance());
    QVERIFY(engine.knowsLanguage("zsh"));
    QVERIFY(!engine.knowsLanguage("nosuch"));
    // Read after the engine has been used above, so the first load is already counted and only
    // further loads would change the number.
    const int loads = HighlightJsEngine::loads();
    // Each round builds a new highlighter, so an unchanged count shows that the loaded library is
    // kept outside the highlighter objects.
    for (int i = 0; i < 20; ++i)
        ChatCodeSyntaxHighlighter(true, 16).highlight("x = 1\n", "python");
    QVERIFY2(HighlightJsEngine::loads() == loads, "highlighting reloads the library");
}

QTEST_GUILESS_MAIN(CodeHighlightingTest)
#include "tst_code_highlighting.moc"
