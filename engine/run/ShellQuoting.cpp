#include "ShellQuoting.h"

#include <algorithm>

namespace {

// Characters the shell reads as something other than part of a plain word.
bool isSpecial(QChar c)
{
    return c.isSpace() || QStringLiteral("|&;()<>'\"\\$`*?[]#~!{}").contains(c);
}

// Characters that keep a meaning inside double quotes.
bool isSpecialInDoubleQuotes(QChar c)
{
    return QStringLiteral("\"\\$`!").contains(c);
}

} // namespace

QString ShellQuoting::quoted(const QString &word)
{
    if (word.isEmpty())
        return QStringLiteral("''");
    if (std::none_of(word.begin(), word.end(), isSpecial))
        return word;
    if (!word.contains(QLatin1Char('\'')))
        return QLatin1Char('\'') + word + QLatin1Char('\'');
    if (std::none_of(word.begin(), word.end(), isSpecialInDoubleQuotes))
        return QLatin1Char('"') + word + QLatin1Char('"');
    // Inside single quotes nothing is special but the quote itself: it ends the quotes, is
    // given escaped, and the quotes begin again.
    QString text = word;
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString ShellQuoting::joined(const QStringList &words)
{
    QStringList quotedWords;
    quotedWords.reserve(words.size());
    for (const QString &word : words)
        quotedWords.append(quoted(word));
    return quotedWords.join(QLatin1Char(' '));
}
