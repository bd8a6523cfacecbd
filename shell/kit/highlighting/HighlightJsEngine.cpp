#include "HighlightJsEngine.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QThreadStorage>

#include <atomic>

namespace {

// Built into the kit's resources from the npm package at build time.
const QString resourceFolder = QStringLiteral(":/tovik/highlighter/");

// Grammars beyond the common set that highlight.min.js already registers.
const QStringList extraLanguages = {QStringLiteral("powershell"), QStringLiteral("dockerfile"),
                                    QStringLiteral("applescript")};

QString readResource(const QString &name)
{
    QFile file(resourceFolder + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Qt's JavaScript engine turns `{__proto__: null, ...}` into an ordinary property, and the
// library's deep freeze then throws on it; the plain object behaves the same for the library.
QString withoutNullPrototypes(QString source)
{
    source.replace(QLatin1String("__proto__:null,"), QString());
    source.replace(QLatin1String("{__proto__:null}"), QLatin1String("{}"));
    return source;
}

HighlightJsTheme::Style parseDeclarations(const QString &block, HighlightJsTheme::Style style)
{
    for (const QString &declaration : block.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QString property = declaration.left(colon).trimmed();
        const QString value = declaration.mid(colon + 1).trimmed();
        if (property == QLatin1String("color"))
            style.color = QColor(value);
        else if (property == QLatin1String("font-weight"))
            style.bold = value == QLatin1String("bold") || value.toInt() >= 600;
        else if (property == QLatin1String("font-style"))
            style.italic = value == QLatin1String("italic");
    }
    return style;
}

QString decodeEntity(const QString &entity)
{
    if (entity == QLatin1String("amp")) return QStringLiteral("&");
    if (entity == QLatin1String("lt")) return QStringLiteral("<");
    if (entity == QLatin1String("gt")) return QStringLiteral(">");
    if (entity == QLatin1String("quot")) return QStringLiteral("\"");
    if (entity == QLatin1String("apos")) return QStringLiteral("'");
    if (entity.startsWith(u'#')) {
        bool ok = false;
        const uint code = entity.startsWith(QLatin1String("#x")) ? entity.mid(2).toUInt(&ok, 16)
                                                                 : entity.mid(1).toUInt(&ok, 10);
        if (ok)
            return QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
    }
    return QLatin1Char('&') + entity + QLatin1Char(';');
}

// The engine's compiler comments on the minified library's style while it loads; those lines say
// nothing about this app and are silenced for the load only.
QLoggingCategory::CategoryFilter previousFilter = nullptr;

void quietCompilerFilter(QLoggingCategory *category)
{
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0)
        category->setEnabled(QtWarningMsg, false);
}

// Engines load one at a time, so the filter is installed and removed by one thread at a time.
QMutex loadingMutex;

struct QuietCompiler {
    QuietCompiler() { previousFilter = QLoggingCategory::installFilter(quietCompilerFilter); }
    ~QuietCompiler()
    {
        QLoggingCategory::installFilter(previousFilter);
        previousFilter = nullptr;
    }
};

std::atomic<int> liveEngineCount{0};
std::atomic<int> loadCount{0};

} // namespace

HighlightJsTheme HighlightJsTheme::fromCss(const QString &css)
{
    HighlightJsTheme theme;
    static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
    for (auto match = rule.globalMatch(css); match.hasNext();) {
        const auto found = match.next();
        const QString block = found.captured(2);
        for (QString selector : found.captured(1).split(u',')) {
            selector = selector.simplified();
            if (selector == QLatin1String(".hljs")) {
                theme.m_base = parseDeclarations(block, theme.m_base);
            } else if (selector.count(u' ') == 1 && selector.count(u'.') == 2) {
                theme.m_descendants[selector] = parseDeclarations(block, theme.m_descendants.value(selector));
            } else if (selector.startsWith(QLatin1String(".hljs-")) && !selector.contains(u' ')) {
                theme.m_classes[selector] = parseDeclarations(block, theme.m_classes.value(selector));
            }
        }
    }
    return theme;
}

HighlightJsTheme::Style HighlightJsTheme::styleFor(const QStringList &classStack) const
{
    Style style = m_base;
    // Outer classes first, so the innermost span decides; a descendant rule beats a plain one.
    for (qsizetype i = 0; i < classStack.size(); ++i) {
        const QString selector = QLatin1Char('.') + classStack.at(i);
        Style found = m_classes.value(selector, Style{});
        for (qsizetype outer = 0; outer < i; ++outer) {
            const QString descendant = QLatin1Char('.') + classStack.at(outer) + QLatin1Char(' ') + selector;
            if (m_descendants.contains(descendant))
                found = m_descendants.value(descendant);
        }
        if (found.color.isValid())
            style.color = found.color;
        style.bold = style.bold || found.bold;
        style.italic = style.italic || found.italic;
    }
    return style;
}

HighlightJsEngine &HighlightJsEngine::instance()
{
    // QThreadStorage deletes a thread's engine inside that thread before a wait for the thread
    // returns. A thread_local engine died only after it, so a pool thread could still be inside
    // ~QJSEngine while the application went on into exit() and Qt Qml's own teardown: a crash or
    // a deadlock on quit.
    static QThreadStorage<HighlightJsEngine *> engines;
    if (!engines.hasLocalData())
        engines.setLocalData(new HighlightJsEngine);
    return *engines.localData();
}

HighlightJsEngine::HighlightJsEngine()
{
    ++liveEngineCount;
    if (!load()) {
        m_highlight = QJSValue();
        m_knows = QJSValue();
    }
}

HighlightJsEngine::~HighlightJsEngine()
{
    // The engine is gone before the count drops, so a count of zero means no teardown is left.
    m_highlight = QJSValue();
    m_knows = QJSValue();
    m_engine.reset();
    --liveEngineCount;
}

int HighlightJsEngine::liveEngines()
{
    return liveEngineCount;
}

int HighlightJsEngine::loads()
{
    return loadCount;
}

bool HighlightJsEngine::load()
{
    ++loadCount;
    const QString library = readResource(QStringLiteral("highlight.min.js"));
    if (library.isEmpty())
        return false;
    const QMutexLocker loading(&loadingMutex);
    m_engine = std::make_unique<QJSEngine>();
    const QuietCompiler quiet;
    if (m_engine->evaluate(withoutNullPrototypes(library)).isError())
        return false;
    for (const QString &language : extraLanguages) {
        const QString grammar = readResource(QStringLiteral("languages/%1.min.js").arg(language));
        if (!grammar.isEmpty())
            m_engine->evaluate(withoutNullPrototypes(grammar)); // a grammar that fails is left out
    }
    m_knows = m_engine->evaluate(QStringLiteral(
        "(function (language) { return language !== '' && hljs.getLanguage(language) !== undefined; })"));
    m_highlight = m_engine->evaluate(QStringLiteral(
        "(function (code, language) {"
        "  if (language === '' || hljs.getLanguage(language) === undefined) return undefined;"
        "  return hljs.highlight(code, { language: language, ignoreIllegals: true }).value;"
        "})"));
    return m_highlight.isCallable() && m_knows.isCallable();
}

bool HighlightJsEngine::knowsLanguage(const QString &language)
{
    if (!isAvailable())
        return false;
    const QJSValue result = m_knows.call({language});
    return !result.isError() && result.toBool();
}

std::optional<QString> HighlightJsEngine::highlightToMarkup(const QString &code, const QString &language)
{
    if (!isAvailable())
        return std::nullopt;
    const QJSValue result = m_highlight.call({code, language});
    if (result.isError() || !result.isString())
        return std::nullopt;
    const QString markup = result.toString();
    if (markup == QLatin1String("undefined"))
        return std::nullopt;
    return markup;
}

std::optional<HighlightedCode> HighlightJsEngine::highlight(const QString &code, const QString &language,
                                                            const QString &themeName)
{
    const std::optional<QString> markup = highlightToMarkup(code, language);
    if (!markup)
        return std::nullopt;
    HighlightedCode highlighted = runsFromMarkup(*markup, theme(themeName));
    // The markup must give back the very code; anything else is not shown.
    if (highlighted.plainText() != code)
        return std::nullopt;
    return highlighted;
}

const HighlightJsTheme &HighlightJsEngine::theme(const QString &themeName)
{
    auto found = m_themes.find(themeName);
    if (found == m_themes.end())
        found = m_themes.insert(themeName, HighlightJsTheme::fromCss(readResource(QStringLiteral("styles/%1.min.css").arg(themeName))));
    return found.value();
}

HighlightedCode HighlightJsEngine::runsFromMarkup(const QString &markup, const HighlightJsTheme &theme)
{
    HighlightedCode highlighted;
    highlighted.source = HighlightedCode::Source::General;
    QStringList classStack;
    QString pending;
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        const HighlightJsTheme::Style style = theme.styleFor(classStack);
        highlighted.append(pending, style.color.isValid() ? style.color : theme.baseColor(), style.bold, style.italic);
        pending.clear();
    };
    static const QRegularExpression classAttribute(QStringLiteral("class=\"([^\"]*)\""));

    qsizetype pos = 0;
    while (pos < markup.size()) {
        const QChar c = markup.at(pos);
        if (c == u'<') {
            const qsizetype close = markup.indexOf(u'>', pos);
            if (close < 0)
                break;
            const QString tag = markup.mid(pos + 1, close - pos - 1);
            flush();
            if (tag.startsWith(u'/')) {
                if (!classStack.isEmpty())
                    classStack.removeLast();
            } else {
                const auto match = classAttribute.match(tag);
                // Only the first class names the token kind ("hljs-title function_").
                classStack.append(match.hasMatch() ? match.captured(1).split(u' ').value(0) : QString());
            }
            pos = close + 1;
        } else if (c == u'&') {
            const qsizetype semicolon = markup.indexOf(u';', pos);
            if (semicolon < 0 || semicolon - pos > 10) {
                pending += c;
                ++pos;
                continue;
            }
            pending += decodeEntity(markup.mid(pos + 1, semicolon - pos - 1));
            pos = semicolon + 1;
        } else {
            pending += c;
            ++pos;
        }
    }
    flush();
    return highlighted;
}
