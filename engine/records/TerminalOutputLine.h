#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

// Which stream a terminal line came from, or a command line.
enum class TerminalOutputType {
    stdout,
    stderr,
    command,
};

// One line of terminal output; fixed once made.
struct TerminalOutputLine {
    QUuid id;
    QString content;
    TerminalOutputType type = TerminalOutputType::stdout;
    QString timestamp;   // the time of the line as text (ISO 8601)

    friend bool operator==(const TerminalOutputLine &, const TerminalOutputLine &) = default;
};

Q_DECLARE_METATYPE(TerminalOutputLine)
