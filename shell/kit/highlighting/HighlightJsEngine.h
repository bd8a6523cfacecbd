#pragma once

#include "HighlightedCode.h"

#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A highlight.js colour theme read from its style sheet: the base text colour and the colour and
// font style of each token class.
class HighlightJsTheme {
public:
    struct Style {
        QColor color;  // invalid: inherit
        bool bold = false;
        bool italic = false;
    };

    static HighlightJsTheme fromCss(const QString &css);

    QColor baseColor() const { return m_base.color; }

    // The style of text inside nested token spans, outermost class first ("hljs-class", "hljs-title").
    Style styleFor(const QStringList &classStack) const;

private:
    Style m_base{QColor(Qt::black)};
    QHash<QString, Style> m_classes;      // ".hljs-keyword"
    QHash<QString, Style> m_descendants;  // ".hljs-class .hljs-title"
};

// The general highlighter: highlight.js run in a JavaScript engine that is loaded on first use and
// then reused. A JavaScript engine belongs to one thread, so each thread has its own.
class HighlightJsEngine {
public:
    // The calling thread's engine. It is destroyed by its own thread as that thread finishes.
    static HighlightJsEngine &instance();

    ~HighlightJsEngine();

    // How many engines exist now, and how many times the library was loaded (tests).
    static int liveEngines();
    static int loads();

    // False when the library could not be loaded; every highlight then gives nothing.
    bool isAvailable() const { return m_highlight.isCallable(); }

    bool knowsLanguage(const QString &language);

    // Highlights the code as the named language with the named theme ("xcode", "atom-one-dark").
    // Nothing when the language is unknown or its grammar throws.
    std::optional<HighlightedCode> highlight(const QString &code, const QString &language,
                                             const QString &themeName);

    // The token-class markup of highlight.js for the code, or nothing (see highlight()).
    std::optional<QString> highlightToMarkup(const QString &code, const QString &language);

    const HighlightJsTheme &theme(const QString &themeName);

    // Converts highlight.js markup (nested class spans, escaped text) into coloured runs.
    static HighlightedCode runsFromMarkup(const QString &markup, const HighlightJsTheme &theme);

private:
    HighlightJsEngine();
    bool load();

    std::unique_ptr<QJSEngine> m_engine;
    QJSValue m_highlight;
    QJSValue m_knows;
    QHash<QString, HighlightJsTheme> m_themes;
};
