#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// The developer's console lines of the engine ("🔴 LiveMessageBuffer: ...") and the helpers
// that cut long values in them. Lines go to standard output, never into the agent log.
namespace Diagnostics {

// Writes one line (a line feed is added) to standard output, with every API key the app has
// used blanked (SecretBlanker::remember).
void print(const QString &line);

// Switches the console lines off or on (on by default). Benchmarks and noisy tests use it;
// nothing else changes with it.
void setEnabled(bool enabled);
bool isEnabled();

// Sends the lines to `sink` instead of standard output (tests read them); an empty function
// restores standard output. Main thread only.
void setSink(std::function<void(const QString &)> sink);

// The first `count` user-perceived characters (grapheme clusters) of `text`, all of it when
// shorter.
QString prefix(QStringView text, qsizetype count);

// "true" or "false".
inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The number of user-perceived characters (grapheme clusters) of `text`.
qsizetype characterCount(QStringView text);

} // namespace Diagnostics
