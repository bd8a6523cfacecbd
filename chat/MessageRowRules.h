#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The decisions of the message rows that need no drawing: which row a message gets and which
// text it shows.
class MessageRowRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The rows a message can get.
    enum RowKind { NewSession, User, Assistant };
    Q_ENUM(RowKind)

    using QObject::QObject;

    // NewSession for the marker role, User for the user's messages, Assistant for every other
    // role (compared exactly, case included).
    Q_INVOKABLE static MessageRowRules::RowKind rowKind(const QString &role);

    // The text of a user bubble: the content without surrounding white space and line breaks.
    Q_INVOKABLE static QString userText(const QString &content) { return content.trimmed(); }

    // An answer with empty content (a live answer not yet begun) draws nothing at all; content
    // made only of white space still draws an (empty) answer.
    Q_INVOKABLE static bool drawsAnswer(const QString &content) { return !content.isEmpty(); }

    // The Markdown source of an answer.
    Q_INVOKABLE static QString answerSource(const QString &content) { return content.trimmed(); }

    // Widths in a row `rowWidth` wide. A user bubble: as wide as its text (`textWidth` on one
    // line) plus its padding of 16 on each side, at most 480 and never closer than 80 to the
    // row's left end (inside the row's padding of 24 on each side).
    Q_INVOKABLE static double bubbleWidth(double rowWidth, double textWidth);
    // An answer: at most 600, never closer than 80 to the right end, inside the row's padding.
    Q_INVOKABLE static double answerWidth(double rowWidth);
    // An error pill: its text plus 16 on each side, leaving room for the two 28-point buttons
    // (8 apart) within the row's padding of 16.
    Q_INVOKABLE static double errorPillWidth(double rowWidth, double textWidth);

    // Code in answers is highlighted for a light background unless the scheme is dark.
    Q_INVOKABLE static bool codeBrightMode(bool darkScheme) { return !darkScheme; }
};
