#pragma once

#include <QColor>
#include <QList>
#include <QString>

// Code coloured for display: consecutive runs of text, each with one colour and font style.
// Joined, the runs give back the code exactly as it was written.
struct CodeRun {
    QString text;
    QColor color;
    bool bold = false;
    bool italic = false;

    friend bool operator==(const CodeRun &, const CodeRun &) = default;
};

struct HighlightedCode {
    // Which highlighter produced the colours.
    enum class Source { RuleBased, General, Plain };

    QList<CodeRun> runs;
    Source source = Source::Plain;
    double fontSize = 16;

    QString plainText() const;

    // Rich text for a read-only text view: every run escaped, white space kept, no wrapping.
    QString toHtml() const;

    // Appends text, merging it into the last run when the style is the same.
    void append(const QString &text, const QColor &color, bool bold = false, bool italic = false);
};
