#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

// Blanks the API key out of a text before it is shown, logged or stored. Text from the agent or
// a server may hold the key whole, cut short (a quoted body cut at a limit), or split by
// characters nobody sees: a carriage return, a line or paragraph separator, a zero-width
// character, a terminal escape sequence, or the JSON escape of one of these. So the key is
// matched on what is visible: control and format characters, escape sequences and JSON escapes
// of invisible characters are skipped, and every run of at least `minimumRun` of the key's
// characters, in the key's order, is replaced by "[API key removed]" together with the invisible
// characters inside it, whether a viewer interprets escape sequences (a terminal) or drops only
// their control characters (a text view). A line feed ends a run (the two sides show on lines of their own). A key
// shorter than `minimumRun` is blanked where it stands whole.
class SecretBlanker {
public:
    static constexpr qsizetype minimumRun = 8;

    explicit SecretBlanker(const QString &secret = QString());

    static QString replacement();

    bool isEmpty() const { return m_secret.isEmpty(); }
    const QString &secret() const { return m_secret; }

    QString blanked(QStringView text) const;

    // For a text that arrives in pieces (the agent's output): `held` (what an earlier call kept)
    // and `piece` together, blanked, up to where no later piece can change them; the rest is
    // kept in `held` for the next call. Only a few characters are kept: the last ones of the
    // current line that are a piece of the key (a later piece could complete them into a run),
    // and an escape sequence still open (up to `longestHeldEscape` characters).
    QString blankedStreamPart(QString &held, QStringView piece) const;
    static constexpr qsizetype longestHeldEscape = 4096;

    // The process's keys: every key the app hands to the agent or sends to a server. Texts
    // that leave the app's own logic without a key at hand (console lines, analytics) are
    // blanked with them. Thread-safe.
    static void remember(const QString &secret);
    static QString blankedWithRemembered(QStringView text);
    // Blankers of those keys, for a text that arrives in pieces.
    static QList<SecretBlanker> remembered();
    static void forgetRemembered();

private:
    struct Span {
        qsizetype begin;
        qsizetype end;
    };
    struct Scan {
        std::vector<Span> runs;     // the places to blank, in order, not overlapping
        qsizetype settledEnd = 0;   // no later text can change what comes before this
        bool sawEscape = false;     // the text holds a character that may open an escape sequence
    };
    class VisibleWindow;
    // Escape sequences are invisible in a terminal; in a text view only their first character
    // is. Texts go to both, so runs are looked for both ways and all are blanked.
    enum class Escapes { Interpreted, CharacterByCharacter };
    Scan scan(QStringView text, bool holdOpenEscapes, Escapes escapes) const;
    Scan scanBothWays(QStringView text, bool holdOpenEscapes) const;
    bool isPieceOfSecret(const VisibleWindow &window) const;
    static QString withRunsReplaced(QStringView text, const std::vector<Span> &runs, qsizetype end);

    QString m_secret;
    qsizetype m_windowLength = 0;              // minimumRun, or the whole key when shorter
    std::vector<quint64> m_windowHashes;       // of every window of the key, sorted
    std::array<quint64, 64> m_hashFilter{};    // one bit for each value of a hash's top 12 bits: a quick "no"
};
